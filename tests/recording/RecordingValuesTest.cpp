/*
 * Pins down the plain values a recording is set up and reported with: bit rate, frame rate, stored
 * names, the geometry of what is captured, screen scales, and log lines. The functions are called
 * directly with made-up screens and counters, so no recording has to run. Several tests walk a
 * table of cases, and a new case is usually just a new row. Rectangles come in two systems, y-up
 * for areas and screen frames, y-down for the window frames passed in and the capture sources, so
 * check which one a number belongs to before changing it.
 */
#include "recording/RecordingLogLines.h"
#include "recording/RecordingScreens.h"
#include "recording/values/RecordingBitRate.h"
#include "recording/values/RecordingError.h"
#include "recording/values/RecordingGeometry.h"
#include "recording/values/WebcamPosition.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(RecordingValuesTest, BitRateFollowsPixelsFrameRateAndQuality) {
    struct Case {
        int width, height, fps;
        QualityPreset quality;
        std::int64_t expected;
    };
    // The rates can be checked by hand: 7,200,000 at factor 0.4 means 18,000,000 at factor 1. For
    // the same base and quality, 24 fps then has the factor 0.68 and 30 fps 0.85, both in
    // proportion to the frame rate; 10 fps would get about 0.28 and is raised to 0.4.
    const Case cases[] = {
        {1920, 1080, 15, QualityPreset::standard, 4'590'000},
        {3840, 2160, 60, QualityPreset::original, 71'400'000}, // 8,294,400 pixels: still the middle base
        {5120, 2880, 30, QualityPreset::standard, 22'950'000},
        {2560, 1440, 30, QualityPreset::high, 15'300'000},     // 3,686,400 pixels: the lowest base
        {2560, 1600, 30, QualityPreset::high, 23'800'000},     // 4,096,000 pixels: the middle base
        {1920, 1080, 12, QualityPreset::standard, 4'590'000},  // not offered: counts as 15
        {1920, 1080, 5, QualityPreset::high, 7'200'000},       // factor raised to 0.4
        {1920, 1080, 10, QualityPreset::high, 7'200'000},
        {1920, 1080, 24, QualityPreset::high, 12'240'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recordingBitRate(c.width, c.height, c.fps, c.quality), c.expected) << c.width << "x" << c.height << "@" << c.fps;
}

TEST(RecordingValuesTest, UnsupportedFrameRatesCountAsFifteen) {
    EXPECT_EQ(supportedFrameRates(), (std::array<int, 6>{5, 10, 15, 24, 30, 60}));
    // Nothing is rounded to a neighbour: 25 becomes 15, not 24.
    for (int fps : {0, -5, 7, 12, 25, 120})
        EXPECT_EQ(effectiveFrameRate(fps), 15) << fps;
    for (int fps : supportedFrameRates())
        EXPECT_EQ(effectiveFrameRate(fps), fps);
}

TEST(RecordingValuesTest, RawValuesReadBackOnlyExactly) {
    EXPECT_EQ(qualityPresetFromRaw(u"high"), QualityPreset::high);
    EXPECT_EQ(qualityPresetFromRaw(u"High"), std::nullopt);
    EXPECT_EQ(qualityPresetFromRaw(u""), std::nullopt);
    EXPECT_EQ(webcamPositionFromRaw(u"bottomRight"), WebcamPosition::bottomRight);
    EXPECT_EQ(webcamPositionFromRaw(u"bottom-right"), std::nullopt);
    // Runs over the list itself, so a position added there is checked without a change here.
    for (WebcamPosition p : kWebcamPositions.allCases())
        EXPECT_EQ(webcamPositionFromRaw(toRaw(p)), p);
}

