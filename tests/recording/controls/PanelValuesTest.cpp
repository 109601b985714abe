// The panel's rules apart from its widgets: the size estimate, the texts, the popups'
// values, which controls a permission request holds back, the window geometry, and the
// relay that brings levels over from the audio threads.
#include "recording/controls/LatestValueRelay.h"
#include "recording/controls/PanelValues.h"

#include "support/WaitUntil.h"


#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace vesk;
using namespace vesk::panel;

namespace {

struct EstimateCase {
    QSize size;
    int fps;
    QualityPreset quality;
    bool systemAudio, microphone;
    std::int64_t bytes;
};

TEST(PanelEstimateTest, WorkedCasesComeOutToTheByte) {
    const EstimateCase cases[] = {
        {{1920, 1080}, 30, QualityPreset::standard, true, false, 72'398'700},
        // 8,294,400 pixels: still the middle tier.
        {{3840, 2160}, 60, QualityPreset::original, true, true, 554'531'400},
        // 3,686,400 pixels: still the lowest tier.
        {{2560, 1440}, 15, QualityPreset::high, false, false, 59'096'250},
        // 5 fps is lifted to the floor factor.
        {{1280, 720}, 5, QualityPreset::standard, false, false, 33'372'000},
    };
    for (const EstimateCase& c : cases)
        EXPECT_EQ(estimatedBytesPerMinute(c.size, c.fps, c.quality, c.systemAudio, c.microphone), c.bytes)
            << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(*estimatedBytesPerMinute({1920, 1080}, 30, QualityPreset::standard, true, false) -
                  *estimatedBytesPerMinute({1920, 1080}, 30, QualityPreset::standard, false, false),
              1'483'200);
    // An unsupported rate counts as 15 fps, as the engine records it.
    EXPECT_EQ(estimatedBytesPerMinute({1920, 1080}, 7, QualityPreset::high, false, false),
              estimatedBytesPerMinute({1920, 1080}, 15, QualityPreset::high, false, false));
}

TEST(PanelEstimateTest, SizesWithoutAreaAreUnavailable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const std::optional<QSizeF>& size :
         {std::optional<QSizeF>{}, std::optional(QSizeF(0, 1080)), std::optional(QSizeF(1920, -1)),
          std::optional(QSizeF(0.5, 0.5)), std::optional(QSizeF(nan, 100)), std::optional(QSizeF(100, inf)),
          std::optional(QSizeF(1e300, 100))}) {
        EXPECT_EQ(wholePixelSize(size), std::nullopt);
        EXPECT_EQ(resolutionText(wholePixelSize(size)), QStringLiteral("—"));
    }
    EXPECT_EQ(estimateText(std::nullopt), QStringLiteral("Estimated size: unavailable"));
    EXPECT_EQ(estimatedBytesPerMinute({0, 1080}, 30, QualityPreset::standard, true, true), std::nullopt);
    EXPECT_EQ(estimatedBytesPerMinute({-5, 1080}, 30, QualityPreset::standard, true, true), std::nullopt);
    // Fractions of a pixel are dropped, as the movie is whole pixels.
    EXPECT_EQ(resolutionText(wholePixelSize(QSizeF(1920.9, 1080.2))), QStringLiteral("1920 × 1080"));
    EXPECT_EQ(estimateText(72'398'700), QStringLiteral("Estimated size: ~72.4 MB per minute"));
}

