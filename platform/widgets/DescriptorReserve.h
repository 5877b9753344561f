// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// A few file descriptors held from start-up on and let go while a message box
// is up, so that the box can still be painted and answered when the program
// has used up every other one (the error it reports may be just that): on X11
// Qt paints a window through shared memory, which takes a descriptor. Nothing
// to hold on Windows.
class DescriptorReserve {
public:
    DescriptorReserve();
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Lets the reserve go for as long as the object lives, then takes it up again.
    class Released {
    public:
        explicit Released(DescriptorReserve& reserve);
        ~Released();
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        DescriptorReserve& reserve_;
    };

private:
    void take() noexcept;
    void release() noexcept;

    static constexpr int Count = 8;
    int held_[Count];
};

} // namespace platform
