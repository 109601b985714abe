/*
 * Checks that the model's playhead, end flag, speed and muting stay in step with the preview
 * player while it plays, seeks and crosses trimmed ranges. Some tests let the player run, with
 * togglePlayback(), settle() and play(); others call playbackTick() with a chosen time to hit a
 * boundary exactly. The running tests settle after a seek and again after the toggle, so that the
 * player's changes have reached the model before time is advanced. Jumps are judged from the
 * recorded series of published playheads, since the final position alone would not show a stop on
 * the way.
 */
#include "support/video/VideoModelFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace vesk;
using vesk::test::VideoModelTest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class VideoPlaybackTest : public VideoModelTest {
protected:
    // Every playhead the model publishes.
    void recordPlayheads(VideoEditorVM& model) {
        // The model is also the connection's context object, so the connection ends with it. Call
        // this after the opening seek has settled; an earlier call would record that seek's
        // playhead too.
        QObject::connect(&model, &VideoEditorVM::playheadPositionChanged, &model,
                         [&model, this] { m_playheads.push_back(model.playheadPosition()); });
    }
    // Kept in order of publication, which expectJumpedOver() relies on, and not cleared between
    // calls.
    std::vector<double> m_playheads;

    // The playheads show playback reaching the removed range [start, end) on its first tick
    // there, within 1/30 s of its start, and going on from `to` straight away.
    void expectJumpedOver(double start, double end, double to) {
        // For a trim from 10 to 12 the series 9.98, 10.01, 12, 12.03 passes: 10.01 is the tick
        // that enters the range and the next value is exactly 12. A series 10.01, 10.04, 12 fails,
        // because playback went on inside the range.
        auto tick = std::find_if(m_playheads.begin(), m_playheads.end(), [&](double t) { return t >= start; });
        ASSERT_NE(tick, m_playheads.end());
        // The range may also be passed with no playhead published inside it; then the first value
        // found must already be `to`.
        if (*tick < end) {
            EXPECT_LE(*tick, start + 1.0 / 30 + 1e-6);
            ++tick;
        }
        ASSERT_NE(tick, m_playheads.end());
        // Compared exactly, because the jump goes to the range's own bound and not to a computed
        // time.
        EXPECT_EQ(*tick, to);
        for (; tick != m_playheads.end(); ++tick)
            EXPECT_GE(*tick, to);
    }

    void addTrim(VideoEditorVM& model, double start, double end) {
        // The model takes the whole list at once, so the current one is copied and extended. The
        // new range goes last whatever its start, so callers can build unsorted lists.
        model.setTrimRegions([&] {
            auto list = model.trimRegions();
            list.push_back(TrimRegion{QUuid::createUuid(), start, end});
            return list;
        }());
    }
};

TEST_F(VideoPlaybackTest, PlayingIntoATrimJumpsBothToItsEndAndPlaysOn) {
    auto model = makeModel();
    addTrim(*model, 10, 12);
    model->seek(9.9);
    settle(*model);
    recordPlayheads(*model);
    model->togglePlayback();
    settle(*model);
    ASSERT_TRUE(model->isPlaybackPlaying());
    // 0.1 s reaches the trim and the other 0.2 s plays from 12, ending near 12.2.
    play(*model, 0.3);

    EXPECT_TRUE(model->isPlaybackPlaying());
    EXPECT_GT(model->player().currentTime(), 12.1);
    EXPECT_GT(model->playheadPosition(), 12.1);
    expectJumpedOver(10, 12, 12);
}

