/*
 * Takes a scroll capture from request to result on the GUI thread. A request passes a permission
 * check and the selection overlay, or arrives with a rectangle already chosen; up to two
 * accessibility searches then settle the area and its scroll target before a session is built and
 * run. The panel and the key monitors only set flags on that session, and the continuation of its
 * run tears everything down and answers the caller. Callbacks that may arrive late compare the
 * session they were made for with the current one, so a replaced session cannot touch its
 * successor. m_starting and m_session together mark the service as occupied.
 */
#include "capture/scroll/ScrollCaptureSvc.h"

#include "capture/CaptureGeometry.h"
#include "capture/ScreenCaptureSvc.h"
#include "capture/scroll/view/ScrollControlPanel.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "platform/ScreenSource.h"
#include "platform/atspi/AccessibilityScanQueue.h"
#include "platform/atspi/AtspiClient.h"
#include "platform/dbus/DesktopNotifier.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <unistd.h>

namespace vesk {

namespace {

constexpr std::uint64_t kMaxWindowNumber = 0xFFFFFFFFu;

void log(const char* text, LogLevel level) { AppLogger::log(QString::fromUtf8(text), level); }

// Whether the accessibility bus is switched on; asked with a short limit, since the answer
// is awaited on the GUI thread before a capture starts.
bool accessibilityBusEnabled() {
    atspi::AtspiClient client(QDBusConnection::sessionBus());
    // The deadline bounds the wait at 400 ms, so an accessibility bus that does not answer cannot
    // hold up the GUI thread for longer than that.
    client.setDeadline(atspi::Deadline(std::chrono::milliseconds(400)));
    return client.isTrusted();
}

} // namespace

ScrollCaptureSvc& ScrollCaptureSvc::shared() {
    // Built on the first call. The constructor hooks into aboutToQuit only if the application
    // object already exists, so the first use has to come after it has been created.
    static ScrollCaptureSvc service;
    return service;
}

ScrollCaptureSvc::ScrollCaptureSvc(ScrollCaptureEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    if (!m_env.accessibilityTrusted)
        m_env.accessibilityTrusted = accessibilityBusEnabled;
    // The shared service outlives the application object: a capture still running at the
    // end lets go of its panel, monitors and session while there is one.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Deleting the panel here destroys it at once instead of on a later pass of the event
            // loop, and the QPointer turns null by itself. The destructor's own cleanup then finds
            // no panel and no session left.
            removeMonitors();
            delete m_sessionWindow.data();
            dropSession();
        });
}

ScrollCaptureSvc::~ScrollCaptureSvc() {
    removeMonitors();
    closePanel();
    dropSession();
}

void ScrollCaptureSvc::dropSession() {
    // A session going away answers its run with nothing at once, and the run's continuation
    // runs then: it must find the session already gone from here, and drop the answer.
    std::unique_ptr<ScrollSession> session = std::move(m_session);
    session.reset();
}

std::shared_ptr<ScreenSource> ScrollCaptureSvc::source() const { return m_env.source ? m_env.source : sessionScreenSource(); }

RegionSelectionWindow& ScrollCaptureSvc::selection() const {
    return m_env.selection ? *m_env.selection : RegionSelectionWindow::shared();
}

bool ScrollCaptureSvc::onX11() const {
    // Without a screen source the answer is no, which makes checkPermissions() refuse the capture.
    const std::shared_ptr<ScreenSource> screen = source();
    return screen && screen->backendName() == QLatin1String("x11");
}

// --- Start ---------------------------------------------------------------------------

