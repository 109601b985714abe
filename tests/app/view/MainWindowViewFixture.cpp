/*
 * Puts a real main window controller over the base fixture's model and drives it through X input,
 * as a user would. startWindow() or an equivalent set-up in the test comes first, because the
 * show, close and id helpers all go through the controller. Showing and closing poll with a time
 * limit and throw when it runs out, which ends the test at that point.
 */
#include "MainWindowViewFixture.h"

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QWindow>

#include <X11/keysym.h>

#include <stdexcept>

namespace vesk::test {

using namespace std::chrono_literals;

void MainWindowViewFixture::SetUp() {
    MainWindowFixture::SetUp();
    // A frame saved by an earlier test would otherwise decide where this test's first window
    // appears.
    Cfg::shared().defaults().remove(QString::fromLatin1(MainWindow::kFrameKey));
}

void MainWindowViewFixture::TearDown() {
    // The controller was handed the cache, so it goes first, and both go before the base fixture's
    // teardown.
    window.reset();
    thumbnailCache.reset();
    MainWindowFixture::TearDown();
}

void MainWindowViewFixture::startWindow(std::vector<HistoryEntry> entries) {
    start(std::move(entries));
    thumbnailCache = std::make_unique<ThumbnailCache>(*store, *videos);
    window = std::make_unique<MainWindow>(*vm, services());
}

// Dereferences thumbnailCache, so the cache must exist before this is called.
MainWindowServices MainWindowViewFixture::services() {
    return MainWindowServices{Cfg::shared(), Cfg::shared().defaults(), *store, *thumbnailCache,
                              [this](const CaptureRequest& request) { captureRequests.push_back(request); }, *timers};
}

xcb_window_t MainWindowViewFixture::windowId() const {
    // Without a window, as after a close, this gives XCB_WINDOW_NONE.
    return window->window() ? static_cast<xcb_window_t>(window->window()->winId()) : xcb_window_t{XCB_WINDOW_NONE};
}

void MainWindowViewFixture::settleWindow() {
    // Handling one event can post others, hence several rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    x.sync();
    QCoreApplication::processEvents();
}

void MainWindowViewFixture::showWindow() {
    window->show();
    QWidget* w = window->window();
    // A busy machine can take long for the first map of a window.
    if (!waitUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed() && x.isViewable(windowId()); }, 30s))
        throw std::runtime_error("the main window was never shown");
    if (!waitUntil([&] { return QApplication::activeWindow() == w && x.activeWindow() == windowId(); }, 5s)) {
        // A window manager may drop an activation request; a click on the title bar is
        // never refused.
        const QRect frame = w->frameGeometry();
        XTestInput().click(QPointF(frame.center().x(), frame.top() + 4));
        if (!waitUntil([&] { return QApplication::activeWindow() == w; }))
            throw std::runtime_error("the main window never became active");
    }
    settleWindow();
}

void MainWindowViewFixture::closeWindow() {
    // The QPointer turns null once the widget is destroyed, so the wait below covers its deletion
    // too.
    QPointer<QWidget> w = window->window();
    XTestInput().key(XK_F4, Qt::AltModifier);
    if (!waitUntil([&] { return !window->exists() && !w; }, 10s))
        throw std::runtime_error("the main window did not close");
}

QPointF MainWindowViewFixture::centreOf(const QWidget& widget) {
    // Dividing by 2.0 keeps half pixels: a 25 x 10 widget gives (12.5, 5).
    return QPointF(widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)));
}

} // namespace vesk::test
