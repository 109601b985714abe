/*
 * Checks how paused time is taken out of a recording, first on a timeline fed with plain
 * timestamps, then through a keeper that reads a hand-moved clock and returns the recorded
 * segments. The tests advance the clock by fixed amounts instead of sleeping, so the expected
 * numbers can be worked out from the steps above them. Both halves also make calls out of turn and
 * expect the state to stay as it was.
 */
#include "recording/RecordingTimekeeper.h"
#include "recording/values/RecordingPauseTimeline.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

TEST(RecordingPauseTimelineTest, SamplesInAPauseAreDroppedAndLaterOnesMoveBack) {
    RecordingPauseTimeline timeline;
    EXPECT_EQ(timeline.adjustedTime(5s), 5s);
    timeline.beginPause(10s);
    timeline.beginPause(11s); // a second pause keeps the first start
    EXPECT_EQ(timeline.pauseStart(), 10s);
    EXPECT_EQ(timeline.adjustedTime(10500ms), std::nullopt);
    timeline.endPause(12s);
    EXPECT_FALSE(timeline.isPauseOpen());
    EXPECT_EQ(timeline.resumeBoundary(), 12s);
    // A frame stamped during the pause that arrives after the resume.
    EXPECT_EQ(timeline.adjustedTime(11900ms), std::nullopt);
    // The first pause took 12 - 10 = 2 s, so the resume boundary is the first time kept again and
    // lands at 10 s, right where the pause cut in.
    EXPECT_EQ(timeline.adjustedTime(12s), 10s);
    EXPECT_EQ(timeline.adjustedTime(12100ms), 10100ms);

    timeline.beginPause(20s);
    timeline.endPause(23s);
    // Offsets add up: 2 s from the first pause and 3 s from this one.
    EXPECT_EQ(timeline.offset(), 5s);
    EXPECT_EQ(timeline.adjustedTime(24s), 19s);
}

TEST(RecordingPauseTimelineTest, CallsOutOfTurnChangeNothing) {
    RecordingPauseTimeline timeline;
    timeline.endPause(3s);
    EXPECT_EQ(timeline, RecordingPauseTimeline());
    timeline.beginPause(5s);
    timeline.endPause(4s); // earlier than the pause's start
    EXPECT_TRUE(timeline.isPauseOpen());
    EXPECT_EQ(timeline.offset(), 0s);
    timeline.reset();
    EXPECT_EQ(timeline, RecordingPauseTimeline());
}

class RecordingTimekeeperTest : public ::testing::Test {
protected:
    // Must stand before the keeper, which is built from it: members are constructed in the order
    // they are declared.
    test::ManualClock clock;
    RecordingTimekeeper keeper{clock};
};

TEST_F(RecordingTimekeeperTest, ElapsedSecondsStandStillWhilePaused) {
    EXPECT_EQ(keeper.elapsedSeconds(), std::nullopt);
    keeper.start();
    EXPECT_EQ(keeper.elapsedSeconds(), 0);
    clock.advance(3500ms);
    EXPECT_EQ(keeper.elapsedSeconds(), 3);
    ASSERT_TRUE(keeper.pause());
    clock.advance(2s);
    EXPECT_EQ(keeper.elapsedSeconds(), 3);
    ASSERT_TRUE(keeper.resume());
    clock.advance(600ms);
    // 3.5 s before the pause and 0.6 s after it make 4.1, cut to whole seconds; with the pause
    // counted it would be 6.
    EXPECT_EQ(keeper.elapsedSeconds(), 4);
    EXPECT_NEAR(keeper.pausedDuration(), 2.0, 1e-9);
}

TEST_F(RecordingTimekeeperTest, EachRecordedStretchBecomesASegment) {
    keeper.start();
    clock.advance(10s);
    keeper.pause();
    clock.advance(1s);
    keeper.resume();
    clock.advance(5s);
    keeper.pause();
    clock.advance(3s);
    keeper.resume();
    EXPECT_NEAR(keeper.pausedDuration(), 4.0, 1e-9);
    // A stretch of 0.05 s or less is not kept; the next one starts at its end.
    clock.advance(30ms);
    keeper.pause();
    keeper.resume();
    clock.advance(2s);
    const auto segments = keeper.stop();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_NEAR(segments[0].startSec, 0, 1e-9);
    EXPECT_NEAR(segments[0].endSec, 10, 1e-9);
    EXPECT_NEAR(segments[1].startSec, 10, 1e-9);
    EXPECT_NEAR(segments[1].endSec, 15, 1e-9);
    // The dropped stretch of 0.03 s still counts as recorded time, so 15 s becomes 15.03; the 4 s
    // of pauses appear nowhere.
    EXPECT_NEAR(segments[2].startSec, 15.03, 1e-9);
    EXPECT_NEAR(segments[2].endSec, 17.03, 1e-9);
    for (const auto& segment : segments) {
        EXPECT_TRUE(segment.isEnabled);
        EXPECT_FALSE(segment.title.has_value());
    }
    EXPECT_NE(segments[0].id, segments[1].id);
}

TEST_F(RecordingTimekeeperTest, AStopWhilePausedEndsWhereThePauseBegan) {
    keeper.start();
    clock.advance(4s);
    keeper.pause();
    clock.advance(7s);
    // The clock stands at 11 s, but the pause has already closed the only segment and the stop
    // must not add another.
    const auto segments = keeper.stop();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].endSec, 4, 1e-9);
}

TEST_F(RecordingTimekeeperTest, CallsOutOfTurnChangeNothing) {
    EXPECT_FALSE(keeper.pause()) << "before the start";
    EXPECT_FALSE(keeper.resume()) << "nothing to resume";
    keeper.start();
    clock.advance(2s);
    EXPECT_FALSE(keeper.resume()) << "while recording";
    ASSERT_TRUE(keeper.pause());
    clock.advance(1s);
    EXPECT_FALSE(keeper.pause()) << "pausing twice";
    EXPECT_EQ(keeper.segments().size(), 1u);
    ASSERT_TRUE(keeper.resume());
    EXPECT_NEAR(keeper.pausedDuration(), 1.0, 1e-9) << "the pause kept its first start";
    // 3 s on the clock less the 1 s paused.
    EXPECT_NEAR(keeper.recordingSeconds(clock.now()), 2.0, 1e-9);
}

} // namespace
