// The main window's video page as users meet it: a recording opened from the library in
// the video editor filling the middle, refitted with the window, the keys reaching it at
// once, "veskShowVideoPlayer" with a movie from outside, and a first walk through it.
#include "MainWindowVideoFixture.h"

#include "PatternMovie.h"
#include "app/menu/ApplicationMenus.h"
#include "foundation/Cfg.h"
#include "editor/EditorNotifications.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/ResponderChain.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/VideoPageFactory.h"
#include "foundation/NotificationHub.h"
#include "media/IPlayer.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoEditorToolbar.h"
#include "video/view/VideoEditorView.h"
#include "video/view/VideoPreviewContainerView.h"
#include "video/view/VideoViewPageFactory.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/TimelineEditorView.h"
#include "video/view/timeline/VideoChapterRenameSheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class MainWindowVideo : public test::MainWindowVideoFixture {};

TEST_F(MainWindowVideo, ARecordingFillsTheMiddleTakesTheKeysAndFollowsTheWindowsSize) {
    openRecording();
    VideoEditorView* page = editor();
    // The editor fills the container, beside the inspector pane, with the keyboard.
    EXPECT_EQ(container().content(), CanvasContainerView::Content::videoEditor);
    EXPECT_EQ(page->size(), container().size());
    ASSERT_NE(window->sidebarContainer(), nullptr);
    EXPECT_TRUE(window->sidebarContainer()->isVisible());
    EXPECT_EQ(container().geometry().right() + 1, window->sidebarContainer()->geometry().left());
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page; }));

    // On screen: the movie's first frame in the preview, the timeline's rows under it.
    std::optional<int> frame;
    ASSERT_TRUE(waitUntil([&] { return (frame = shownFrame()).has_value(); })) << "no frame on screen";
    EXPECT_EQ(*frame, 0);
    const QImage timeline = grab.grabWidget(*page->timelineView());
    ASSERT_FALSE(timeline.isNull());
    int distinct = 0;
    for (int y = 0; y < timeline.height(); y += 8)
        if (timeline.pixel(timeline.width() / 2, y) != timeline.pixel(timeline.width() / 2, 0))
            ++distinct;
    EXPECT_GT(distinct, 3) << "the timeline shows no rows";
    grab.grabWidget(*window->window()).save(QDir::temp().filePath(QStringLiteral("vesk-main-window-video.png")));

    // Space plays at once: the frame on screen moves on.
    key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return video()->isPlaybackPlaying(); }));
    ASSERT_TRUE(playPast(0.8));
    ASSERT_TRUE(waitUntil([&] {
        const auto now = shownFrame();
        return now && *now >= 20;
    })) << "the preview did not advance";
    key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return !video()->isPlaybackPlaying(); }));

    // A larger window: the same editor fills the new middle, the picture centred in it.
    window->window()->resize(1500, 960);
    ASSERT_TRUE(waitUntil([&] { return container().width() == 1500 - 280; }));
    waitForPreview();
    EXPECT_EQ(editor(), page);
    EXPECT_EQ(page->size(), container().size());
    const QRect host = page->previewHostView()->rect();
    const QRect picture(page->playerView()->mapTo(page->previewHostView(), QPoint(0, 0)), page->playerView()->size());
    EXPECT_LE(std::abs(picture.left() - (host.width() - picture.right() - 1)), 1);
    EXPECT_LE(std::abs(picture.top() - (host.height() - picture.bottom() - 1)), 1);
    EXPECT_TRUE(waitUntil([&] { return shownFrame().has_value(); })) << "the frame is not whole after the resize";
}

