/*
 * Takes capture requests, turns away those that collide with work under way, and routes the
 * accepted ones by mode to the selection overlay, a whole display, a scroll capture or the
 * recording set-up. start() does the refusing, raises the capture flag and has the host make way,
 * then queues the rest; performCapture() does the routing. From the moment the flag is up, a path
 * that ends without an image has to go through abandon(), which lowers the flag and lets the host
 * restore the window. The overlay is shared, so its callbacks and options are set anew for each
 * selection. Alongside this, an X11 watcher remembers the last active foreign window, which steers
 * the overlay's snapping.
 */
#include "capture/CaptureMgr.h"

#include "capture/RecordingControls.h"
#include "capture/ScreenCaptureSvc.h"
#include "capture/ScrollCapture.h"
#include "capture/ShutterSoundPlayer.h"
#include "capture/TrimDialog.h"
#include "platform/dbus/FileManagerReveal.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/SteadyClock.h"
#include "platform/FreedMemory.h"
#include "platform/x11/X11ActiveWindowWatcher.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace vesk {
namespace {

using namespace std::chrono_literals;


// The modes that start() checks against a busy overlay. Recording modes may use the overlay too,
// but are not covered by this test.
bool goesToOverlay(CaptureMode mode) { return mode == CaptureMode::area || mode == CaptureMode::window; }

} // namespace

CaptureMgr& CaptureMgr::shared() {
    // Lives to the end of the process, like the overlay it drives.
    static auto* coordinator = new CaptureMgr;
    return *coordinator;
}

// Needs the application object to exist already, because the executable path and the platform name
// are read here. Following the active window starts now so that a foreign window is already known
// when the first capture comes.
CaptureMgr::CaptureMgr(ShutterSoundPlayer* shutter, QObject* parent)
    : QObject(parent), m_shutter(shutter ? shutter : &ShutterSoundPlayer::shared()), m_bus(QDBusConnection::sessionBus()),
      m_relaunchProgram(QCoreApplication::applicationFilePath()), m_quit([] { QCoreApplication::quit(); }) {
    trackFrontmostApplication();
}

// Defined here because the header only forward-declares types held by unique_ptr members, and
// destroying those needs the complete types.
CaptureMgr::~CaptureMgr() = default;

void CaptureMgr::setScreenSource(std::shared_ptr<ScreenSource> source) {
    m_source = std::move(source);
    // Records that a source was given, even a null one: source() then returns that null instead of
    // falling back to the session's screen.
    m_sourceSet = true;
}

std::shared_ptr<ScreenSource> CaptureMgr::source() const { return m_sourceSet ? m_source : sessionScreenSource(); }

RegionSelectionWindow& CaptureMgr::selection() const { return m_selection ? *m_selection : RegionSelectionWindow::shared(); }

TimerFactory& CaptureMgr::timers() const { return m_timers ? *m_timers : static_cast<TimerFactory&>(SystemClock::shared()); }

bool CaptureMgr::overlayBusy() const { return selection().isBusy(); }

void CaptureMgr::sendCaptureActive(bool active) {
    // Stored before the signal goes out, so a slot that asks captureActive() sees the new value.
    m_captureActive = active;
    emit captureActiveSent(active);
}

void CaptureMgr::abandon(CaptureCancellationWindowRestore restore) {
    sendCaptureActive(false);
    if (m_host)
        m_host->endCapture(restore);
    // The overlay's frozen frames of every display go with it.
    scheduleFreedMemoryReturn();
}

void CaptureMgr::scheduleFreedMemoryReturn() {
    // Made on first use and then kept, so a timer factory has to be set before the first capture
    // ends to have an effect here.
    if (!m_freedMemoryReturn)
        m_freedMemoryReturn = timers().createTimer(this, [this] { returnFreedMemory(); });
    m_freedMemoryReturn->start(kFreedMemoryReturnDelay);
}

void CaptureMgr::returnFreedMemory() {
    // A capture that has begun meanwhile schedules its own return when it ends; its
    // images are live now and the pause would fall on its overlay.
    if (m_captureActive)
        return;
    const auto start = std::chrono::steady_clock::now();
    const FreedMemory::Returned returned = FreedMemory::returnToSystem();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Bytes to mebibytes with one decimal: 157286400 bytes give "150.0".
    const auto mb = [](std::uint64_t bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); };
    AppLogger::log(QStringLiteral("[CaptureMgr] Freed memory returned: resident %1 MB -> %2 MB in %3 ms")
                       .arg(mb(returned.residentBefore), mb(returned.residentAfter), QString::number(took.count())),
                   LogLevel::debug);
}

