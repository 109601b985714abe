// The chapter overlay over the picture and the progress bar under it, on screen.
#include "VideoViewWindow.h"

#include "foundation/Defaults.h"
#include "media/player/MediaPlayer.h"
#include "support/WaitUntil.h"
#include "video/view/TimelineGeometry.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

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

// The overlay keeps the bar as at the start and as at the end of playback and paints only
// the columns around the playhead afresh. After every step of playback and every edit it
// must show, pixel for pixel, what the painter draws of the whole bar from the same input.
// The pill is always drawn whole (see paintBar).
class KeptChapterBar : public ChapterViews {
protected:
    void SetUp() override {
        ChapterViews::SetUp();
        // Narrow chapters, so that the playhead's columns cut through titles and
        // separators, and one skipped.
        const double d = model->duration();
        std::vector<ChapterSegment> list(24);
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].startSec = d * static_cast<double>(i) / 24;
            list[i].endSec = d * static_cast<double>(i + 1) / 24;
            list[i].title = QStringLiteral("Chapter %1").arg(i + 1);
        }
        list[5].isSkipped = true;
        model->setChapterSegments(list);
    }
    static QImage layer(const std::function<void(QPainter&)>& draw) {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(painter);
        return image;
    }
    static QImage whole(const QRectF& picture, const ChapterBarInput& input) {
        return layer([&](QPainter& p) { ChapterBarPainter::paint(p, picture, input); });
    }
    // What the overlay paints now against the whole bar from the model as it is, inside
    // the overlay (an antialiased end of the pill reaches past a narrowed overlay's edge,
    // where no widget paints).
    bool showsWholeBar() {
        const QImage shown =
            layer([&](QPainter& p) { chapters->render(&p, QPoint(), QRegion(), QWidget::RenderFlags()); });
        const QImage bar = layer([&](QPainter& p) {
            p.setClipRect(chapters->rect());
            ChapterBarPainter::paint(p, chapters->videoRect(), chapters->barInput());
        });
        return shown == bar;
    }
    void choose(VideoChapterDisplayStyle style) {
        VideoChapterDisplayStyles::setCurrent(style);
        ASSERT_TRUE(waitUntil([&] { return chapters->displayStyle() == style; }));
    }
};

TEST_F(KeptChapterBar, EveryStyleAtEveryProgressIsTheWholeBar) {
    for (const VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
        // The ends, a chapter start, a meter cell's edge (0.5), and steps between.
        std::vector<double> steps{0, 1, 0.25, 0.5, 1e-4, 0.9999};
        for (double p = 0.013; p < 1; p += 0.037)
            steps.push_back(p);
        for (const double p : steps) {
            ChapterBarInput input = chapters->barInput();
            input.style = style;
            input.progress = p;
            const QImage kept =
                layer([&](QPainter& painter) { chapters->paintBar(painter, chapters->videoRect(), input); });
            EXPECT_EQ(kept, whole(chapters->videoRect(), input))
                << VideoChapterDisplayStyles::toRaw(style).toStdString() << " at " << p;
        }
    }
}

TEST_F(KeptChapterBar, PlaybackAndEveryEditShowTheWholeBar) {
    const double d = model->duration();
    for (const VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
        choose(style);
        SCOPED_TRACE(VideoChapterDisplayStyles::toRaw(style).toStdString());
        // Playing on, into the next chapter, into the skipped one, to the end.
        for (const double t : {0.0, 0.4, 2.4, 2.6, 13.1, 30.0, d - 0.01, d}) {
            model->setPlayheadPosition(t);
            EXPECT_TRUE(showsWholeBar()) << "at " << t;
        }
        model->setPlayheadPosition(d * 0.4);
        ASSERT_TRUE(showsWholeBar());
        // A title and a colour changed at the playhead, and a chapter away from it.
        std::vector<ChapterSegment> list = model->chapterSegments();
        list[9].title = QStringLiteral("Renamed at the playhead");
        list[9].colorRGBA = CodableColor{1, 0, 0, 1};
        list[20].title = QStringLiteral("Far away");
        model->setChapterSegments(list);
        EXPECT_TRUE(showsWholeBar()) << "after the edit";
        // A chapter chosen on the timeline becomes the current one.
        model->setSelectedRegionId(RegionRef{RegionKind::chapter, list[2].id});
        EXPECT_TRUE(showsWholeBar()) << "with a chapter selected";
        model->setSelectedRegionId(std::nullopt);
        // The movie's size known: the picture narrows inside the overlay.
        model->setSourceVideoSize(QSizeF(1000, 1000));
        EXPECT_TRUE(showsWholeBar()) << "in a square picture";
        model->setSourceVideoSize(QSizeF(kWidth, kHeight));
        chapters->resize(kWidth - 7, kHeight);
        EXPECT_TRUE(showsWholeBar()) << "narrower";
        chapters->resize(kWidth, kHeight);
        // The chapter list emptied and filled again.
        model->setChapterSegments({});
        EXPECT_TRUE(showsWholeBar()) << "without chapters";
        model->setChapterSegments(list);
        EXPECT_TRUE(showsWholeBar()) << "with chapters again";
    }
}

// Ten thousand chapters, reversed ones and ones outside the movie, from a damaged project:
// the overlay shows in every style the bar its painter draws from the model, and the list
// stays as it was.
TEST_F(KeptChapterBar, DamagedChapterListsShowTheWholeBarAndStayAsTheyWere) {
    const double d = model->duration();
    std::vector<ChapterSegment> list(10'000);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].startSec = d * static_cast<double>(i) / 10'000;
        list[i].endSec = d * static_cast<double>(i + 1) / 10'000;
    }
    list[17].startSec = d * 0.8; // ends long before it starts
    list[42].startSec = -d;
    list[42].endSec = -1;
    list[43].startSec = d + 5;
    list[43].endSec = 2 * d;
    list[44].endSec = 1e300;
    model->setChapterSegments(list);
    model->setPlayheadPosition(d * 0.37);
    for (const VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
        choose(style);
        EXPECT_TRUE(showsWholeBar()) << VideoChapterDisplayStyles::toRaw(style).toStdString();
    }
    EXPECT_TRUE(model->chapterSegments() == list);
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
