// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/DescriptorReserve.h"

namespace platform {

// Windows paints without file descriptors: nothing to hold.
DescriptorReserve::DescriptorReserve() {
    take();
}

DescriptorReserve::~DescriptorReserve() = default;

void DescriptorReserve::take() noexcept {
    for (int& fd : held_)
        fd = -1;
}

void DescriptorReserve::release() noexcept {}

DescriptorReserve::Released::Released(DescriptorReserve& reserve) : reserve_(reserve) {
    reserve_.release();
}

DescriptorReserve::Released::~Released() {
    reserve_.take();
}

} // namespace platform