void ScrollCaptureSvc::start(Completion completion) {
    // True during the accessibility searches as well, when no panel exists yet; raising the window
    // then does nothing, but the new request is still refused.
    if (hasSession()) {
        log("[ScrollCapture] Scroll capture session already active; ignoring the new request", LogLevel::warning);
        raiseSessionWindow();
        completion(std::nullopt);
        return;
    }
    // On false the completion has already been called with nothing, so calling it here too would
    // answer the request twice.
    if (!ensureScrollPermissions(completion))
        return;
    RegionSelectionWindow& overlay = selection();
    // While the user is still choosing an area hasSession() is false, so the overlay's own state
    // is what turns away a second request.
    if (overlay.isBusy()) {
        AppLogger::log(RegionSelectionWindow::busyLogLine(), LogLevel::warning);
        completion(std::nullopt);
        return;
    }
    const QPointer<ScrollCaptureSvc> self(this);
    // The overlay may be the shared one, so callbacks left by an earlier use are cleared before
    // this request sets its own.
    overlay.regionDrawnCallback = nullptr;
    overlay.sourcePickerRequestCallback = nullptr;
    overlay.completion = [self, completion](std::optional<RegionSelectionWindow::Result> result) {
        if (self)
            self->handleRegionSelection(result, completion);
    };
    overlay.presenting = true;
    overlay.keepAliveAfterSelection = false;
    overlay.enableCmdScroll = false;
    overlay.snapIntent = SnapIntent::scroll;
    overlay.lastRegionKind = LastRegionKind::scroll;
    // Queued, so the overlay opens only after start() has returned to its caller. The overlay is
    // also the context object: if it is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(&overlay, [&overlay] { overlay.present(true); }, Qt::QueuedConnection);
}

ScrollControlPanel* ScrollCaptureSvc::sessionWindow() const { return m_sessionWindow.data(); }

void ScrollCaptureSvc::raiseSessionWindow() {
    if (m_sessionWindow)
        m_sessionWindow->present();
}

// --- Permissions ---------------------------------------------------------------------

bool ScrollCaptureSvc::checkPermissions(const std::function<void()>& refuse) {
    // Without X11 neither exists: accessibility cannot place another program's elements on
    // the screen, and no client may send input to another's windows.
    const bool x11 = onX11();
    // Accessibility is a desktop setting the user turns on; there is nothing to ask for, and
    // turning it on behind the user's back would be wrong, so the check is made once.
    if (x11 && m_env.accessibilityTrusted())
        return true;
    std::shared_ptr<SyntheticScroll> scroller = x11 ? (m_env.session.scroller ? m_env.session.scroller : ScrollSession::platformScroller())
                                                    : nullptr;
    // Wheel events alone are enough to go on. On X11 with accessibility off and a permitted
    // scroller the capture runs in the reduced mode; with neither, or without X11 at all, where
    // scroller is null, it is refused.
    if (scroller && scroller->isPermitted()) {
        if (!m_env.session.scroller)
            m_env.session.scroller = scroller; // one XTEST connection for every session
        log("[ScrollCapture] Accessibility permission missing; falling back to window heuristics and wheel events",
            LogLevel::warning);
        return true;
    }
    log("[ScrollCapture] Accessibility and event synthesis permissions missing; automatic scrolling unavailable",
        LogLevel::warning);
    DesktopNotification notice;
    notice.summary = localized("Scrolling Capture");
    notice.body = x11 ? localized("Scrolling capture cannot send scroll events on this display.")
                      : localized("Scrolling capture needs an X11 session.");
    notify(notice);
    // Runs before this function returns, so a caller may pass a lambda that captures its arguments
    // by reference, as ensureScrollPermissions(completion) does.
    refuse();
    return false;
}

bool ScrollCaptureSvc::ensureScrollPermissions(const Completion& completion) {
    return checkPermissions([&completion] { completion(std::nullopt); });
}

bool ScrollCaptureSvc::ensureScrollPermissions() {
    // The coordinator sends the end of the capture and brings its window back itself.
    return checkPermissions([] {});
}