// Screens here are 1920x1080 points at the origin (y-up frame = the same rectangle).
TEST(RecordingValuesTest, GeometryOfAreasWindowsAndDisplays) {
    const QRectF screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        Result<RecordingGeometry::StreamGeometry> geometry;
        int width, height;
    };
    // Sides are scaled first and then brought down to an even number: 800.5 at scale 2 is 1601 and
    // gives 1600, 600.25 is 1200.5 and gives 1200.
    const Case cases[] = {
        {"area at scale 2", RecordingGeometry::forArea(QRectF(100, 100, 800.5, 600.25), screen, 2), 1600, 1200},
        {"area at scale 1", RecordingGeometry::forArea(QRectF(100, 100, 800.5, 600.25), screen, 1), 800, 600},
        {"odd sides made even", RecordingGeometry::forArea(QRectF(0, 0, 301, 199), screen, 1), 300, 198},
        {"display at its size in points", RecordingGeometry::forDisplay(QSizeF(1512, 982)), 1512, 982},
        // y-down frame (100, 980)-(500, 1280): only its top 100 points lie on the screen.
        {"window half off its display", RecordingGeometry::forWindow(QRectF(100, 980, 400, 300), 1080, screen, 1), 400, 100},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.geometry.has_value()) << c.name;
        EXPECT_EQ(c.geometry->width, c.width) << c.name;
        EXPECT_EQ(c.geometry->height, c.height) << c.name;
    }
    // The window spans 980 to 1280 from the top and the screen ends at 1080, leaving 100 points.
    // Counted from the bottom, they start at 1080 - 980 - 100 = 0.
    const auto window = RecordingGeometry::forWindow(QRectF(100, 980, 400, 300), 1080, screen, 1);
    EXPECT_EQ(*window->sourceRect, QRectF(100, 980, 400, 100)); // relative to the display, y-down
    EXPECT_EQ(*window->windowRect, QRectF(100, 0, 400, 100));   // y-up

    // The area's y is counted from the bottom and the source's from the top, hence 1080 - 200 -
    // 400 = 480.
    const auto area = RecordingGeometry::forArea(QRectF(100, 200, 300, 400), screen, 1);
    EXPECT_EQ(*area->sourceRect, QRectF(100, 1080 - 200 - 400, 300, 400));
}

TEST(RecordingValuesTest, GeometryThatCannotBeRecordedIsInvalid) {
    const QRectF screen(0, 0, 1920, 1080);
    // Refused are sides of less than a point and rectangles wholly outside the screen; one partly
    // outside is only cut, as the window in the test above shows.
    const Result<RecordingGeometry::StreamGeometry> refused[] = {
        RecordingGeometry::forArea(QRectF(10, 10, 0.4, 100), screen, 1),
        RecordingGeometry::forArea(QRectF(3000, 10, 100, 100), screen, 1),               // off the display
        RecordingGeometry::forWindow(QRectF(2000, 100, 400, 300), 1080, screen, 1),      // on another display
        RecordingGeometry::forDisplay(QSizeF(0.5, 982)),
    };
    for (const auto& r : refused) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().code, RecordingError::kInvalidConfig);
    }
}

