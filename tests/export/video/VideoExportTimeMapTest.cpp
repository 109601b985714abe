/*
 * Checks the step that turns kept ranges and speed regions into a map of segments, and the code
 * that reads this map both ways: output time back to source time, and muted source ranges forward
 * to output ranges. A segment is written as output start, source start, speed and output length,
 * in seconds. The frame clock and the rules for output rate and height at the end do not use the
 * map.
 */
#include "export/video/VideoExportTimeMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

SpeedRegion speed(double start, double end, double factor) {
    SpeedRegion region;
    region.startSec = start;
    region.endSec = end;
    region.speed = factor;
    return region;
}

TrackDisabledRegion muted(double start, double end) {
    TrackDisabledRegion region;
    region.startSec = start;
    region.endSec = end;
    return region;
}

// The movie's length and the model's duration start out equal; a test that needs them to differ
// changes one afterwards.
VideoExportCompositionInputs inputs(std::vector<ExportTimeRange> kept, std::vector<SpeedRegion> speeds,
                                    double duration = 10) {
    VideoExportCompositionInputs in;
    in.keptRanges = std::move(kept);
    in.speedRegions = std::move(speeds);
    in.movieLength = duration;
    in.duration = duration;
    return in;
}

void expectSegments(const VideoExportTimeMap& map, const std::vector<VideoExportTimeMapSegment>& expected) {
    // The sizes must agree before the loop indexes both lists. ASSERT leaves only this helper, so
    // the calling test runs on after a mismatch.
    ASSERT_EQ(map.size(), expected.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(map[i].compStart, expected[i].compStart, 1e-9);
        EXPECT_NEAR(map[i].sourceStart, expected[i].sourceStart, 1e-9);
        EXPECT_DOUBLE_EQ(map[i].speed, expected[i].speed);
        EXPECT_NEAR(map[i].compDuration, expected[i].compDuration, 1e-9);
    }
}

} // namespace

TEST(VideoExportTimeMapTest, NothingKeptIsAllContentTrimmed) {
    auto built = buildComposition(inputs({}, {}));
    ASSERT_FALSE(built);
    EXPECT_TRUE(VideoExportError::is(built.error(), VideoExportError::allContentTrimmed));
    EXPECT_EQ(built.error().description, QStringLiteral("All of the recording is trimmed away"));
}

TEST(VideoExportTimeMapTest, TwoKeptRangesWithADoubleSpeedSliceGiveFourSegments) {
    // Kept [0, 4) and [6, 10); a 2x region over [1, 3) of the first.
    auto built = buildComposition(inputs({{0, 4}, {6, 10}}, {speed(1, 3, 2)}));
    ASSERT_TRUE(built);
    // The 2 s of [1, 3) play in 1 s, so [3, 4) starts at output 2 and the second kept range at 3.
    // The lengths add up to 1 + 1 + 1 + 4 = 7.
    expectSegments(built->timeMap, {{0, 0, 1, 1}, {1, 1, 2, 1}, {2, 3, 1, 1}, {3, 6, 1, 4}});
    EXPECT_DOUBLE_EQ(built->duration(), 7);
}

TEST(VideoExportTimeMapTest, ASpeedRegionStraddlingATrimIsCutAtTheKeptEdges) {
    // Trim [2, 4): kept [0, 2) and [4, 10); a 0.5x region over [1, 5).
    auto built = buildComposition(inputs({{0, 2}, {4, 10}}, {speed(1, 5, 0.5)}));
    ASSERT_TRUE(built);
    // At half speed [1, 2) and [4, 5) each last 2 s, which puts the untouched [5, 10) at output 5.
    expectSegments(built->timeMap, {{0, 0, 1, 1}, {1, 1, 0.5, 2}, {3, 4, 0.5, 2}, {5, 5, 1, 5}});
    const auto slices = speedSlices({speed(1, 5, 0.5)}, 0, 2);
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0], (VideoExportSpeedSlice{1, 2, 0.5}));
}

TEST(VideoExportTimeMapTest, ASourceEndLimitCutsTheMediaButNotTheMap) {
    auto in = inputs({{0, 4}, {6, 10}}, {});
    in.sourceEndLimit = 3;
    auto built = buildComposition(in);
    ASSERT_TRUE(built);
    expectSegments(built->timeMap, {{0, 0, 1, 4}, {4, 6, 1, 4}});
    // The first range is cut from 4 s to 3 s and the second starts past the limit, so one
    // insertion is left while the map still spans 8 s.
    ASSERT_EQ(built->insertedRanges.size(), 1u);
    EXPECT_EQ(built->insertedRanges[0], (ExportTimeRange{0, 3}));
}