void ScrollCaptureSvc::notify(const DesktopNotification& notification) {
    // Made on the first notice and kept for later ones. The reply comes through a callback, and a
    // failure is only logged: it does not change the outcome of the permission check.
    if (!m_notifier)
        m_notifier = std::make_unique<DesktopNotifier>(m_env.bus);
    m_notifier->notify(notification, [](Result<uint> id) {
        if (!id)
            AppLogger::log(QStringLiteral("[ScrollCapture] Notification not shown: ") + id.error().description, LogLevel::warning);
    });
}

// --- Selection result ----------------------------------------------------------------

void ScrollCaptureSvc::handleRegionSelection(const std::optional<RegionSelectionWindow::Result>& result,
                                             const Completion& completion) {
    if (!result) {
        completion(std::nullopt);
        return;
    }
    switch (result->kind) {
    case RegionSelectionWindow::Result::Kind::region:
        startSession(result->displayId, result->rect, completion);
        return;
    case RegionSelectionWindow::Result::Kind::window:
        // The overlay hands back only a window id, and the area is looked up in a fresh window
        // list. A window closed since it was picked is no longer found, and the request ends with
        // nothing.
        if (const std::optional<QRectF> area = contentArea(result->windowId)) {
            startSession(result->displayId, *area, completion);
            return;
        }
        log("[ScrollCapture] Received .window result but could not resolve the content area", LogLevel::warning);
        completion(std::nullopt);
        return;
    case RegionSelectionWindow::Result::Kind::cmdScroll:
        log("[ScrollCapture] Unexpected .cmdScroll in internal startSession", LogLevel::warning);
        completion(std::nullopt);
        return;
    }
}

// --- Windows -------------------------------------------------------------------------

std::vector<ScrollCaptureGeometry::Window> ScrollCaptureSvc::logicalWindows() const {
    std::vector<ScrollCaptureGeometry::Window> out;
    const std::shared_ptr<ScreenSource> screen = source();
    if (!screen)
        return out;
    Result<std::vector<WindowInfo>> windows = screen->windows();
    Result<std::vector<DisplayInfo>> displays = screen->displays();
    // A failed query and an empty display list both give an empty result, since without a display
    // there is nothing to convert window frames with.
    if (!windows || !displays || displays->empty())
        return out;
    std::vector<ScreenSnapshot> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    const std::vector<DisplayScreen> paired = CaptureGeometry::pairDisplays(*displays, screens);
    for (const WindowInfo& w : *windows) {
        // Device pixels become points on the display that holds the window's middle.
        const std::size_t d = CaptureGeometry::displayIndexForWindow(w.frame, paired, 0);
        // The last field is true only for a window that is not hidden, is viewable and lies on the
        // current desktop. Other windows stay in the list, so contentArea() can still find them by
        // id, while windowHints() leaves them out.
        out.push_back({w.id, w.pid, w.appClass, w.type, paired[d].toLogical(w.frame),
                       !w.hidden && w.viewable && w.onCurrentDesktop});
    }
    return out;
}

std::optional<QRectF> ScrollCaptureSvc::contentArea(std::uint32_t windowId) const {
    for (const ScrollCaptureGeometry::Window& w : logicalWindows())
        if (w.id == windowId)
            return ScrollCaptureGeometry::contentArea(w);
    return std::nullopt;
}

std::optional<std::int64_t> ScrollCaptureSvc::ownerPidOfWindow(const QPointF& point) const {
    return ScrollCaptureGeometry::ownerPidOfWindow(point, logicalWindows(), ::getpid());
}

std::vector<atspi::AccessibleWindowHint> ScrollCaptureSvc::windowHints() const {
    std::vector<atspi::AccessibleWindowHint> hints;
    // A hint identifies its window by process, so windows without a known pid are skipped, and so
    // are our own, which must not be offered as scroll targets.
    for (const ScrollCaptureGeometry::Window& w : logicalWindows())
        if (w.pid && *w.pid != ::getpid() && w.onScreen)
            hints.push_back({*w.pid, QString(), w.frame, w.frame});
    return hints;
}

