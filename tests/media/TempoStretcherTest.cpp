#include "media/TempoStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vesk::media;

namespace {

TEST(TempoStretcher, ChainsStepsWithinHalfAndDoubleSpeed) {
    const struct {
        double speed;
        std::vector<double> steps;
    } cases[] = {
        {1.5, {1.5}}, {2.0, {2.0}}, {0.5, {0.5}}, {4.0, {2.0, 2.0}}, {5.0, {2.0, 2.0, 1.25}}, {0.2, {0.5, 0.5, 0.8}},
    };
    for (const auto& c : cases) {
        const std::vector<double> steps = TempoStretcher::steps(c.speed);
        ASSERT_EQ(steps.size(), c.steps.size()) << c.speed;
        double product = 1;
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_NEAR(steps[i], c.steps[i], 1e-12) << c.speed;
            product *= steps[i];
        }
        EXPECT_NEAR(product, c.speed, 1e-12);
    }
}

// Two seconds of a 440 Hz tone come out 2 / speed seconds long, still at 440 Hz.
TEST(TempoStretcher, ChangesTheLengthAndKeepsThePitch) {
    constexpr int rate = TempoStretcher::kRate;
    std::vector<float> tone(static_cast<size_t>(2 * rate) * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
    for (const double speed : {0.25, 0.5, 1.5, 3.0, 5.0}) {
        auto stretcher = TempoStretcher::make(speed);
        ASSERT_TRUE(stretcher.has_value()) << speed;
        std::vector<float> out;
        constexpr size_t block = 1024;
        for (size_t at = 0; at < tone.size(); at += block * 2) {
            const size_t n = std::min(block * 2, tone.size() - at);
            ASSERT_TRUE(stretcher->push(std::span(tone).subspan(at, n), static_cast<std::int64_t>(at / 2), out).has_value());
        }
        ASSERT_TRUE(stretcher->finish(out).has_value());
        const double seconds = static_cast<double>(out.size() / 2) / rate;
        // Each step's filter window may leave the end a few milliseconds long or short;
        // callers cut or pad the sound to the length they need.
        EXPECT_NEAR(seconds, 2.0 / speed, 0.01 * 2.0 / speed + 0.015) << speed;
        // Rising zero crossings of the left channel, away from the ends.
        int crossings = 0;
        const size_t from = out.size() / 2 / 10, to = out.size() / 2 - from;
        for (size_t i = from + 1; i < to; ++i)
            crossings += out[2 * (i - 1)] < 0 && out[2 * i] >= 0;
        const double hertz = crossings / (static_cast<double>(to - from) / rate);
        EXPECT_NEAR(hertz, 440.0, 10.0) << speed;
    }
}

} // namespace
