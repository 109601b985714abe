#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace vesk {

// The constants that govern the timing and the limits of one scroll capture. The session
// takes them when it is built and never changes them; tests may pass other values.
struct ScrollSessionTuning {
    using Nanoseconds = std::chrono::nanoseconds;

    int maxAutoScrollSteps = 150;
    // Consecutive steps without new content after which scrolling stops.
    int bottomDuplicateThreshold = 2;
    int completionConfirmationSeconds = 5;
    int completionConfirmationPollsPerSecond = 10;
    Nanoseconds completionConfirmationPollDelay{100'000'000};
    // Wait after the control panel is shown before the capture starts.
    Nanoseconds initialCaptureDelay{180'000'000};
    // Longest wait for a fresh stream frame before a still is taken instead.
    Nanoseconds frameStreamTimeout{700'000'000};
    // One wait per retry of a failed capture at the same position.
    std::vector<Nanoseconds> frameAcquisitionRetryDelays{Nanoseconds{120'000'000}, Nanoseconds{220'000'000}};
    Nanoseconds frameStabilityDelay{220'000'000};
    // One wait per confirmation recapture of a doubtful frame.
    std::vector<Nanoseconds> frameConfirmationDelays{Nanoseconds{180'000'000}};
    Nanoseconds targetActivationDelay{90'000'000};
    Nanoseconds smoothWheelInterval{12'000'000};
    // Share of one step's distance carried by each wheel event of a smooth step.
    std::array<double, 10> smoothWheelWeights{0.06, 0.08, 0.10, 0.12, 0.14, 0.14, 0.13, 0.11, 0.08, 0.04};
    // Most memory the stitched image may occupy; an append past it is refused.
    std::int64_t maxOutputBytes = 536'870'912;
    Nanoseconds scrollSettleDelay{180'000'000};
    // One step scrolls this fraction of the area's height, at most normalScrollCap points.
    double normalScrollFactor = 0.6;
    double normalScrollCap = 1000;
};

} // namespace vesk
