// The chapter overlay over the picture and the progress bar under it, on screen.
#include "VideoViewWindow.h"

#include "foundation/Defaults.h"
#include "media/player/MediaPlayer.h"
#include "support/WaitUntil.h"
#include "video/view/TimelineGeometry.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

class ChapterViews : public VideoViewTest {
protected:
    void SetUp() override {
        Defaults::shared().remove(QString::fromLatin1(VideoChapterDisplayStyles::kDefaultsKey));
        VideoViewTest::SetUp();
    }
    void TearDown() override {
        VideoViewTest::TearDown();
        Defaults::shared().remove(QString::fromLatin1(VideoChapterDisplayStyles::kDefaultsKey));
    }
    void threeChapters() {
        const double d = model->duration();
        std::vector<ChapterSegment> list(3);
        for (int i = 0; i < 3; ++i) {
            list[static_cast<std::size_t>(i)].startSec = d * i / 3;
            list[static_cast<std::size_t>(i)].endSec = d * (i + 1) / 3;
        }
        model->setChapterSegments(list);
    }
    // Whether the screen shows the band `height` high along the picture's bottom edge,
    // and nothing from `clearAbove` up.
    bool showsBand(int height, int clearAbove = 0) {
        clearAbove = std::max(clearAbove, height + 2);
        return waitUntil([&] {
            return !near(screenAt(600, kHeight - 2), PictureFrame::grey(), 8) &&
                   !near(screenAt(600, kHeight - height + 1), PictureFrame::grey(), 8) &&
                   near(screenAt(600, kHeight - clearAbove), PictureFrame::grey(), 2);
        }, std::chrono::seconds(30));
    }
    bool showsNoBand() {
        return waitUntil([&] { return near(screenAt(600, kHeight - 2), PictureFrame::grey(), 2); },
                         std::chrono::seconds(30));
    }
    double knobTime() const { return progress->currentTime(); }
};

TEST_F(ChapterViews, TheBandShowsOnlyWithChaptersTheSettingAndRoom) {
    EXPECT_TRUE(showsNoBand());
    threeChapters();
    EXPECT_TRUE(showsBand(42)); // titles over a 360-high picture
    model->setShowChapterProgressBar(false);
    EXPECT_TRUE(showsNoBand());
    model->setShowChapterProgressBar(true);
    EXPECT_TRUE(showsBand(42));
    // A picture 40 high has no room for it.
    chapters->setGeometry(0, 0, kWidth, 40);
    EXPECT_TRUE(waitUntil([&] { return near(screenAt(600, 38), PictureFrame::grey(), 2); }));
    chapters->setGeometry(0, 0, kWidth, kHeight);
    EXPECT_TRUE(showsBand(42));
    model->setChapterSegments({});
    EXPECT_TRUE(showsNoBand());
}

TEST_F(ChapterViews, AStyleChosenElsewhereRepaintsOnALaterTurn) {
    threeChapters();
    ASSERT_TRUE(showsBand(42));
    VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::meter);
    // The observer re-reads the setting on a later turn, not within the post.
    EXPECT_EQ(chapters->displayStyle(), VideoChapterDisplayStyle::titles);
    EXPECT_TRUE(waitUntil([&] { return chapters->displayStyle() == VideoChapterDisplayStyle::meter; }));
    // The meter's title row reaches a little above its band.
    EXPECT_TRUE(showsBand(34, 40));
}

TEST_F(ChapterViews, AChapterSelectedOnTheTimelineIsTheCurrentOneWhereverThePlayheadIs) {
    threeChapters();
    EXPECT_EQ(chapters->barInput().currentId, model->activeChapters().front().id);
    const QUuid last = model->activeChapters().back().id;
    model->setSelectedRegionId(RegionRef{RegionKind::chapter, last});
    EXPECT_EQ(chapters->barInput().currentId, last);
    EXPECT_DOUBLE_EQ(chapters->barInput().progress, 0);
}

class ProgressBar : public ChapterViews {
protected:
    QPointF onBar(double x) const { return progress->mapToGlobal(QPointF(x, progress->barRect(false).center().y())); }
    bool knobAt(double x) {
        return waitUntil([&] {
            const QRgb knob = grab.pixelAt(onBar(x));
            return qRed(knob) > 200 && qGreen(knob) > 200 && qBlue(knob) > 200;
        }, std::chrono::seconds(30));
    }
    // The time a point of the bar seeks to: the track is the whole width, the movie's end
    // 80 before its right end.
    double timeAt(double x) const { return timelineTime(x, model->duration(), kWidth); }
};