void ScrollCaptureSvc::locate(const QRectF& rect, std::function<void(std::optional<atspi::AccessibilityScrollTarget>)> done) {
    // Grows the area by the margin on all four sides, so an element slightly larger than the drawn
    // rectangle can still match. The centre, which is the point searched at, stays where it was.
    const QRectF within = rect.adjusted(-ScrollCaptureGeometry::kScrollTargetSearchMargin, -ScrollCaptureGeometry::kScrollTargetSearchMargin,
                                        ScrollCaptureGeometry::kScrollTargetSearchMargin, ScrollCaptureGeometry::kScrollTargetSearchMargin);
    if (m_env.locateScrollTarget) {
        m_env.locateScrollTarget(rect.center(), within, this, std::move(done));
        return;
    }
    atspi::AccessibilityScanQueue::shared().locateScrollTarget(rect.center(), std::nullopt, within, windowHints(), this,
                                                               std::move(done));
}

// --- Session start -------------------------------------------------------------------

void ScrollCaptureSvc::startSession(std::uint32_t displayId, const QRectF& rect, Completion completion) {
    // The accessibility searches run on their own thread; until they answer, this capture
    // counts as running, so that a second request is refused rather than started beside it.
    m_starting = true;
    // First search, around the rectangle as it was given. The frame it finds serves to refine the
    // selection.
    locate(rect, [this, displayId, rect, completion](std::optional<atspi::AccessibilityScrollTarget> found) {
        const QRectF refined = ScrollCaptureGeometry::refineSelectionUsingContentArea(
            rect, found ? std::optional<QRectF>(found->frame) : std::nullopt);
        // An unchanged area keeps the target already found. Otherwise the centre may have moved:
        // if 400 x 300 at (0, 0) became 400 x 260 at (0, 40), it went from (200, 150) to (200,
        // 170), where another element may lie, so the search is repeated once.
        if (refined == rect) {
            beginSession(displayId, refined, completion, std::move(found));
            return;
        }
        // The target under the centre of the area that will be scrolled.
        locate(refined, [this, displayId, refined, completion](std::optional<atspi::AccessibilityScrollTarget> target) {
            beginSession(displayId, refined, completion, std::move(target));
        });
    });
}

