// The recording target of the set-up: the source picker's outcomes, bringing a picked
// window to the front, the movie's size for the panel and the set-up webcam preview.
#include "capture/CaptureMgr.h"

#include "capture/RecordingControls.h"
#include "capture/RecordingEngine.h"
#include "capture/picker/view/SourcePickerWindow.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "platform/x11/X11WindowActivation.h"
#include "recording/values/RecordingError.h"
#include "recording/values/RecordingGeometry.h"
#include "ui/ActivationLease.h"
#include "ui/MainScreen.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The window manager's time to switch desktop and map the window, then to raise it.
constexpr auto kActivationWait = 120ms;
// The second look comes 120 + 280 = 400 ms after the activation request, and its verdict is final.
constexpr auto kActivationSettle = 280ms;

// Ends a wait whose generation has passed. activatePickedWindow compares the same counter before
// it looks at the error, so there this error is dropped without a message.
Error activationCancelled() {
    return Error(QStringLiteral("vesk.cancelled"), 0, QStringLiteral("The window activation was cancelled."));
}

// All three must hold: a window that is viewable but sits on another desktop still counts as not
// on screen.
bool onScreen(const WindowInfo& w) { return w.viewable && !w.hidden && w.onCurrentDesktop; }

} // namespace

// --- Source picker ---

void CaptureMgr::switchToSourcePicker() {
    // A missing engine counts as idle. In any other state the target must stay as it is, so
    // nothing below may run.
    if (m_recordingEngine && m_recordingEngine->state() != RecordingState::idle) {
        beeper().beep();
        return;
    }
    AppLogger::log(QStringLiteral("[CaptureMgr] Recording setup switched back to SourcePickerWindow"), LogLevel::info);
    clearPendingPermissionRequests();
    // A start-up still on its way is for the target being dropped.
    m_recordingStartupToken = QUuid::createUuid();
    // The flag is set before reset(), after which the task can no longer be reached from here.
    if (m_startupTask) {
        m_startupTask->cancelled = true;
        m_startupTask.reset();
    }
    // Activation waits already running hold the old number. On their next check they end as
    // cancelled, so they cannot open the panel over the picker.
    ++m_activationGeneration;
    selection().finish(std::nullopt, false);
    if (m_recordingControls) {
        m_recordingControls->hide();
        m_recordingControls->dismiss();
    }
    // With both empty, the geometry methods below fall back to the whole display in
    // m_recordDisplayId, which is kept.
    m_recordCropRect.reset();
    m_recordWindowId.reset();
    sendCaptureActive(true);
    // The picker is a shared object and may call back after this manager is gone; the weak pointer
    // turns that call into nothing.
    const QPointer<CaptureMgr> weak(this);
    SourcePickerWindow::shared().show([weak](const SourcePickerOutcome& outcome) {
        if (weak)
            weak->handleSourcePickerOutcome(outcome);
    });
}

// Crop and window id exclude each other: a picked display sets the crop and clears the id, a
// picked window does the reverse. The geometry methods test them in turn and rely on this.
void CaptureMgr::handleSourcePickerOutcome(const SourcePickerOutcome& outcome) {
    switch (outcome.kind()) {
    case SourcePickerOutcome::Kind::picked: {
        const SourcePickerResult& result = *outcome.result();
        if (const auto* display = std::get_if<SourcePickerResult::Display>(&result.value)) {
            // A display is recorded as an area that is the whole display.
            m_recordDisplayId = display->displayId;
            m_recordCropRect = display->displayFrame;
            m_recordWindowId.reset();
            presentRecordingPanel();
        } else if (const auto* window = std::get_if<SourcePickerResult::Window>(&result.value)) {
            // The display is kept along with the window because it supplies the scale and the
            // bounds that the window's frame is clipped to.
            m_recordDisplayId = window->displayId;
            m_recordCropRect.reset();
            m_recordWindowId = window->windowId;
            const std::uint32_t id = window->windowId;
            // Queued so that the picker's callback returns before activation starts. The id is
            // captured by value, since the outcome is only borrowed for the length of the
            // callback.
            QMetaObject::invokeMethod(this, [this, id] { activatePickedWindow(id); }, Qt::QueuedConnection);
        } else {
            AppLogger::log(QStringLiteral("[CaptureMgr] Picker -> switchToArea; opening RegionSelectionWindow"), LogLevel::info);
            selectRecordingArea();
        }
        return;
    }
    case SourcePickerOutcome::Kind::superseded:
        AppLogger::log(QStringLiteral("[CaptureMgr] Source picker superseded; capture state unchanged"), LogLevel::info);
        return;
    case SourcePickerOutcome::Kind::cancelled:
        abandonWithStoredRestore();
        return;
    }
}