void CaptureMgr::abandonWithStoredRestore() {
    // Without a host there is no stored choice and no window to bring back, hence none.
    abandon(m_host ? m_host->captureCancellationWindowRestore() : CaptureCancellationWindowRestore::none);
}

// The refusals come before the flag is sent and the host is told, so they simply return; calling
// abandon() there would end a capture that this request never began.
void CaptureMgr::start(const CaptureRequest& request) {
    if (m_recordingURLConfirmationActive)
        return;
    // The request is not stored for later: once the save is over, the caller has to start again.
    if (m_recordingStopInProgress) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording is being saved; deferring new capture"), LogLevel::info);
        return;
    }
    // A recording request while a take runs would overwrite the running take's target and
    // options; it is refused before anything changes.
    if (CaptureModes::isRecordingMode(request.mode) && refuseWhileRecording())
        return;
    if (m_recordingControls && needsLinkRecordingConsent(request)) {
        // The question can run its own event loop, in which this object may be destroyed or
        // start() called again. The guarded pointer covers the first case, and the flag turns away
        // the second until an answer is there.
        const QPointer<CaptureMgr> alive(this);
        m_recordingURLConfirmationActive = true;
        const Cfg& cfg = Cfg::shared();
        const bool confirmed = m_recordingControls->confirmRecordingFromLink(request, cfg.recordMicrophone(), cfg.recordWebcam());
        if (!alive)
            return;
        m_recordingURLConfirmationActive = false;
        if (!confirmed)
            return;
    }
    AppLogger::log(QStringLiteral("[CaptureMgr] start mode=") + CaptureModes::toRaw(request.mode) + QStringLiteral(" source=")
            + CaptureRequestSources::toRaw(request.source), LogLevel::info);
    applyRecordingParameters(request.recordingConfig, request.mode);
    // A selection already on screen belongs to an earlier capture: refused here, before
    // this request hides the main window or touches the flag, so that capture goes on
    // exactly as it was.
    if (goesToOverlay(request.mode) && overlayBusy()) {
        AppLogger::log(RegionSelectionWindow::busyLogLine(), LogLevel::warning);
        AppLogger::log(QStringLiteral("[CaptureMgr] Area capture cancelled"), LogLevel::info);
        return;
    }
    supersedeSourcePicker();
    sendCaptureActive(true);
    if (m_host)
        m_host->beginCapture(CaptureRequestSources::isFromAppWindow(request.source));
    // Queued, so start() returns before the capture work begins. The request is copied into the
    // call, and the call is dropped if this object is destroyed first.
    QMetaObject::invokeMethod(this, [this, request] { runCaptureTask(request); }, Qt::QueuedConnection);
}

void CaptureMgr::performCapture(const CaptureRequest& request) {
    switch (request.mode) {
    case CaptureMode::area:
        selectCaptureArea(SnapIntent::area);
        return;
    case CaptureMode::window:
        selectCaptureArea(SnapIntent::window);
        return;
    case CaptureMode::fullscreen: {
        // Read before the queued call, so moving the pointer in the meantime does not change which
        // display is captured.
        const std::uint32_t display = displayIDUnderMouse();
        QMetaObject::invokeMethod(this, [this, display] { captureWholeDisplay(display); }, Qt::QueuedConnection);
        return;
    }
    case CaptureMode::scroll:
        startScrollCapture();
        return;
    case CaptureMode::record:
    case CaptureMode::recordArea:
    case CaptureMode::recordDirect:
        // The flag is already up and the host has begun the capture, so even this early end must
        // go through abandon.
        if (!recordingAvailable()) {
            AppLogger::log(QStringLiteral("[CaptureMgr] Recording is not available yet"), LogLevel::info);
            abandonWithStoredRestore();
            return;
        }
        // For `record` the options just stored decide, not the request's.
        if (request.mode == CaptureMode::recordDirect
            || (request.mode == CaptureMode::record && m_recordingDeepLinkConfig && m_recordingDeepLinkConfig->directStart))
            startDirectRecording();
        else
            selectRecordingArea();
        return;
    }
}