TEST_F(VideoPlaybackTest, ATickCloserThanTheThresholdToTheRangeEndDoesNotSeek) {
    auto model = makeModel();
    addTrim(*model, 10, 12);
    model->seek(11.99);
    settle(*model);
    // The player itself stays paused, so its time changes only if a tick seeks it.
    model->setIsPlaybackPlaying(true); // as the rate observation would
    // Only 0.01 s of the range is left, too little to be worth a seek, so the playhead simply
    // takes the tick's time.
    model->playbackTick(11.99);
    EXPECT_DOUBLE_EQ(model->player().currentTime(), 11.99);
    EXPECT_DOUBLE_EQ(model->playheadPosition(), 11.99);
    model->playbackTick(11.97); // 0.03 s before the end: jumps
    EXPECT_DOUBLE_EQ(model->player().currentTime(), 12.0);
}

TEST_F(VideoPlaybackTest, RangesWithinAThousandthAreJumpedInOneSeek) {
    auto model = makeModel();
    // Added in reverse order and 0.0005 s apart. They must act as one range from 10 to 14; a stop
    // at 12 in between would fail expectJumpedOver().
    addTrim(*model, 12.0005, 14);
    addTrim(*model, 10, 12);
    model->seek(9.95);
    settle(*model);
    recordPlayheads(*model);
    model->togglePlayback();
    settle(*model);
    play(*model, 0.2);
    EXPECT_GT(model->player().currentTime(), 14.0);
    expectJumpedOver(10, 14, 14);
}

TEST_F(VideoPlaybackTest, ARangeIntoTheEndZoneStopsAtTheEnd) {
    auto model = makeModel();
    // The trim ends so close to the movie's end that its end already counts as the end, so
    // playback stops instead of playing the last sliver.
    addTrim(*model, 50, 59.97);
    model->seek(49.9);
    settle(*model);
    model->togglePlayback();
    settle(*model);
    play(*model, 0.3);
    EXPECT_FALSE(model->isPlaybackPlaying());
    EXPECT_TRUE(model->isPlaybackAtEnd());
    EXPECT_EQ(model->player().rate(), 0.0f);
    EXPECT_DOUBLE_EQ(model->playheadPosition(), model->duration());
    EXPECT_DOUBLE_EQ(model->player().currentTime(), model->player().duration());
    // Time passing changes nothing more.
    play(*model, 0.2);
    EXPECT_TRUE(model->isPlaybackAtEnd());
    EXPECT_FALSE(model->isPlaybackPlaying());
}