TEST_F(MainWindowVideo, ShowVideoPlayerPlaysOnlyALocalMovie) {
    startWindow({imageEntryFor(0, QStringLiteral("a.png")), imageEntryFor(1, QStringLiteral("b.png"))});
    showWindow();
    ASSERT_EQ(container().content(), CanvasContainerView::Content::canvas);
    const QString movie = path(QStringLiteral("outside.mp4"));
    test::PatternMovieSettings clip;
    clip.seconds = 8;
    clip.size = QSize(320, 240);
    clip.keyFrameInterval = 30;
    ASSERT_EQ(test::writePatternMovie(movie, clip), std::nullopt);
    const QString fifo = path(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Nothing changes for what is not a local, existing, regular movie file.
    const QList<QVariant> refused{QVariant(),
                                  QVariant(5),
                                  QVariant(QStringLiteral("outside.mp4")),
                                  QVariant(QUrl(QStringLiteral("http://example.com/outside.mp4"))),
                                  QVariant(fifo),
                                  QVariant(folder()),
                                  QVariant(path(QStringLiteral("missing.mp4")))};
    for (const QVariant& object : refused) {
        SCOPED_TRACE(object.toString().toStdString());
        NotificationHub::shared().post(QString::fromLatin1(Notifications::kShowVideoPlayer), object);
        QCoreApplication::processEvents();
        EXPECT_EQ(container().content(), CanvasContainerView::Content::canvas);
        EXPECT_NE(container().canvas(), nullptr);
    }

    // A movie as a file URL: the player, its bar and toolbar take the middle and it plays.
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kShowVideoPlayer), QUrl::fromLocalFile(movie));
    ASSERT_EQ(container().content(), CanvasContainerView::Content::player);
    EXPECT_EQ(container().currentVideoURL(), movie);
    EXPECT_EQ(container().canvas(), nullptr);
    ASSERT_NE(container().moviePlayer(), nullptr);
    EXPECT_GT(container().moviePlayer()->rate(), 0.0f);
    settleWindow();
    EXPECT_EQ(container().videoPage()->size(), container().size());
    // A resize refits the player's page.
    window->window()->resize(1400, 900);
    ASSERT_TRUE(waitUntil([&] { return container().width() == 1400 - 280; }));
    ASSERT_TRUE(waitUntil([&] { return container().videoPage()->size() == container().size(); }));
    // The movie's frames on screen, in the picture fitted into the player's view.
    ASSERT_TRUE(waitUntil([&] {
        settleWindow();
        QWidget* view = container().playerView();
        const QSize picture = QSize(320, 240).scaled(view->size(), Qt::KeepAspectRatio);
        const QPointF topLeft((view->width() - picture.width()) / 2.0, (view->height() - picture.height()) / 2.0);
        return test::patternFrameIndex(grab.grabLogical(QRectF(view->mapToGlobal(topLeft), QSizeF(picture)))).has_value();
    })) << "no frame of the movie on screen";
    grab.grabWidget(*window->window()).save(QDir::temp().filePath(QStringLiteral("vesk-main-window-player.png")));

    // As a plain path too; choosing another image in the strip stops and removes the player.
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kShowVideoPlayer), movie);
    QPointer<media::IPlayer> player = container().moviePlayer();
    ASSERT_TRUE(player);
    ThumbnailStripView* strip = window->thumbnailStrip();
    input.click(strip->viewport()->mapToGlobal(QPointF(strip->itemRect(1).center())));
    ASSERT_TRUE(waitUntil([&] { return container().content() == CanvasContainerView::Content::canvas; }));
    ASSERT_EQ(container().content(), CanvasContainerView::Content::canvas);
    if (player) {
        EXPECT_EQ(player->rate(), 0.0f);
    }
    EXPECT_TRUE(gone(player));
}

TEST_F(MainWindowVideo, SwitchesInOneTurnLeaveOnlyTheEditorAndNothingPlaying) {
    openRecording();
    const std::vector<HistoryEntry> entries = store->entries();

    // The editor still has a layout pass queued when the switch to the image releases its
    // model: the page, deleted a turn later, must not read a released model meanwhile.
    QPointer<QWidget> page = container().videoEditorView();
    editor()->schedulePreviewLayout();
    vm->openEntry(entries[1], true);
    ASSERT_EQ(vm->mode(), MainWindowMode::image);
    EXPECT_TRUE(gone(page));
    vm->openEntry(entries[0], true);
    waitForVideoLoad();
    ASSERT_NE(editor(), nullptr);

    NotificationHub::shared().post(QString::fromLatin1(Notifications::kShowVideoPlayer), path(QStringLiteral("rec.mp4")));
    QPointer<media::IPlayer> player = container().moviePlayer();
    ASSERT_TRUE(player);

    // The image, then the recording (loading first), before the event loop turns.
    vm->openEntry(entries[1], true);
    vm->openEntry(entries[0], true);
    EXPECT_EQ(container().content(), CanvasContainerView::Content::loadingVideo);
    EXPECT_EQ(container().playerView(), nullptr);
    waitForVideoLoad();
    ASSERT_EQ(container().content(), CanvasContainerView::Content::videoEditor);
    EXPECT_TRUE(gone(player));
    EXPECT_FALSE(video()->isPlaybackPlaying());
    EXPECT_EQ(video()->player().rate(), 0.0f);
}