TEST(PanelTextsTest, ElapsedTimeCountsMinutesPastAnHour) {
    const std::pair<int, const char*> cases[] = {{59, "00:59"}, {60, "01:00"},   {3599, "59:59"},
                                                 {3600, "60:00"}, {6000, "100:00"}, {-1, "00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(elapsedText(seconds), QLatin1String(text)) << seconds;
}

TEST(PanelControlValuesTest, EveryPopupIndexMapsToItsValueOrToNothing) {
    for (int index : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(index);
        const std::optional<WebcamPosition> positions[] = {WebcamPosition::topLeft, WebcamPosition::topRight,
                                                            WebcamPosition::bottomLeft, WebcamPosition::bottomRight};
        EXPECT_EQ(positionAt(index), index >= 0 && index < 4 ? positions[index] : std::nullopt);
        const char* qualities[] = {"standard", "high", "original"};
        EXPECT_EQ(qualityAt(index), index >= 0 && index < 3 ? std::optional(QString::fromLatin1(qualities[index]))
                                                            : std::nullopt);
        const int rates[] = {5, 10, 15, 24, 30, 60};
        EXPECT_EQ(fpsAt(index), index >= 0 && index < 6 ? std::optional(rates[index]) : std::nullopt);
        EXPECT_EQ(codecAt(index), index == 1 ? QStringLiteral("hevc") : QStringLiteral("h264"));
    }
    // Stored values to the item shown: only the exact "hevc" is H.265.
    EXPECT_EQ(codecIndex(QStringLiteral("HEVC")), 0);
    EXPECT_EQ(codecIndex(QStringLiteral("hevc")), 1);
    EXPECT_EQ(qualityIndex(QStringLiteral("High")), -1);
    EXPECT_EQ(fpsIndex(12), -1);
    EXPECT_EQ(fpsIndex(60), 5);

    EXPECT_EQ(deviceIdOf(QVariant()), std::nullopt);
    EXPECT_EQ(deviceIdOf(QVariant(42)), std::nullopt);
    EXPECT_EQ(deviceIdOf(QVariant(QStringLiteral("alsa_input.usb"))), QStringLiteral("alsa_input.usb"));
}

TEST(PanelControlValuesTest, PendingPermissionsHoldBackTheirControlsOnlyInSetUp) {
    struct Row {
        bool mic, camera;
        StartEnablement expected;
    };
    const Row rows[] = {{false, false, {true, true, true}},
                        {true, false, {false, false, true}},
                        {false, true, {false, true, false}},
                        {true, true, {false, false, false}}};
    for (const Row& row : rows)
        EXPECT_EQ(startEnablement(RecordingState::idle, row.mic, row.camera), row.expected) << row.mic << row.camera;
    for (RecordingState state : {RecordingState::preparing, RecordingState::recording, RecordingState::paused,
                                 RecordingState::stopping})
        for (const Row& row : rows)
            EXPECT_EQ(startEnablement(state, row.mic, row.camera), std::nullopt);
}

TEST(PanelGeometryTest, RefitKeepsTheBottomAndTheRightEdgeOrTheCentre) {
    const QRect setup(400, 300, 520, 400); // bottom edge 700, right edge 920, centre 660
    const QRect mini = refittedFrame(setup, QSize(124, 76), true);
    EXPECT_EQ(mini.x() + mini.width(), 920);
    EXPECT_EQ(mini.y() + mini.height(), 700);
    const QRect back = refittedFrame(mini, QSize(520, 400), false);
    EXPECT_EQ(back.x() + back.width() / 2, mini.x() + mini.width() / 2);
    EXPECT_EQ(back.y() + back.height(), 700);

    const QRect screen(0, 0, 1280, 800);
    // Past the right and bottom edges: 8 inside them.
    EXPECT_EQ(clampedToScreen(QRect(1200, 760, 124, 76), screen), QRect(1280 - 8 - 124, 800 - 8 - 76, 124, 76));
    // Past the left and top edges.
    EXPECT_EQ(clampedToScreen(QRect(-50, -20, 124, 76), screen).topLeft(), QPoint(8, 8));
    // Larger than the room: left and top on the margin, so the strip stays reachable.
    EXPECT_EQ(clampedToScreen(QRect(300, 200, 1400, 900), screen).topLeft(), QPoint(8, 8));
    // A screen that does not start at the origin.
    EXPECT_EQ(clampedToScreen(QRect(1282, 10, 124, 76), QRect(1280, 0, 1024, 768)).topLeft(), QPoint(1288, 10));
}

TEST(LatestValueRelayTest, AFastProducerIsDeliveredOnceADeliveryIsPendingAndNotFiniteIsZero) {
    LatestValueRelay relay;
    std::vector<float> spy;
    QObject::connect(&relay, &LatestValueRelay::delivered, [&](float v) { spy.push_back(v); });
    std::thread worker([&] {
        for (int i = 1; i <= 1000; ++i)
            relay.push(float(i) / 1000.0f);
    });
    worker.join();
    ASSERT_TRUE(test::waitUntil([&] { return !spy.empty(); }));
    QCoreApplication::processEvents();
    // However many values came, the GUI had at most one delivery pending, and it carries
    // the latest.
    EXPECT_EQ(spy.size(), 1);
    EXPECT_FLOAT_EQ(spy.back(), 1.0f);

    relay.push(std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(test::waitUntil([&] { return spy.size() == 2; }));
    EXPECT_EQ(spy.back(), 0.0f);
    relay.push(std::numeric_limits<float>::infinity());
    ASSERT_TRUE(test::waitUntil([&] { return spy.size() == 3; }));
    EXPECT_EQ(spy.back(), 0.0f);
}

TEST(LatestValueRelayTest, WithAnIntervalTheLatestValueOfEachSpellIsDelivered) {
    LatestValueRelay relay(std::chrono::milliseconds(33));
    std::vector<float> spy;
    QObject::connect(&relay, &LatestValueRelay::delivered, [&](float v) { spy.push_back(v); });
    relay.push(0.1f);
    relay.push(0.2f);
    QCoreApplication::processEvents(); // the first value arms the interval; nothing goes out yet
    EXPECT_TRUE(spy.empty());
    relay.push(0.3f);
    ASSERT_TRUE(test::waitUntil([&] { return !spy.empty(); }));
    EXPECT_EQ(spy.size(), 1);
    EXPECT_FLOAT_EQ(spy.back(), 0.3f);
}

} // namespace