TEST_F(VideoPlaybackTest, StartingAtTheEndStartsAgainPastALeadingTrim) {
    const struct {
        const char* name;
        bool leadingTrim;
        bool onlyThePlayerAtEnd;
        double expectedStart;
    } cases[] = {
        {"flagged at the end", false, false, 0},
        {"flagged at the end, 0 to 3 trimmed", true, false, 3},
        {"only the player at the end", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        if (c.leadingTrim)
            addTrim(*model, 0, 3);
        if (c.onlyThePlayerAtEnd) {
            // Seeking the player directly bypasses the model, whose end flag stays clear.
            // togglePlayback() must therefore ask the player as well before it decides to start
            // again.
            model->player().seekExact(59.99);
            ASSERT_FALSE(model->isPlaybackAtEnd());
            ASSERT_TRUE(model->isPlayerAtEnd());
        } else {
            model->seek(59.99);
            ASSERT_TRUE(model->isPlaybackAtEnd());
        }
        settle(*model);
        model->togglePlayback();
        // Checked before settle(): the toggle itself must have moved both the playhead and the
        // player. With 0 to 3 trimmed, the restart at 0 falls in the trim and moves on to 3.
        EXPECT_DOUBLE_EQ(model->playheadPosition(), c.expectedStart);
        EXPECT_DOUBLE_EQ(model->player().currentTime(), c.expectedStart);
        EXPECT_FALSE(model->isPlaybackAtEnd());
        settle(*model);
        EXPECT_TRUE(model->isPlaybackPlaying());
        play(*model, 0.1);
        EXPECT_GT(model->player().currentTime(), c.expectedStart + 0.05);
    }
}

TEST_F(VideoPlaybackTest, StartingInsideATrimThatReachesTheEndDoesNotPlay) {
    auto model = makeModel();
    // The range runs past the end of the movie, so from 45 nothing is left to play, and the toggle
    // goes to the end without starting.
    addTrim(*model, 40, 61);
    model->seek(45);
    settle(*model);
    model->togglePlayback();
    settle(*model);
    EXPECT_FALSE(model->isPlaybackPlaying());
    EXPECT_TRUE(model->isPlaybackAtEnd());
    EXPECT_DOUBLE_EQ(model->playheadPosition(), model->duration());
    EXPECT_EQ(model->player().rate(), 0.0f);
}

TEST_F(VideoPlaybackTest, SeeksAreClampedAndSetTheEndFlagInTheEndZone) {
    auto model = makeModel();
    const double d = model->duration();
    const struct {
        double time;
        double playhead;
        bool atEnd;
    } cases[] = {
        {-3, 0, false},       {1e9, d, true},          {std::nan(""), 0, false},
        {d - 0.04, d - 0.04, true}, {30, 30, false}, {d - 0.06, d - 0.06, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        model->seek(c.time);
        EXPECT_DOUBLE_EQ(model->playheadPosition(), c.playhead);
        EXPECT_EQ(model->isPlaybackAtEnd(), c.atEnd);
        EXPECT_NEAR(model->player().currentTime(), c.playhead, 1.0 / 600);
    }

    // Without a known length there is no upper bound to clamp to and no end zone, so 100 stays
    // 100.
    auto noLength = makeModel(Setup().withDuration(0));
    noLength->seek(100);
    EXPECT_DOUBLE_EQ(noLength->playheadPosition(), 100);
    EXPECT_FALSE(noLength->isPlaybackAtEnd());
}

TEST_F(VideoPlaybackTest, TicksClearTheEndFlagOnlyOutsideTheEndZone) {
    auto model = makeModel();
    model->seek(model->duration());
    ASSERT_TRUE(model->isPlaybackAtEnd());
    // The order of the ticks matters: the two that must keep the flag come before the one at 20
    // that clears it.
    model->playbackTick(0.04);
    EXPECT_TRUE(model->isPlaybackAtEnd()) << "0.05 s or less into the movie keeps it";
    model->playbackTick(model->duration() - 0.01);
    EXPECT_TRUE(model->isPlaybackAtEnd());
    model->playbackTick(20);
    EXPECT_FALSE(model->isPlaybackAtEnd());
    EXPECT_DOUBLE_EQ(model->playheadPosition(), 20);
}

TEST_F(VideoPlaybackTest, ThePlayersRateAndEndReachTheModel) {
    auto model = makeModel();
    // The player is started and paused behind the model's back; the model must learn of it from
    // the player.
    model->player().play();
    settle(*model);
    EXPECT_TRUE(model->isPlaybackPlaying());
    model->player().pause();
    settle(*model);
    EXPECT_FALSE(model->isPlaybackPlaying());

    // Running out without a trim: paused at the end with the flag set.
    model->seek(model->duration() - 0.2);
    settle(*model);
    model->togglePlayback();
    settle(*model);
    // Only 0.2 s of movie is left, so 0.4 s is enough to run out.
    play(*model, 0.4);
    EXPECT_FALSE(model->isPlaybackPlaying());
    EXPECT_TRUE(model->isPlaybackAtEnd());
    EXPECT_DOUBLE_EQ(model->playheadPosition(), model->duration());
}

// The preview plays the export's time map: inside a speed region the player runs at the
// region's speed from the first tick there, and at normal speed again past it.
TEST_F(VideoPlaybackTest, SpeedRegionsPlayAtTheirSpeed) {
    auto model = makeModel();
    model->addSpeedRegion(10, 14, 2);
    model->addSpeedRegion(20, 22, 0.5);
    addTrim(*model, 12.5, 13); // cuts the fast region; the rest of it stays fast
    const struct {
        double time;
        // A region includes its start and excludes its end: 10 gives 2, 14 gives 1. Inside the
        // trim, at 12.7, the speed is 1. Times outside the movie and NaN also give 1, so the
        // player never gets an invalid rate.
        double speed;
    } speeds[] = {{9.99, 1}, {10, 2}, {12.4, 2}, {12.7, 1}, {13.1, 2}, {14, 1}, {21, 0.5}, {22.5, 1}, {-1, 1}, {kNaN, 1}};
    for (const auto& c : speeds)
        EXPECT_EQ(model->playbackSpeed(c.time), c.speed) << c.time;

    model->seek(9.8);
    settle(*model);
    recordPlayheads(*model);
    model->togglePlayback();
    settle(*model);
    EXPECT_EQ(model->player().rate(), 1.0f);
    play(*model, 0.5); // into the region by about half a second of movie
    EXPECT_EQ(model->player().rate(), 2.0f);
    const double inside = model->player().currentTime();
    play(*model, 0.2);
    // 0.2 s at double speed covers 0.4 s of movie, give or take one tick.
    EXPECT_NEAR(model->player().currentTime() - inside, 0.4, 1.0 / 30 + 1e-6);
    // Over the trim, and out of the region at normal speed.
    play(*model, 1.6);
    EXPECT_GT(model->player().currentTime(), 14.05);
    EXPECT_EQ(model->player().rate(), 1.0f);
    expectJumpedOver(12.5, 13, 13);

    // Starting inside a slow region starts slow; a pause stays a pause.
    model->seek(20.5);
    settle(*model);
    model->togglePlayback();
    settle(*model);
    EXPECT_EQ(model->player().rate(), 0.5f);
    model->setIsPlaybackPlaying(false);
    model->player().pause();
    // The tick falls in the slow region, but setting its speed now would start the paused player,
    // because a rate above zero means playing.
    model->playbackTick(20.6);
    EXPECT_EQ(model->player().rate(), 0.0f);
}

TEST_F(VideoPlaybackTest, ThePreviewFallsSilentOnlyWhenEveryTrackIsMuted) {
    auto model = makeModel();
    EXPECT_FALSE(model->player().isMuted());
    EXPECT_EQ(model->player().volume(), 1.0f);

    model->setHasSeparateAudioTracks(true);
    model->setMicTrackEnabled(false, true);
    EXPECT_FALSE(model->player().isMuted()) << "system audio is still heard";
    model->setSystemAudioTrackEnabled(false, true);
    EXPECT_TRUE(model->player().isMuted());
    model->setMicTrackEnabled(true, true);
    EXPECT_FALSE(model->player().isMuted());

    // Mute regions follow the playhead, on seeks and on ticks.
    model->setSystemAudioTrackEnabled(true, true);
    model->addMicMuteRegion(10, 20);
    model->addSystemAudioMuteRegion(15, 25);
    // The regions overlap from 15 to 20, and only there are both tracks silent. At 12 system audio
    // is still heard; at 20 the microphone's region has just ended.
    for (const auto& [time, muted] : std::vector<std::pair<double, bool>>{{12, false}, {15, true}, {19.99, true}, {20, false}}) {
        model->seek(time);
        EXPECT_EQ(model->player().isMuted(), muted) << "seek " << time;
        // Going back to 0, outside both regions, unmutes the player, so the tick has to bring
        // about the muting by itself.
        model->seek(0);
        model->playbackTick(time);
        EXPECT_EQ(model->player().isMuted(), muted) << "tick " << time;
    }

    // Without separate tracks the microphone switch is the only track's.
    model->setHasSeparateAudioTracks(false);
    model->seek(5);
    EXPECT_FALSE(model->player().isMuted());
    // The system audio switch is still on from above, yet the player falls silent: without
    // separate tracks that switch has no say.
    model->setMicTrackEnabled(false, true);
    EXPECT_TRUE(model->player().isMuted());
}

} // namespace
