// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/DescriptorReserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

DescriptorReserve::DescriptorReserve() {
    take();
}

DescriptorReserve::~DescriptorReserve() {
    release();
}

void DescriptorReserve::take() noexcept {
    // What cannot be had now simply is not held.
    for (int& fd : held_)
        fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void DescriptorReserve::release() noexcept {
    for (int& fd : held_) {
        if (fd >= 0)
            ::close(fd);
        // Set to -1 so that a later release, such as the destructor's after a Released, never
        // closes a number the system has since handed to another file.
        fd = -1;
    }
}

// Releasing here and taking again in the destructor frees the descriptors for exactly the lifetime
// of the Released object.
DescriptorReserve::Released::Released(DescriptorReserve& reserve) : reserve_(reserve) {
    reserve_.release();
}

DescriptorReserve::Released::~Released() {
    reserve_.take();
}

} // namespace platform