TEST(RecordingValuesTest, ScreensReportTheirRealScalesAndYUpFrames) {
    // The left display has 2880x1620 pixels, which at 1.5 are 1920x1080 points. The right one's Qt
    // rectangle differs from its pixel rectangle, so the frame check below shows which of the two
    // is used.
    DisplayInfo left{displayIdForName("L"), QStringLiteral("L"), QRect(0, 0, 2880, 1620), 1.5, true};
    DisplayInfo right{displayIdForName("R"), QStringLiteral("R"), QRect(2880, 0, 1920, 1080), 1.0, false};
    const std::vector<ScreenSnapshot> qtScreens{{QStringLiteral("L"), QRect(0, 0, 1920, 1080), 1.5},
                                                {QStringLiteral("R"), QRect(2880, 360, 1920, 720), 1.0}};
    const RecordingScreens screens({left, right}, qtScreens, qtScreens[0]);
    EXPECT_EQ(screens.backingScale(left.id), 1.5); // as shown and as recorded
    EXPECT_EQ(screens.backingScale(right.id), 1);
    EXPECT_EQ(screens.backingScale(12345), 1.5);   // the main screen's
    // With no screens at all there is no main one to fall back on, and the scale is 2.
    EXPECT_EQ(RecordingScreens({}, {}, std::nullopt).backingScale(12345), 2);
    EXPECT_EQ(screens.mainScreenHeight(), 1080);
    EXPECT_EQ(screens.screenFrame(right.id), QRectF(2880, 1080 - 360 - 720, 1920, 720));
    EXPECT_EQ(screens.screenFrame(12345), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(RecordingGeometry::flipVertically(RecordingGeometry::flipVertically(QRectF(1, 2, 3, 4), 1080), 1080),
              QRectF(1, 2, 3, 4));
    // Points to device pixels at 1.5, to the nearest pixel and cut to the display.
    EXPECT_EQ(RecordingScreens::devicePixels(screens.displays()[0], QRectF(10, 10, 100.2, 50)), QRect(15, 15, 150, 75));
    // 1900 at 1.5 is 2850, and the 150 pixels of width would reach 3000, past the display's edge
    // at 2880, so 30 remain.
    EXPECT_EQ(RecordingScreens::devicePixels(screens.displays()[0], QRectF(1900, 0, 100, 50)), QRect(2850, 0, 30, 75));
    // A grab one pixel over the output is trimmed to it; one twice as large is left whole.
    EXPECT_EQ(fitGrabToOutput(QRect(0, 0, 801, 601), QSize(800, 600)), QRect(0, 0, 800, 600));
    EXPECT_EQ(fitGrabToOutput(QRect(0, 0, 1600, 1200), QSize(800, 600)), QRect(0, 0, 1600, 1200));
}

TEST(RecordingValuesTest, LogLinesReadAsTheStopAndStartWriteThem) {
    EXPECT_EQ(sanitizeLogText(RecordingLogLines::start(1920, 1080, 15, true, false, QStringLiteral("h264"), QualityPreset::standard)),
              QStringLiteral("[Recording] Starting recording 1920x1080@15fps sysAudio=true mic=false codec=h264 quality=standard"));
    EXPECT_EQ(sanitizeLogText(RecordingLogLines::configuration(1600, 1200, QRectF(0, 0.5, 800.5, 600))),
              QStringLiteral("[Recording] SCStreamConfiguration: 1600x1200 sourceRect=(0.0, 0.5, 800.5, 600.0)"));

    // Counters not set here print as 0, and a level of zero still prints as 0.0.
    RecordingLogLines::Diagnostics d;
    d.writerStatus = 2;
    d.sessionStarted = true;
    d.videoFrames = 90;
    d.videoPTSRepair = 1;
    d.audio.systemReceived = 150;
    d.audio.systemAppended = 149;
    d.audio.systemActive = 140;
    d.audio.systemMaxLevel = 0.5f;
    EXPECT_EQ(RecordingLogLines::diagnostics(d),
              QStringLiteral("[Recording] writer status=2 sessionStarted=true videoFrames=90 missingStatus=0 nonComplete=0 "
                             "invalidVideoPTS=0 videoPTSRepair=1 audioReject=0 sysAudio=150/149 active=140 max=0.5 "
                             "micAudio=0/0 active=0 max=0.0"));
    // 0.1f is not exactly 0.1; the shortest text that still names the same float is wanted, not
    // its long decimal expansion.
    EXPECT_EQ(RecordingLogLines::shortestFloat(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(RecordingLogLines::shortestFloat(1.0f), QStringLiteral("1.0"));
}

TEST(RecordingValuesTest, AudioWarningsNameTheFirstProblem) {
    struct Case {
        bool system, mic;
        AudioStats stats;
        std::vector<QString> lines;
    };
    const QString none = QStringLiteral("[Recording] System audio enabled, but ScreenCaptureKit delivered no system-audio samples");
    const QString unwritten = QStringLiteral("[Recording] System audio enabled, but no system-audio samples were written");
    const QString silent = QStringLiteral("[Recording] System-audio samples written, but measured level is near silence");
    const QString micUnwritten = QStringLiteral("[Recording] Microphone enabled, but no microphone samples were written");
    // The eight numbers fill AudioStats in order: received, appended, active and highest level for
    // the system sound, then the same four for the microphone. Reordering its fields would change
    // what the rows mean. The near-silent row has samples written but none active.
    const Case cases[] = {
        {true, false, {}, {none}},
        {true, false, {5, 0, 0, 0, 0, 0, 0, 0}, {unwritten}},
        {true, false, {5, 5, 0, 0.001f, 0, 0, 0, 0}, {silent}},
        {true, false, {5, 5, 1, 0.3f, 0, 0, 0, 0}, {}},
        {false, true, {0, 0, 0, 0, 3, 0, 0, 0.2f}, {micUnwritten}},
        {false, true, {}, {}}, // no microphone buffer at all: nothing to say
        {false, false, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<QString> lines;
        for (const auto& [level, line] : RecordingLogLines::audioWarnings(c.system, c.mic, c.stats))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace
