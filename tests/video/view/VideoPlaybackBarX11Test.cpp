// The playback bar on screen: following and driving the editor model, and watching and
// driving a plain player.
#include "VideoViewWindow.h"

#include "media/player/MediaPlayer.h"
#include "PatternMovie.h"
#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoChapterProgressBar.h"
#include "video/view/VideoPlaybackBarView.h"

#include <QLabel>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace vesk::test {
namespace {

class PlaybackBar : public VideoModelTest {
protected:
    void TearDown() override {
        window.reset();
        player.reset();
        model.reset();
    }
    void show(QWidget* bar) {
        window = std::unique_ptr<QWidget>(bar);
        bar->setGeometry(80, 80, 640, 44);
        bar->show();
        ASSERT_TRUE(waitUntil([&] { return bar->windowHandle() && bar->windowHandle()->isExposed(); }));
        bar->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return bar->isActiveWindow(); }));
    }
    void click(VideoPlaybackBarView& bar) {
        input.click(bar.playButton()->mapToGlobal(QPointF(bar.playButton()->rect().center())));
        input.sync();
    }
    // A plain player of the 60 s movie on the test's clock, and a bar over it built
    // before its duration is known.
    VideoPlaybackBarView& playerBar() {
        media::MediaPlayer::Options options;
        options.clock = &clock;
        options.timers = &clock;
        options.sound = media::MediaPlayer::SoundOutput::none;
        player = std::make_unique<media::MediaPlayer>(moviePath(), options);
        waitUntil([&] { return !player->currentFrame().isNull(); });
        auto* bar = new VideoPlaybackBarView(*player, 0);
        show(bar);
        return *bar;
    }
    void tick(double seconds) {
        clock.advance(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<VideoEditorVM> model;
    std::unique_ptr<media::MediaPlayer> player;
    std::unique_ptr<QWidget> window;
    XTestInput input;
};

TEST_F(PlaybackBar, ModelModeFollowsAndDrivesTheModel) {
    model = makeModel(Setup().withDuration(83));
    auto* bar = new VideoPlaybackBarView(*model);
    show(bar);
    model->setPlayheadPosition(5.4);
    EXPECT_EQ(bar->currentLabel()->text(), QStringLiteral("0:05/1:23"));
    EXPECT_EQ(bar->currentLabel()->toolTip(), QStringLiteral("0:05 / 1:23"));
    EXPECT_EQ(bar->buttonSymbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(bar->playButton()->toolTip(), QStringLiteral("Play"));

    click(*bar);
    ASSERT_TRUE(waitUntil([&] { return model->isPlaybackPlaying() && bar->buttonSymbol() == QStringLiteral("pause.fill"); }));
    EXPECT_EQ(bar->playButton()->accessibleName(), QStringLiteral("Pause"));
    // A click while playing pauses without starting anew.
    click(*bar);
    ASSERT_TRUE(waitUntil([&] { return !model->isPlaybackPlaying() && bar->buttonSymbol() == QStringLiteral("play.fill"); }));
    EXPECT_EQ(model->player().rate(), 0.0f);
    model->setIsPlaybackAtEnd(true);
    ASSERT_TRUE(waitUntil([&] { return bar->buttonSymbol() == QStringLiteral("arrow.counterclockwise"); }));
    EXPECT_EQ(bar->playButton()->toolTip(), QStringLiteral("Replay"));
    // A time past the end shows the end.
    model->setPlayheadPosition(100);
    EXPECT_EQ(bar->currentLabel()->text(), QStringLiteral("1:23/1:23"));
}

// The time text is whole on screen whatever the movie's length: no glyph reaches either
// edge of its room (a text wider than the room is cut at both ends there).
TEST_F(PlaybackBar, TheTimeTextIsNeverCutAtItsEdges) {
    const struct {
        double duration, playhead;
        const char* text;
    } cases[] = {
        {83, 5.4, "0:05/1:23"},
        {1195, 554, "9:14/19:55"},
        {1195, 1194, "19:54/19:55"},
        // From an hour on the time alone; both are in the tool tip.
        {4795, 4154, "1:09:14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        model = makeModel(Setup().withDuration(c.duration));
        auto* bar = new VideoPlaybackBarView(*model);
        show(bar);
        model->setPlayheadPosition(c.playhead);
        EXPECT_EQ(bar->currentLabel()->text(), QString::fromLatin1(c.text));
        QLabel* label = bar->currentLabel();
        ASSERT_TRUE(waitUntil([&] {
            const QImage grabbed = ScreenGrab().grabWidget(*label).convertToFormat(QImage::Format_RGB32);
            if (grabbed.isNull())
                return false;
            const QColor background(grabbed.pixel(0, 0));
            double inkAtEdges = 1;
            bool inkInside = false;
            for (int y = 0; y < grabbed.height(); ++y) {
                for (const int x : {0, grabbed.width() - 1})
                    inkAtEdges = std::max(inkAtEdges, contrastRatio(QColor(grabbed.pixel(x, y)), background));
                for (int x = 1; x + 1 < grabbed.width(); ++x)
                    inkInside = inkInside || contrastRatio(QColor(grabbed.pixel(x, y)), background) > 3;
            }
            return inkInside && inkAtEdges < 1.5;
        })) << "the text is cut at the label's edges";
        window.reset();
        model.reset();
    }
}

TEST_F(PlaybackBar, PlayerModeLearnsTheDurationPlaysToTheEndAndReplays) {
    VideoPlaybackBarView& bar = playerBar();
    EXPECT_EQ(bar.currentLabel()->text(), QStringLiteral("0:00/0:00"));
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
        bar.updateDuration(bad);
    EXPECT_EQ(bar.duration(), 0);

    click(bar);
    ASSERT_TRUE(waitUntil([&] { return player->rate() == 1.0f; }));
    tick(0.06);
    ASSERT_TRUE(waitUntil([&] { return bar.currentLabel()->text().endsWith(QStringLiteral("/1:00")); }));
    EXPECT_EQ(bar.buttonSymbol(), QStringLiteral("pause.fill"));

    // To the end: Replay, the total on both sides.
    for (int i = 0; i < 70 && player->rate() != 0; ++i)
        tick(1.0);
    ASSERT_TRUE(waitUntil([&] { return bar.buttonSymbol() == QStringLiteral("arrow.counterclockwise"); }));
    EXPECT_EQ(bar.currentLabel()->text(), QStringLiteral("1:00/1:00"));
    EXPECT_EQ(bar.playButton()->toolTip(), QStringLiteral("Replay"));
    // One click seeks to 0 and plays.
    click(bar);
    ASSERT_TRUE(waitUntil([&] { return player->rate() == 1.0f && bar.currentLabel()->text() == QStringLiteral("0:00/1:00"); }));
    EXPECT_EQ(bar.buttonSymbol(), QStringLiteral("pause.fill"));
    EXPECT_LT(player->currentTime(), 1.0);
}

TEST_F(PlaybackBar, ARateChangeClearsTheEndAndTicksNeverOverrideADrag) {
    VideoPlaybackBarView& bar = playerBar();
    player->play();
    for (int i = 0; i < 70 && player->rate() != 0; ++i)
        tick(1.0);
    ASSERT_TRUE(waitUntil([&] { return bar.isAtEnd(); }));
    player->seekExact(10);
    player->setRate(1.0f);
    ASSERT_TRUE(waitUntil([&] { return bar.buttonSymbol() == QStringLiteral("pause.fill"); }));
    EXPECT_FALSE(bar.isAtEnd());

    // Held on the progress bar: the label moves with the player, the bar's time does not.
    VideoChapterProgressBar* progress = bar.progressBar();
    const QRectF track = progress->barRect(false);
    input.moveTo(progress->mapToGlobal(QPointF(track.left() + track.width() * 0.25, track.center().y())));
    input.press();
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return progress->isDragging(); }));
    const double held = progress->currentTime();
    const QString label = bar.currentLabel()->text();
    player->play();
    // The press sought; time moves once the frame there is shown.
    ASSERT_TRUE(waitUntil([&] {
        tick(0.5);
        return bar.currentLabel()->text() != label;
    }));
    EXPECT_DOUBLE_EQ(progress->currentTime(), held);
    input.release();
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return !progress->isDragging(); }));
}