void CaptureMgr::activatePickedWindow(std::uint32_t windowId) {
    const int generation = m_activationGeneration;
    activateRecordingTargetWindow(windowId, [this, generation](std::optional<Error> error) {
        // A newer switch to the picker owns the set-up: this activation is over.
        if (generation != m_activationGeneration)
            return;
        if (!error) {
            presentRecordingPanel();
            return;
        }
        AppLogger::log(QStringLiteral("[CaptureMgr] Failed to activate the selected window: ") + describeErrorChain(*error),
                       LogLevel::error);
        // State is cleared and the host told before the message appears, because
        // showRecordingStartFailure may block in a modal box while events keep running.
        sendCaptureActive(false);
        m_recordCropRect.reset();
        m_recordWindowId.reset();
        if (m_host)
            m_host->endCapture(CaptureCancellationWindowRestore::foreground);
        showRecordingStartFailure(*error);
    });
}

// --- Target window ---

std::optional<WindowInfo> CaptureMgr::recordingWindowContext(std::uint32_t windowId) const {
    // Looked up again on each call, so that the checks after a wait see the window's present
    // state. No source, a failed listing and an unknown id all give nothing; callers cannot tell
    // them apart.
    std::shared_ptr<ScreenSource> src = source();
    if (!src)
        return std::nullopt;
    Result<std::vector<WindowInfo>> windows = src->windows();
    if (!windows)
        return std::nullopt;
    const auto it = std::ranges::find(*windows, windowId, &WindowInfo::id);
    return it == windows->end() ? std::nullopt : std::optional<WindowInfo>(*it);
}

std::optional<QRectF> CaptureMgr::windowFrameLogical(const WindowInfo& window) const {
    std::shared_ptr<ScreenSource> src = source();
    // A missing source becomes an empty list, so the one test below covers it as well as a failed
    // or empty listing.
    Result<std::vector<DisplayInfo>> displays = src ? src->displays() : Result<std::vector<DisplayInfo>>(std::vector<DisplayInfo>{});
    if (!displays || displays->empty() || window.frame.isEmpty())
        return std::nullopt;
    std::vector<ScreenSnapshot> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    // Device pixels become points on the display that holds most of the window.
    const std::vector<DisplayScreen> paired = CaptureGeometry::pairDisplays(*displays, screens);
    const DisplayScreen* best = &paired.front();
    // Starting at -1 lets the first display win with an overlap of 0, so a window outside every
    // display still gets a conversion. On a tie the earlier display stays.
    qint64 bestArea = -1;
    for (const DisplayScreen& d : paired) {
        const QRect overlap = d.display.geometry.intersected(window.frame);
        // Widened before multiplying, so the product is not computed in int. A window with 600x800
        // on one display and 400x800 on the next compares 480000 with 320000 and takes the first.
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = &d;
        }
    }
    return best->toLogical(window.frame);
}

