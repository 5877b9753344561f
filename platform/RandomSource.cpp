// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RandomSource.h"

#include <chrono>
#include <random>

namespace platform {

namespace {

// Not owned; null selects the clock-seeded source.
RandomSource* installedRandom = nullptr;

class ClockSeededRandom final : public RandomSource {
public:
    // Nanoseconds since the epoch, cut to the engine's 32-bit seed.
    void reseed() override {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        engine_.seed(static_cast<std::mt19937::result_type>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    }
    // The top 24 bits of a 32-bit output: at most 16777215 / 16777216, just below 1.
    float draw() override {
        // 24 random bits make every float in [0, 1) on an even grid, never 1.
        return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
    }

private:
    std::mt19937 engine_;
};

} // namespace

void setRandomSource(RandomSource* source) {
    installedRandom = source;
}

RandomSource& randomSource() {
    // Built on the first call and kept while a test source is installed.
    static ClockSeededRandom real;
    return installedRandom ? *installedRandom : real;
}

} // namespace platform