TEST_F(ProgressBar, APressSeeksTheModelAndTheKnobFollows) {
    input.click(onBar(280));
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - timeAt(280)) < 0.06; }));
    EXPECT_NEAR(progress->currentTime(), timeAt(280), 0.06);
    EXPECT_TRUE(knobAt(280));
    // Every point of the pad seeks to the end.
    input.click(onBar(620));
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - model->duration()) < 1e-6; }));
}

TEST_F(ProgressBar, ADragSeeksOnlyOverTheTrackAndTheReleaseAppliesItsPosition) {
    progress->setTimelineLeftInset(60);
    const auto near = [&](double time) { return std::abs(model->playheadPosition() - time) < 0.06; };
    // Leaving the track keeps the last time over it.
    const double left = timelineTime(300 - 60, model->duration(), kWidth - 60);
    input.drag(onBar(300), onBar(20));
    EXPECT_TRUE(waitUntil([&] { return !progress->isDragging() && near(left); }))
        << model->playheadPosition() << " bar " << progress->currentTime();
    const double released = timelineTime(400 - 60, model->duration(), kWidth - 60);
    input.drag(onBar(100), onBar(400));
    EXPECT_TRUE(waitUntil([&] { return !progress->isDragging() && near(released); }));
    // A press in the left inset does nothing; the click after it shows it was handled.
    input.click(onBar(30));
    input.click(onBar(200));
    ASSERT_TRUE(waitUntil([&] { return !near(released); }));
    EXPECT_NEAR(model->playheadPosition(), timelineTime(200 - 60, model->duration(), kWidth - 60), 0.06);
}

TEST_F(ProgressBar, FollowsTheTimelinesZoomAndScroll) {
    progress->setTimelineContentWidth(1200);
    progress->setTimelineScrollX(100);
    progress->update();
    const double x = timelineX(20, model->duration(), 1200) - 100;
    EXPECT_DOUBLE_EQ(progress->xForTime(20, progress->barRect(false)), x);
    input.click(onBar(x));
    ASSERT_TRUE(waitUntil([&] { return std::abs(model->playheadPosition() - 20) < 0.1; }));
    EXPECT_TRUE(knobAt(x));
}

TEST_F(ProgressBar, PlayerBoundBarsSeekThePlayerAndIgnoreMoviesTooShort) {
    media::MediaPlayer::Options options;
    options.clock = &clock;
    options.timers = &clock;
    options.sound = media::MediaPlayer::SoundOutput::none;
    media::MediaPlayer player(moviePath(), options);
    progress->hide();
    auto* tiny = new VideoChapterProgressBar(&player, 0.04, window.get());
    tiny->setGeometry(0, kHeight, kWidth, 44);
    tiny->show();
    // Only the grey track: nothing of the accent anywhere along it.
    const QPointF middle = tiny->mapToGlobal(QPointF(320, tiny->barRect(false).center().y()));
    ASSERT_TRUE(waitUntil([&] { return qAlpha(grab.pixelAt(middle)) && qBlue(grab.pixelAt(middle)) < 80; }));
    input.click(middle);
    spin();
    EXPECT_EQ(tiny->currentTime(), 0);
    EXPECT_EQ(player.currentTime(), 0);
    delete tiny;

    auto* bound = new VideoChapterProgressBar(&player, -1, window.get());
    EXPECT_EQ(bound->duration(), 0);
    delete bound;
    bound = new VideoChapterProgressBar(&player, 60, window.get());
    bound->setGeometry(0, kHeight, kWidth, 44);
    bound->show();
    ASSERT_TRUE(waitUntil([&] { return bound->isVisible(); }));
    input.click(bound->mapToGlobal(QPointF(280, bound->barRect(false).center().y())));
    ASSERT_TRUE(waitUntil([&] { return std::abs(player.currentTime() - 30) < 0.06; }));
    EXPECT_EQ(model->playheadPosition(), 0);
    delete bound;
}

} // namespace
} // namespace vesk::test