// An unknown window or a refused request calls done before this method returns; otherwise done
// runs from a timer, after 120 ms at the earliest. Callers must be ready for both.
void CaptureMgr::activateRecordingTargetWindow(std::uint32_t windowId, std::function<void(std::optional<Error>)> done) {
    const std::optional<WindowInfo> context = recordingWindowContext(windowId);
    if (!context) {
        done(RecordingError::windowNotFound());
        return;
    }
    // On other platforms no request is sent: the window has to be on screen by itself within the
    // two waits.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (Result<void> sent = x11::requestWindowActivation(windowId); !sent) {
            AppLogger::log(QStringLiteral("[Recording] Target window ") + QString::number(windowId)
                                   + QStringLiteral(" cannot be activated: ") + describeErrorChain(sent.error()),
                           LogLevel::warning);
            // The real cause goes only to the log; the caller gets the same error as for a window
            // that is gone.
            done(RecordingError::windowNotFound());
            return;
        }
    }
    const int generation = m_activationGeneration;
    const QString title = context->title;
    // Checked after each wait: nothing (still coming), or the end.
    const auto check = [this, windowId, title, generation](bool last) -> std::optional<std::optional<Error>> {
        if (generation != m_activationGeneration)
            return std::optional<Error>(activationCancelled());
        const std::optional<WindowInfo> now = recordingWindowContext(windowId);
        if (!now)
            return std::optional<Error>(RecordingError::windowNotFound());
        // The outer optional says whether the wait is over, the inner one holds the error. A set
        // outer with an empty inner is therefore success.
        if (onScreen(*now))
            return std::optional<Error>();
        // The only path that returns an empty outer optional, and it needs last to be false.
        if (!last)
            return std::nullopt;
        AppLogger::log(QStringLiteral("[Recording] Target window ") + QString::number(windowId)
                               + QStringLiteral(" did not activate in the current Space"),
                       LogLevel::error);
        return std::optional<Error>(RecordingError::targetWindowNotVisible(title));
    };
    timers().singleShot(kActivationWait, this, [this, check, done] {
        if (const auto end = check(false)) {
            done(*end);
            return;
        }
        // check(true) always returns a set outer optional, so it can be dereferenced without a
        // test.
        timers().singleShot(kActivationSettle, this, [check, done] { done(*check(true)); });
    });
}

void CaptureMgr::showRecordingStartFailure(const Error& error) {
    // Both parts are compared because a code has meaning only within its own domain.
    const bool notVisible = error.domain == QLatin1StringView(RecordingError::kDomain)
                         && error.code == RecordingError::kTargetWindowNotVisible;
    const QString title = notVisible ? QStringLiteral("Target Window Not in Current Space") : QStringLiteral("Recording Failed to Start");
    if (m_failurePresenter) {
        m_failurePresenter(title, error.description);
        return;
    }
    // The lease is held for as long as exec() blocks, and each acquire needs its release. The
    // presenter path above returns before taking one.
    ActivationLease::shared().acquire();
    QMessageBox box(QMessageBox::Warning, title, error.description, QMessageBox::Ok);
    box.exec();
    ActivationLease::shared().release();
}

// --- Geometry of the target ---

QRectF CaptureMgr::displayFrameLogical(std::uint32_t displayId) const {
    if (!m_recordingEngine)
        return {};
    // The engine's frames and the stored crop run the opposite way vertically from
    // windowFrameLogical, so they are flipped before the two are compared or intersected.
    return RecordingGeometry::flipVertically(m_recordingEngine->screenFrame(displayId), mainScreenHeight());
}

// A crop wins, then the part of the window on its display, then the whole display. A window that
// cannot be found or lies entirely off the display also ends at the whole display.
QRectF CaptureMgr::recordedRect() const {
    const QRectF display = displayFrameLogical(m_recordDisplayId);
    if (m_recordCropRect)
        return RecordingGeometry::flipVertically(m_recordCropRect->normalized(), mainScreenHeight());
    if (m_recordWindowId)
        if (const auto context = recordingWindowContext(*m_recordWindowId))
            if (const auto frame = windowFrameLogical(*context)) {
                // For example, a window at x 1800 and 400 wide, on a display spanning 0 to 1920,
                // leaves 120 points of width.
                const QRectF visible = frame->intersected(display);
                if (!visible.isEmpty())
                    return visible;
            }
    return display;
}