void ScrollCaptureSvc::beginSession(std::uint32_t displayId, const QRectF& rect, const Completion& completion,
                                    std::optional<atspi::AccessibilityScrollTarget> target) {
    // From here m_session does the marking: no event is processed between this line and the
    // creation of the session, so no request can slip in.
    m_starting = false;
    const std::optional<std::int64_t> owner = ownerPidOfWindow(rect.center());
    // The target's own process wins, and the owner of the window under the centre stands in when
    // the target is missing or has no pid. gateOpen() compares the front application with this
    // value; when both are unknown, keys pressed in other applications are ignored.
    const std::optional<std::int64_t> targetPid = target && target->pid ? target->pid : owner;

    const QPointer<ScrollCaptureSvc> self(this);
    // Evaluated each time the session asks, not once here. The panel is created only after the
    // session, yet its window is still among the excluded ones when frames are taken.
    ScrollSession::ExcludedWindows excluded = [self] {
        if (!self)
            return std::set<std::uint32_t>{};
        std::set<std::uint32_t> ids = ScreenCaptureSvc::ownWindowNumbers();
        if (self->m_sessionWindow) {
            const quint64 number = self->m_sessionWindow->windowNumber();
            // X11 window ids are 32 bits wide and 0 means no window. Without the upper bound the
            // cast would cut a larger number down: 0x100000005 would become 5 and exclude an
            // unrelated window.
            if (number >= 1 && number <= kMaxWindowNumber)
                ids.insert(std::uint32_t(number));
        }
        return ids;
    };
    if (m_session) {
        // Replaced: its run ends with nothing, which its own continuation then drops.
        m_session.release()->deleteLater();
        // installMonitors() returns early while monitors are installed, so the old ones have to go
        // before the new session gets its own.
        removeMonitors();
        closePanel();
    }
    m_session = std::make_unique<ScrollSession>(displayId, rect, std::move(excluded), std::move(target), targetPid, m_env.tuning,
                                                m_env.session);
    ScrollSession* session = m_session.get();
    // Kept on the session itself, so when a session is replaced its completion goes with it and is
    // not called by the new run.
    session->completion = completion;
    const QPointer<ScrollSession> weakSession(session);
    // A replaced session lives on until its deferred deletion and may still report phases.
    // Comparing it with m_session keeps those away from the new session's panel.
    connect(session, &ScrollSession::phaseChanged, this, [self, weakSession](const ScrollCapturePhase& phase) {
        if (self && weakSession && self->m_session.get() == weakSession.data() && self->m_sessionWindow)
            self->m_sessionWindow->view()->update(phase);
    });

    // Panel and keys come before run(), so the first phase change already has a view to update and
    // the user can cancel from the beginning.
    showPanel(rect);
    installMonitors();

    session->run().then(this, [self, weakSession](std::optional<CaptureResult> result) {
        if (!self || !weakSession || self->m_session.get() != weakSession.data())
            return; // replaced or gone: dropped without a word
        // Monitors, panel and m_session are all cleared before the completion is called, so the
        // caller finds hasSession() false and may start another capture from inside it.
        self->removeMonitors();
        self->closePanel();
        std::unique_ptr<ScrollSession> ended = std::move(self->m_session);
        const bool cancelled = ended->isCancelled();
        const Completion done = ended->completion;
        // It goes once this continuation has returned: it is what we are being called from.
        ended.release()->deleteLater();
        // A cancelled run answers with nothing even if it still delivered an image. After a finish
        // request the result is passed on as it is.
        if (done)
            done(cancelled ? std::nullopt : std::move(result));
    });
}

// --- Panel ---------------------------------------------------------------------------

void ScrollCaptureSvc::showPanel(const QRectF& rect) {
    const QPointer<ScrollCaptureSvc> self(this);
    auto* panel = new ScrollControlPanel([self](ScrollControlAction action) {
        if (self)
            self->handleControlAction(action);
    });
    // Closing the window must not delete it; its lifetime is ended by closePanel() or by the
    // handler for the application's end.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    std::vector<ScrollCaptureGeometry::Screen> screens;
    std::size_t primary = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        // Taken before the push, so it is the index this screen is about to get: with one screen
        // already listed, the primary one is recorded as 1. It stays 0 if none matches.
        if (s == QGuiApplication::primaryScreen())
            primary = screens.size();
        screens.push_back({QRectF(s->geometry()), QRectF(s->availableGeometry())});
    }
    // The frame the window manager adds is known only once the window has been shown; the
    // content size stands for the panel until then.
    const QPointF origin = ScrollCaptureGeometry::controlPanelOrigin(QSizeF(ScrollControlPanel::kContentSize), rect,
                                                                     QCursor::pos(), screens, primary);
    panel->move(origin.toPoint());
    panel->present();
    m_sessionWindow = panel;
}

void ScrollCaptureSvc::closePanel() {
    if (!m_sessionWindow)
        return;
    ScrollControlPanel* panel = m_sessionWindow;
    // Cleared before hide(), so whatever hiding sets off already sees no panel, and a nested
    // closePanel() returns at once.
    m_sessionWindow = nullptr;
    panel->hide();
    // A button of the panel may be what is calling us.
    panel->deleteLater();
}

// --- Keys ----------------------------------------------------------------------------

void ScrollCaptureSvc::installMonitors() {
    if (m_keys.localInstalled() || m_keys.globalInstalled())
        return;
    const QPointer<ScrollCaptureSvc> self(this);
    // The returned value decides whether the press is swallowed. Return in the panel finishes and
    // goes no further; Space with no confirmation pending gives false and reaches the panel's
    // widgets as usual.
    m_keys.installLocal([self](ScrollShortcut shortcut) {
        // A press that reached us: we are the front application.
        if (!self || !self->gateOpen(::getpid()))
            return false;
        return self->handleShortcut(shortcut);
    });
    // If raw key events are unavailable, the local monitor works alone. A press can also arrive
    // here after removal, because it is delivered through the event queue, so the gate and the
    // request methods check the state again.
    m_keys.installGlobal([self](ScrollShortcut shortcut, std::optional<std::int64_t> frontPid) {
        // Our own presses are the local monitor's, so that every key acts once.
        if (!self || (frontPid && *frontPid == ::getpid()) || !self->gateOpen(frontPid))
            return;
        self->handleShortcut(shortcut);
    });
}

void ScrollCaptureSvc::removeMonitors() {
    // May be reached from inside a key handler, through requestFinish() or cancel(). The key
    // monitor calls a copy of the handler, so removal does not destroy the function that is
    // running.
    m_keys.removeLocal();
    m_keys.removeGlobal();
}

bool ScrollCaptureSvc::gateOpen(std::optional<std::int64_t> frontPid) const {
    if (!frontPid)
        return false;
    // Among our own windows only the panel counts, so Return or Escape typed in another window of
    // this program keeps its usual meaning.
    if (*frontPid == ::getpid())
        return m_sessionWindow && QApplication::activeWindow() == m_sessionWindow.data();
    // With a target process of 4200, a press made while 4200 is in front passes and one made in
    // front of 5000 does not. Without a session or a known target nothing passes.
    return m_session && m_session->targetPid() && *m_session->targetPid() == *frontPid;
}

// True means the key was used up. Finish and cancel report true even when the request itself was
// ignored, while continue passes on whether it was accepted.
bool ScrollCaptureSvc::handleShortcut(ScrollShortcut shortcut) {
    switch (shortcut) {
    case ScrollShortcut::finish:
        requestFinish();
        return true;
    case ScrollShortcut::continueScrolling:
        return requestContinue();
    case ScrollShortcut::cancel:
        cancel();
        return true;
    }
    return false;
}

bool ScrollCaptureSvc::requestFinish() {
    // A second finish request, say a click right after Return, stops here.
    if (!m_session || m_session->isFinishRequested())
        return false;
    removeMonitors();
    closePanel();
    // Only sets a flag. The session stays in m_session until its run ends, so new requests are
    // refused in the meantime and the continuation started in beginSession() delivers the result.
    m_session->setFinishRequested();
    log("[ScrollCapture] User requested completion using the currently stitched content", LogLevel::info);
    return true;
}

bool ScrollCaptureSvc::requestContinue() {
    // Continuing makes sense only while the session is asking whether the capture is complete.
    // Panel and keys stay in place, since the run goes on.
    if (!m_session || m_session->isCancelled() || m_session->isFinishRequested() || !m_session->isCompletionConfirmationActive())
        return false;
    m_session->setContinueScrollingRequested();
    log("[ScrollCapture] User requested continued scrolling", LogLevel::info);
    return true;
}

void ScrollCaptureSvc::handleControlAction(ScrollControlAction action) {
    switch (action) {
    case ScrollControlAction::continueScrolling: requestContinue(); return;
    case ScrollControlAction::finish: requestFinish(); return;
    case ScrollControlAction::cancel: cancel(); return;
    }
}

void ScrollCaptureSvc::cancel() {
    if (!m_session || m_session->isCancelled())
        return;
    removeMonitors();
    closePanel();
    // The completion is not called here: the run ends by itself, and its continuation then sees
    // isCancelled() and answers with nothing.
    m_session->setCancelled();
    log("[ScrollCapture] User cancelled scroll capture; waiting for the session to exit safely", LogLevel::info);
}

} // namespace vesk

#include "moc_ScrollCaptureSvc.cpp"