// A first walk as a new user, with keys and the mouse only: play, trim, split, name a
// chapter, draw, go to an image and come back to the edits, and undo.
TEST_F(MainWindowVideo, ANewUsersWalkThroughARecording) {
    std::optional<ApplicationMenus> menus;
    openRecording([&] { menus.emplace(*vm, *window, Cfg::shared(), beeper, [] {}); });

    // Space plays: the frame number on screen moves on; Space again pauses.
    std::optional<int> first;
    ASSERT_TRUE(waitUntil([&] { return (first = shownFrame()).has_value(); })) << "no frame on screen";
    key(XK_space);
    ASSERT_TRUE(playPast(2.0));
    ASSERT_TRUE(waitUntil([&] {
        const auto now = shownFrame();
        return now && *now >= *first + 30;
    })) << "the preview did not advance from frame " << *first;
    key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return !video()->isPlaybackPlaying(); }));
    EXPECT_GT(video()->playheadPosition(), 1.5);

    // The toolbar's Add Trim: 5 s of the 6 s movie, moved back to end at its end; then
    // its left grip dragged half a second on.
    input.click(centreOf(*editor()->toolbar()->button(VideoEditorToolbar::Button::addTrim)));
    ASSERT_TRUE(waitUntil([&] { return video()->trimRegions().size() == 1; }));
    EXPECT_EQ(video()->trimRegions().front().startSec, 1);
    EXPECT_EQ(video()->trimRegions().front().endSec, 6);
    TimelineEditorView* timeline = editor()->timelineView();
    DragThroughView* trims = timeline->row(RowKind::trim)->spanContainer();
    ASSERT_TRUE(waitUntil([&] { return trims->spans().size() == 1; }));
    settleWindow();
    const QRectF grip = trims->spans().front()->frame();
    const double perSecond = grip.width() / 5;
    const std::size_t steps = video()->undoStack().size();
    input.drag(trims->mapToGlobal(QPointF(grip.left() + 3, grip.center().y())),
               trims->mapToGlobal(QPointF(grip.left() + 3 + 0.5 * perSecond, grip.center().y())));
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return video()->trimRegions().front().startSec > 1.2; }));
    EXPECT_EQ(video()->trimRegions().front().startSec, 1.5) << "on the quarter-second grid";
    EXPECT_EQ(video()->trimRegions().front().endSec, 6);
    EXPECT_EQ(video()->undoStack().size(), steps + 1);

    // Ctrl+B splits the chapter at the playhead.
    const std::size_t chapters = video()->chapterSegments().size();
    key(XK_b, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return video()->chapterSegments().size() == chapters + 1; }));

    // The first chapter renamed from the chapter row's menu.
    DragThroughView* chapterRow = timeline->row(RowKind::chapters)->spanContainer();
    ASSERT_TRUE(waitUntil([&] { return chapterRow->spans().size() == chapters + 1; }));
    settleWindow();
    const QPointF onFirst = chapterRow->mapToGlobal(chapterRow->spans().front()->frame().center());
    bool chosen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (chosen || !menu || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Rename Chapter...")) {
                chosen = true;
                poll.stop();
                input.click(menu->mapToGlobal(QPointF(menu->actionGeometry(action).center())));
            }
    });
    poll.start();
    input.click(onFirst, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return chosen && !QApplication::activePopupWidget(); }));
    VideoChapterRenameSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = VideoChapterRenameSheet::current();
        return sheet && sheet->windowHandle() && sheet->windowHandle()->isExposed() && sheet->isActiveWindow() &&
               sheet->titleField()->hasFocus();
    }));
    input.type(QStringLiteral("Intro"));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return video()->chapterSegments().front().title == QStringLiteral("Intro"); }));
    ASSERT_TRUE(waitUntil([&] { return VideoChapterRenameSheet::current() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor(); })) << "the keys come back to the editor";

    // The arrow tool by its letter, and an arrow drawn on the movie.
    const std::optional<QString> letter = Cfg::shared().shortcut(ToolKind::arrow);
    ASSERT_TRUE(letter && letter->size() == 1);
    key(letter->toLower().at(0).unicode());
    ASSERT_EQ(video()->currentTool(), ToolKind::arrow);
    const QWidget* movie = editor()->playerView();
    input.drag(movie->mapToGlobal(QPointF(movie->width() * 0.7, movie->height() * 0.3)),
               movie->mapToGlobal(QPointF(movie->width() * 0.4, movie->height() * 0.6)));
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return video()->annotationRegions().size() == 1; }));
    settleWindow();
    grab.grabWidget(*window->window()).save(QDir::temp().filePath(QStringLiteral("vesk-main-window-walk.png")));

    // To the image in the strip, and back to the recording: its edits are still there.
    ThumbnailStripView* strip = window->thumbnailStrip();
    input.click(strip->viewport()->mapToGlobal(QPointF(strip->itemRect(1).center())));
    ASSERT_TRUE(waitUntil([&] { return vm->mode() == MainWindowMode::image; }));
    EXPECT_EQ(container().content(), CanvasContainerView::Content::canvas);
    input.click(strip->viewport()->mapToGlobal(QPointF(strip->itemRect(0).center())));
    waitForVideoLoad();
    ASSERT_TRUE(waitUntil([&] { return vm->mode() == MainWindowMode::video && editor(); }));
    EXPECT_EQ(video()->annotationRegions().size(), 1u);
    EXPECT_EQ(video()->chapterSegments().size(), chapters + 1);
    EXPECT_EQ(video()->chapterSegments().front().title, QStringLiteral("Intro"));
    ASSERT_EQ(video()->trimRegions().size(), 1u);
    EXPECT_EQ(video()->trimRegions().front().startSec, 1.5);
    waitForPreview();
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor(); }));

    // Undo works on what is shown: a second arrow, then Ctrl+Z takes it away.
    key(letter->toLower().at(0).unicode());
    movie = editor()->playerView();
    input.drag(movie->mapToGlobal(QPointF(movie->width() * 0.2, movie->height() * 0.2)),
               movie->mapToGlobal(QPointF(movie->width() * 0.5, movie->height() * 0.4)));
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return video()->annotationRegions().size() == 2; }));
    key(XK_z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return video()->annotationRegions().size() == 1; }));
    grab.grabWidget(*window->window()).save(QDir::temp().filePath(QStringLiteral("vesk-main-window-walk-undone.png")));
}

} // namespace
} // namespace vesk
