// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/RuntimeError.h"

#include <compare>
#include <cstdint>

namespace platform {

// A 16-bit signed value: arithmetic and conversions that leave -32768..32767
// raise run-time error 6 instead of wrapping.
class Integer {
public:
    constexpr Integer() = default;
    // Implicit, so literals and sums convert; the range check comes before any narrowing, so 40000
    // throws Overflow instead of becoming -25536.
    constexpr Integer(long long value) : value_(checked(value)) {}

    constexpr std::int16_t value() const { return value_; }

    // The sum is formed in int, wider than the stored value: 32767 + 1 is 32768, which the
    // constructor rejects; the new Integer is built before the assignment, so a throw leaves *this
    // unchanged.
    constexpr Integer& operator+=(Integer other) { return *this = Integer(value_ + other.value_); }
    constexpr Integer& operator-=(Integer other) { return *this = Integer(value_ - other.value_); }
    constexpr Integer& operator++() { return *this += 1; }
    friend constexpr Integer operator+(Integer a, Integer b) { return a += b; }
    friend constexpr Integer operator-(Integer a, Integer b) { return a -= b; }
    friend constexpr bool operator==(Integer a, Integer b) = default;
    // Orders by the stored value.
    friend constexpr auto operator<=>(Integer a, Integer b) = default;

private:
    static constexpr std::int16_t checked(long long value) {
        if (value < -32768 || value > 32767)
            throw RuntimeError(Overflow);
        return static_cast<std::int16_t>(value);
    }

    std::int16_t value_ = 0;
};

} // namespace platform
