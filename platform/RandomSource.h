// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// The random draw and the clock behind its reseed, which a test must choose:
// it installs its own source and removes it with nullptr; the real one,
// reseeded from the clock, is the default.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void reseed() = 0;
    // 0 <= r < 1, uniformly distributed.
    virtual float draw() = 0;
};
void setRandomSource(RandomSource* source);
RandomSource& randomSource();

} // namespace platform