TEST_F(PlaybackBar, APlainPlayersViewPaintsTheFrameFittedOnBlack) {
    media::MediaPlayer::Options options;
    options.clock = &clock;
    options.timers = &clock;
    options.sound = media::MediaPlayer::SoundOutput::none;
    player = std::make_unique<media::MediaPlayer>(moviePath(), options);
    auto* view = new VeskPlayerView(player.get(), VeskPlayerView::Painting::frame);
    window = std::unique_ptr<QWidget>(view);
    view->setWindowFlag(Qt::FramelessWindowHint);
    view->setGeometry(80, 80, 320, 320);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));
    player->seekExact(2.0);
    ScreenGrab grab;
    // The 16:9 picture is 180 high in the middle, black above and below it. The 64-pixel
    // movie's ten number blocks are 6 pixels wide, 30 on screen: read over their 300.
    const auto picture = [&] { return grab.grabLogical(QRectF(view->mapToGlobal(QPointF(0, 70)), QSizeF(300, 180))); };
    ASSERT_TRUE(waitUntil([&] { return patternFrameIndex(picture()) == 60; }));
    EXPECT_TRUE(near(grab.pixelAt(view->mapToGlobal(QPointF(160, 30))), Qt::black, 2));
    EXPECT_TRUE(near(grab.pixelAt(view->mapToGlobal(QPointF(160, 290))), Qt::black, 2));
    // It asks for frames of its own size (never larger than the movie).
    view->resize(32, 32);
    player->seekExact(3.0);
    ASSERT_TRUE(waitUntil([&] { return player->currentFrame().width() == 32; })) << player->currentFrame().width();
}

} // namespace
} // namespace vesk::test
