// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace signature {

// The refresh interval every run starts with, in minutes: the position the
// configuration window's slider is made with.
inline constexpr int DesignedInterval = 1;

} // namespace signature
