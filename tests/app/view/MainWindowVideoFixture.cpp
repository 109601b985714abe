/*
 * Drives the main window's video editor through real X input and reads the result back from the
 * screen. SetUp brings up the private bus, then the file manager on it, then the page factory, and
 * openRecording depends on all three before it loads a clip and shows the window. The input
 * helpers end by settling the window, so a test can look at the state straight after them. Waiting
 * is done by polling conditions, while playback moves only as far as the test's clock is advanced.
 */
#include "MainWindowVideoFixture.h"

#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/VideoPageFactory.h"
#include "inspector/view/VideoPanelActionBindings.h"
#include "support/WaitUntil.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoEditorView.h"
#include "video/view/VideoPreviewContainerView.h"
#include "video/view/VideoViewPageFactory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <X11/keysym.h>

namespace vesk::test {

using namespace std::chrono_literals;

void MainWindowVideoFixture::SetUp() {
    MainWindowViewFixture::SetUp();
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    fileManager = std::make_unique<FakeFileManager>(bus.connect(QStringLiteral("file-manager")));
    ASSERT_TRUE(fileManager->registered());
    // The pages get the editor's commands as the application gives them, their files
    // shown in the test's file manager.
    installVideoPageFactory(std::make_shared<VideoViewPageFactory>(
        editorPageActions([this]() -> const EditorMode& { return vm->editorMode(); }, bus.connect(QStringLiteral("app")))));
}

void MainWindowVideoFixture::TearDown() {
    // The port holds the raw pointer from vm.get(), so it is cleared before the base fixture tears
    // down. The page factory, whose callback also reads vm through this fixture, is dropped
    // afterwards.
    setMainWindowPort(nullptr);
    MainWindowViewFixture::TearDown();
    installVideoPageFactory(nullptr);
    fileManager.reset();
}

CanvasContainerView& MainWindowVideoFixture::container() { return *window->canvasContainer(); }

VideoEditorView* MainWindowVideoFixture::editor() {
    return qobject_cast<VideoEditorView*>(container().videoEditorView());
}

void MainWindowVideoFixture::openRecording(const std::function<void()>& beforeShow,
                                           std::optional<PatternMovieSettings> clip) {
    if (!clip) {
        clip.emplace();
        clip->seconds = 6;
        clip->size = QSize(320, 240);
        clip->keyFrameInterval = 30;
    }
    const QString movie = path(QStringLiteral("rec.mp4"));
    ASSERT_EQ(writePatternMovie(movie, *clip), std::nullopt);
    startWindow({videoEntry(testId(0), movie), imageEntryFor(1, QStringLiteral("b.png"))});
    // The editor's Save As asks the main window's model, as in the application.
    setMainWindowPort(vm.get());
    waitForVideoLoad();
    ASSERT_EQ(vm->mode(), MainWindowMode::video);
    // Runs with the model already in video mode but the window still hidden, so a test can attach
    // things such as menus before the first show.
    if (beforeShow)
        beforeShow();
    showWindow();
    ASSERT_NE(editor(), nullptr);
    waitForPreview();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor(); }));
}

// A failed ASSERT returns only from this helper. The caller carries on unless it checks for the
// failure itself.
void MainWindowVideoFixture::waitForPreview() {
    ASSERT_TRUE(waitUntil([&] {
        VideoEditorView* e = editor();
        // The editor is looked up afresh on each poll because the page may be missing or replaced
        // while waiting; a null page just counts as not ready.
        const auto& layout = e ? e->previewLayoutResult() : std::nullopt;
        return layout && e->previewCanvasView()->geometry() == layout->canvas &&
               e->size() == container().pagesGeometry().size();
    }));
    settleWindow();
}

// Needs an open editor, since editor() is dereferenced unchecked. The result is empty when no
// pattern frame can be read from the grabbed area.
std::optional<int> MainWindowVideoFixture::shownFrame() {
    const QWidget* player = editor()->playerView();
    return patternFrameIndex(grab.grabLogical(QRectF(player->mapToGlobal(QPointF(0, 0)), QSizeF(player->size()))));
}

void MainWindowVideoFixture::key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
    struct Sentinel : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
                seen = true;
            // Returning false lets the watched events go on to their receivers.
            return false;
        }
    } sentinel;
    qApp->installEventFilter(&sentinel);
    input.key(keysym, modifiers);
    input.keyDown(XK_Shift_L);
    input.keyUp(XK_Shift_L);
    input.sync();
    EXPECT_TRUE(waitUntil([&] { return sentinel.seen; }, 20s));
    qApp->removeEventFilter(&sentinel);
    settleWindow();
}

bool MainWindowVideoFixture::playPast(double position) {
    const bool passed = waitUntil(
        [&] {
            // One step is a thirtieth of a second, rounded up: 24 steps give 0.800016 s, just past
            // 0.8.
            clock.advance(std::chrono::microseconds(33'334));
            QCoreApplication::processEvents();
            return video()->playheadPosition() > position;
        },
        60s);
    settleWindow();
    return passed;
}

bool MainWindowVideoFixture::chooseFromMenu(QPointF at, const QStringList& titles, Qt::MouseButton button) {
    // The menu runs a loop of its own: a timer picks the items from inside it, each one
    // once its menu is on screen.
    int next = 0;
    // Remembers the menu last clicked, so a poll that fires while it is still up doesn't look for
    // the next title in it. Each title must therefore be in a different menu from the one before.
    QPointer<QMenu> clickedIn;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (next >= titles.size() || !menu || menu == clickedIn || !menu->windowHandle() ||
            !menu->windowHandle()->isExposed())
            return;
        // A missing or disabled item leaves next unchanged, so the wait below times out and the
        // result is false.
        for (QAction* action : menu->actions())
            if (action->text() == titles[next] && action->isEnabled()) {
                ++next;
                clickedIn = menu;
                input.click(menu->mapToGlobal(QPointF(menu->actionGeometry(action).center())));
                return;
            }
    });
    // Must be running before the click, as the menu's own loop may start during it.
    poll.start();
    input.click(at, button);
    const bool chosen = waitUntil([&] { return next == titles.size() && !QApplication::activePopupWidget(); });
    poll.stop();
    settleWindow();
    return chosen;
}

bool goneAfterDeferredDeletes(const std::function<bool()>& isGone) {
    return waitUntil([&] {
        // Deferred deletes are sent explicitly on each poll, for all receivers, before isGone is
        // asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return isGone();
    });
}

} // namespace vesk::test