void CaptureMgr::selectCaptureArea(SnapIntent intent) {
    RegionSelectionWindow& overlay = selection();
    // Checked again although start() did so: this runs later from the event queue, and another
    // selection may have opened since. Unlike there, this request has already raised the flag, so
    // it has to be abandoned.
    if (overlay.isBusy()) {
        AppLogger::log(RegionSelectionWindow::busyLogLine(), LogLevel::warning);
        AppLogger::log(QStringLiteral("[CaptureMgr] Area capture cancelled"), LogLevel::info);
        abandonWithStoredRestore();
        return;
    }
    const QPointer<CaptureMgr> weak(this);
    // Callbacks left on the overlay by an earlier user would otherwise fire during this selection.
    overlay.regionDrawnCallback = nullptr;
    overlay.sourcePickerRequestCallback = nullptr;
    // The overlay can outlive this coordinator, so its callbacks hold only a guarded pointer and
    // do nothing once it is gone.
    overlay.completion = [weak](std::optional<Selection> result) {
        if (weak)
            weak->handleAreaSelection(result);
    };
    overlay.presenting = true;
    overlay.keepAliveAfterSelection = false;
    overlay.enableCmdScroll = true;
    overlay.snapIntent = intent;
    overlay.lastRegionKind = LastRegionKind::area;
    overlay.preferredAppClass = m_frontmostClass;
    overlay.commitSound = [weak] {
        if (weak)
            weak->shutter().playCommit();
    };
    // The overlay is the context object of the queued call: if it is destroyed first, the call is
    // dropped and the captured reference is never used.
    QMetaObject::invokeMethod(&overlay, [&overlay] { overlay.present(true); }, Qt::QueuedConnection);
}

void CaptureMgr::handleAreaSelection(const std::optional<Selection>& result) {
    if (!result) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Area capture cancelled"), LogLevel::info);
        abandonWithStoredRestore();
        return;
    }
    // Queued so that the overlay's completion callback returns before the capture starts. The
    // selection is copied because the reference may not last until then.
    QMetaObject::invokeMethod(this, [this, chosen = *result] { captureSelection(chosen); }, Qt::QueuedConnection);
}

// Tries in turn the display paired with the pointer's screen, the primary display and the first
// paired one. If the source is missing, fails or lists no display, the id comes from the screen's
// name instead, and is 0 when there is no screen at all.
std::uint32_t CaptureMgr::displayIDUnderMouse() const {
    // In whole pixels every point of the desktop lies on at most one screen.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (std::shared_ptr<ScreenSource> src = source()) {
        if (Result<std::vector<DisplayInfo>> displays = src->displays(); displays && !displays->empty()) {
            std::vector<ScreenSnapshot> screens;
            for (const QScreen* s : QGuiApplication::screens())
                screens.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
            const std::vector<DisplayScreen> paired = CaptureGeometry::pairDisplays(*displays, screens);
            if (screen)
                for (const DisplayScreen& d : paired)
                    if (d.screen && d.screen->name == screen->name() && d.screen->geometry == screen->geometry())
                        return d.display.id;
            for (const DisplayScreen& d : paired)
                if (d.display.primary)
                    return d.display.id;
            return paired.front().display.id;
        }
    }
    const QScreen* fallback = screen ? screen : QGuiApplication::primaryScreen();
    return fallback ? displayIdForName(fallback->name().toUtf8()) : 0;
}

void CaptureMgr::trackFrontmostApplication() {
    // Wayland tells no client which window is active.
    if (isWaylandSession() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto watcher = x11::X11ActiveWindowWatcher::open();
    // Not fatal: window and class stay empty, and the overlay is then given no preferred
    // application.
    if (!watcher) {
        AppLogger::log(QStringLiteral("[CaptureMgr] The active window cannot be followed: ") + describeErrorChain(watcher.error()),
                       LogLevel::warning);
        return;
    }
    m_frontmostWatcher = std::move(*watcher);
    const auto ours = [](const x11::X11ActiveWindowWatcher::ActiveWindow& window) {
        // A window counts as ours by process id or by being in the list of own window numbers;
        // either is enough.
        return window.pid == QCoreApplication::applicationPid() || ScreenCaptureSvc::ownWindowNumbers().contains(window.id);
    };
    // The window in front now counts even without a class; later activations only with one.
    if (const auto& current = m_frontmostWatcher->current(); current && !ours(*current)) {
        m_frontmostWindow = current->id;
        m_frontmostClass = current->appClass.isEmpty() ? std::nullopt : std::optional<QString>(current->appClass);
    }
    connect(m_frontmostWatcher.get(), &x11::X11ActiveWindowWatcher::activated, this,
            [this, ours](const x11::X11ActiveWindowWatcher::ActiveWindow& window) {
                // Activating one of our own windows leaves the stored values alone. If an editor
                // was active and the user then clicks our main window to capture, the editor's
                // class is still the preferred one.
                if (ours(window) || window.appClass.isEmpty())
                    return;
                m_frontmostWindow = window.id;
                m_frontmostClass = window.appClass;
            });
}

} // namespace vesk

#include "moc_CaptureMgr.cpp"