// Unlike recordedRect, this keeps the window's full frame, including what hangs over the display's
// edge.
QRectF CaptureMgr::indicatorRect() const {
    if (m_recordCropRect)
        return RecordingGeometry::flipVertically(m_recordCropRect->normalized(), mainScreenHeight());
    if (m_recordWindowId)
        if (const auto context = recordingWindowContext(*m_recordWindowId))
            if (const auto frame = windowFrameLogical(*context))
                return *frame;
    return displayFrameLogical(m_recordDisplayId);
}

std::optional<QSizeF> CaptureMgr::recordingOutputPixelSize() const {
    if (!m_recordingEngine)
        return std::nullopt;
    const RecordingEngine& engine = *m_recordingEngine;
    // The area being adjusted is newer than any crop chosen before it.
    if (!m_recordWindowId)
        if (const auto live = selection().currentSelection())
            return RecordingGeometry::outputPixelSize(live->second, {}, engine.backingScale(live->first));
    // The live selection above uses the scale of the display it is on; everything from here uses
    // the recorded display's.
    const double scale = engine.backingScale(m_recordDisplayId);
    // Passed unflipped, since a flip moves the rectangle without changing its size.
    if (m_recordCropRect)
        return RecordingGeometry::outputPixelSize(*m_recordCropRect, {}, scale);
    if (m_recordWindowId)
        if (const auto context = recordingWindowContext(*m_recordWindowId))
            if (const auto frame = windowFrameLogical(*context)) {
                const QRectF visible = frame->intersected(displayFrameLogical(m_recordDisplayId));
                // A window with no visible part has no size to show, whereas recordedRect falls
                // back to the display.
                if (visible.isNull() || visible.width() <= 0 || visible.height() <= 0)
                    return std::nullopt;
                return RecordingGeometry::outputPixelSize(visible, {}, scale);
            }
    // Also reached when the window or its frame cannot be determined, so the size is then that of
    // the whole display.
    return RecordingGeometry::outputPixelSize(std::nullopt, engine.screenFrame(m_recordDisplayId), scale);
}

// --- Set-up webcam preview ---

void CaptureMgr::updateIndicatorWebcamPreview() {
    if (!m_recordingControls || !m_recordingEngine)
        return;
    // Passed on even when the webcam is off, so that switching it off reaches the controls too.
    const RecordingPanelConfiguration options = m_recordingEngine->currentConfiguration();
    m_recordingControls->updateWebcamPreview(options.webcamOn, options.webcamPosition, options.webcamScale);
}

void CaptureMgr::showSetupWebcamPreview() {
    if (m_recordingDeepLinkConfig && m_recordingDeepLinkConfig->autoStart)
        return;
    // recordingAvailable() has to come first: the controls and the engine are dereferenced from
    // here on without a null check.
    if (!recordingAvailable() || !m_recordingControls->isOpen() || m_recordingSelectionClearedForSystemPrompt)
        return;
    RecordingEngine& engine = *m_recordingEngine;
    if (engine.state() != RecordingState::idle)
        return;
    const RecordingPanelConfiguration options = engine.currentConfiguration();
    // Only access already granted counts; this method does not ask for it.
    if (!options.webcamOn || engine.cameraAccess() != MediaAccess::authorized)
        return;
    // The set-up is shown at the target's rectangle first, then the preview gets its options, and
    // the camera warm-up starts last.
    m_recordingControls->showSetup(indicatorRect());
    m_recordingControls->updateWebcamPreview(true, options.webcamPosition, options.webcamScale);
    engine.startWebcamWarmup();
}

void CaptureMgr::stopSetupWebcamWarmup() {
    if (m_recordingEngine)
        m_recordingEngine->stopWebcamWarmup();
}

} // namespace vesk