TEST(VideoExportTimeMapTest, AKeptRangeThatTheMovieCannotSupplyFailsToInsert) {
    auto in = inputs({{0, 4}, {6, 10}}, {});
    in.movieLength = 5; // the movie is shorter than the model believes
    auto built = buildComposition(in);
    ASSERT_FALSE(built);
    // [0, 4) fits into 5 s of movie, but [6, 10) starts beyond its end.
    EXPECT_TRUE(VideoExportError::is(built.error(), VideoExportError::insertTimeRange));
    EXPECT_TRUE(built.error().description.startsWith(QStringLiteral("Could not insert a time range: ")));
}

TEST(VideoExportTimeMapTest, SourceTimeBeforeInsideAndAfterTheSegments) {
    // Inside a segment the offset is multiplied by its speed: 1.5 gives 1 + 0.5 * 2 = 2. A
    // boundary belongs to the later segment, so 3 gives 6 and not 4. Past the end at 7 the last
    // segment runs on: 8 gives 6 + 5 = 11.
    const VideoExportTimeMap map{{0, 0, 1, 1}, {1, 1, 2, 1}, {2, 3, 1, 1}, {3, 6, 1, 4}};
    struct Case {
        double t;
        double source;
    } cases[] = {{-0.5, -0.5}, {0, 0}, {0.5, 0.5}, {1.5, 2}, {2.25, 3.25}, {3, 6}, {6.5, 9.5}, {8, 11}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(sourceTime(map, c.t), c.source) << c.t;
    // With an empty map the time comes back unchanged.
    EXPECT_DOUBLE_EQ(sourceTime({}, 4.2), 4.2);
}

TEST(VideoExportTimeMapTest, MutesMoveIntoOutputTime) {
    const VideoExportTimeMap map{{0, 0, 1, 1}, {1, 1, 2, 1}, {2, 3, 1, 1}, {3, 6, 1, 4}};
    // 0.01 s or less inside a segment changes nothing.
    EXPECT_TRUE(mapSourceRangesToComposition({muted(0.5, 0.51)}, map, 10).empty());
    // Over the 2x slice: half its source length.
    auto overSlice = mapSourceRangesToComposition({muted(1, 3)}, map, 10);
    ASSERT_EQ(overSlice.size(), 1u);
    EXPECT_DOUBLE_EQ(overSlice[0].start, 1);
    EXPECT_DOUBLE_EQ(overSlice[0].end, 2);
    // Across a trim ([4, 6) is gone) and two segments: two output ranges, sorted.
    auto across = mapSourceRangesToComposition({muted(3.5, 7), muted(0.2, 0.4)}, map, 10);
    // 3.5 lies half a second into the segment at output 2, giving 2.5 to 3; 6 to 7 gives 3 to 4.
    // The two ranges touch but are not merged.
    ASSERT_EQ(across.size(), 3u);
    EXPECT_DOUBLE_EQ(across[0].start, 0.2);
    EXPECT_DOUBLE_EQ(across[1].start, 2.5);
    EXPECT_DOUBLE_EQ(across[1].end, 3);
    EXPECT_DOUBLE_EQ(across[2].start, 3);
    EXPECT_DOUBLE_EQ(across[2].end, 4);
}

// A frame counts if it starts before the end: 24 * 0.9 = 21.6 gives 22 frames, half a frame gives
// 1, and an exact 135 gets no extra one.
TEST(VideoExportTimeMapTest, FrameClockCountsTheFramesBeforeTheEnd) {
    struct Case {
        int fps;
        double duration;
        std::int64_t frames;
    } cases[] = {{30, 5, 150}, {24, 5, 120}, {30, 4.5, 135}, {24, 0.9, 22}, {60, 1.0 / 120, 1}, {30, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ExportFrameClock::make(c.fps, c.duration).frameCount(), c.frames) << c.fps << " " << c.duration;
    EXPECT_EQ(ExportFrameClock::make(30, 1).frameTimeNs(1), 33'333'333);
}

TEST(VideoExportTimeMapTest, OutputFrameRate) {
    // Without a stored rate the source decides: 240 comes down to 120, 29.97 is rounded to 30, and
    // 0.5 falls back to 30.
    EXPECT_EQ(exportFrameRate(std::nullopt, 240), 120);
    EXPECT_EQ(exportFrameRate(std::nullopt, 29.97), 30);
    EXPECT_EQ(exportFrameRate(25, 50), 50); // a stored 25 is not allowed: the source's
    EXPECT_EQ(exportFrameRate(24, 50), 24);
    EXPECT_EQ(exportFrameRate(std::nullopt, 0.5), 30);
    EXPECT_FALSE(isAllowedExportHeight(900));
    EXPECT_TRUE(isAllowedExportHeight(1440));
}
