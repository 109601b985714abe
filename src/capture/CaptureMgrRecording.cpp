// The recording set-up of the coordinator: the requests that lead to it (links, the
// tray), the recording overlay's handlers, the panel with its options and actions, and
// the microphone and camera access requests made from it.
#include "capture/CaptureMgr.h"

#include "capture/RecordingControls.h"
#include "capture/RecordingEngine.h"
#include "capture/RecordingSetupOptions.h"
#include "capture/picker/view/SourcePickerWindow.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/Cfg.h"
#include "recording/values/RecordingGeometry.h"
#include "ui/MainScreen.h"
#include "ui/SystemBeeper.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace vesk {
namespace {

QString trueFalse(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

using Device = RecordingControls::Device;

} // namespace

// Swaps the engine whose stop requests end a take. The old one is disconnected from this object
// first, so a late stop from it cannot end a take of the new engine. Null is accepted and leaves
// the coordinator without an engine.
void CaptureMgr::setRecordingEngine(RecordingEngine* engine) {
    if (m_recordingEngine)
        disconnect(m_recordingEngine, nullptr, this, nullptr);
    m_recordingEngine = engine;
    // A failed writer or a capture source that went away ends the take as a stop does,
    // and keeps what was recorded.
    if (engine)
        connect(engine, &RecordingEngine::stopRequested, this, [this](std::optional<Error> reason) { _stopRecord(reason); });
}

Beeper& CaptureMgr::beeper() const { return m_beeper ? *m_beeper : appBeeper(); }

// True tells the caller to give up. Every state other than idle counts as running, so a paused
// take refuses a new one too; without an engine there is nothing to protect and the answer is
// false.
bool CaptureMgr::refuseWhileRecording() {
    if (!m_recordingEngine || m_recordingEngine->state() == RecordingState::idle)
        return false;
    beeper().beep();
    AppLogger::log(QStringLiteral("[CaptureMgr] A recording is running; ignoring the new recording request"), LogLevel::info);
    return true;
}

// Keeps the options of a link for the set-up that follows. They are stored only for a recording
// mode and a config that holds something. The consumed flag is cleared on both paths, so a new
// request never inherits the auto start state of the one before.
void CaptureMgr::applyRecordingParameters(const std::optional<RecordingDeepLinkConfig>& config, CaptureMode mode) {
    m_recordingDeepLinkAutoStartConsumed = false;
    if (CaptureModes::isRecordingMode(mode) && config && !config->isEmpty()) {
        m_recordingDeepLinkConfig = config;
        AppLogger::log(QStringLiteral("[CaptureMgr] Applying recording API parameters autoStart=") + trueFalse(config->autoStart),
                       LogLevel::info);
        return;
    }
    // A still capture, or a link without options, leaves nothing of an earlier link.
    m_recordingDeepLinkConfig.reset();
}

// Closes an open source picker before another set-up takes over, with an outcome that tells this
// apart from the user's own cancel. The log line comes before the teardown because it reads the id
// of the window.
void CaptureMgr::supersedeSourcePicker() {
    SourcePickerWindow& picker = SourcePickerWindow::shared();
    const SourcePickerPanel* window = picker.window();
    if (!window)
        return;
    AppLogger::log(QStringLiteral("[SourcePickerWindow] External dismiss win#") + QString::number(window->winId())
                           + QStringLiteral("; caller takes ownership of the old session"),
                   LogLevel::info);
    picker.teardown(SourcePickerOutcome::superseded(), false);
}

// The road to a recording that begins with choosing an area. The refusals up to
// refuseWhileRecording() return before anything is changed, so a running take or a pending
// confirmation keeps its state. Once the capture is marked active and the host has begun it, the
// exits have to undo that: a missing permission does so through abandon(), a cancelled selection
// through abandonWithStoredRestore(), and a chosen target clears the active mark in
// presentRecordingPanel().
void CaptureMgr::startRecord(CaptureRequest::Source requestSource) {
    if (m_recordingURLConfirmationActive)
        return;
    if (m_recordingStopInProgress) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording is being saved; deferring new recording"), LogLevel::info);
        return;
    }
    if (refuseWhileRecording())
        return;
    AppLogger::log(QStringLiteral("[CaptureMgr] startRecord source=") + CaptureRequestSources::toRaw(requestSource), LogLevel::info);
    m_recordingDeepLinkConfig.reset();
    m_recordingDeepLinkAutoStartConsumed = false;
    if (!recordingAvailable()) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording is not available yet"), LogLevel::info);
        return;
    }
    supersedeSourcePicker();
    sendCaptureActive(true);
    if (m_host)
        m_host->beginCapture(CaptureRequestSources::isFromAppWindow(requestSource));
    // The answer comes later, on the event loop. Passing this as the context ties the continuation
    // to the coordinator's lifetime, which the captured pointer relies on.
    hasScreenRecordingPermission(source(), m_bus).then(this, [this](ScreenAccessCheck check) {
        if (check.granted()) {
            selectRecordingArea();
            return;
        }
        AppLogger::log(QStringLiteral("[CaptureMgr] Screen recording permission missing; requesting user authorization"),
                       LogLevel::warning);
        // The capture is undone before the alert, because the alert may be skipped below and the
        // undoing must happen either way.
        abandon(CaptureCancellationWindowRestore::foreground);
        if (m_permissionAlertShownThisSession)
            return;
        // Shared with the still capture gate, so one alert serves both in a session. It is set
        // before the alert opens, since that call returns with the user's answer and another
        // request could arrive in the meantime.
        m_permissionAlertShownThisSession = true;
        showScreenRecordingPermissionAlert(check.failure);
    });
}

// Turns the display a link asks for into one that exists. With displays 1 and 2 attached, a
// request for 2 returns 2, while a request for 7 logs a warning and returns the display under the
// pointer. A missing source or a failed listing ends the same way as an unknown id; no request at
// all takes the pointer's display without a warning.
std::uint32_t CaptureMgr::resolveDirectRecordingDisplay(std::optional<std::uint32_t> requested) const {
    if (!requested)
        return displayIDUnderMouse();
    if (std::shared_ptr<ScreenSource> src = source())
        if (Result<std::vector<DisplayInfo>> displays = src->displays())
            for (const DisplayInfo& d : *displays)
                if (d.id == *requested)
                    return *requested;
    AppLogger::log(QStringLiteral("[CaptureMgr] Direct recording API: displayId=") + QString::number(*requested)
                           + QStringLiteral(" invalid; using the current screen"),
                   LogLevel::warning);
    return displayIDUnderMouse();
}

// Goes to the panel without the overlay. Crop and window are cleared so that nothing of an earlier
// choice narrows the take to less than the display. The target has to be complete before
// presentRecordingPanel(), which reads it.
void CaptureMgr::startDirectRecording() {
    if (m_recordingEngine)
        m_recordingEngine->prepareForTake();
    const std::optional<std::uint32_t> requested = m_recordingDeepLinkConfig ? m_recordingDeepLinkConfig->displayId : std::nullopt;
    const std::uint32_t display = resolveDirectRecordingDisplay(requested);
    m_recordDisplayId = display;
    m_recordCropRect.reset();
    m_recordWindowId.reset();
    AppLogger::log(QStringLiteral("[CaptureMgr] Direct recording API: displayId=") + QString::number(display)
                           + QStringLiteral(" requested=") + (requested ? QString::number(*requested) : QStringLiteral("nil")),
                   LogLevel::info);
    presentRecordingPanel();
}

// Opens the overlay for a recording. A target can come back by two roads, the drawn callback and
// the completion, and both end in takeRecordingTarget() and the panel.
void CaptureMgr::selectRecordingArea() {
    if (m_recordingEngine)
        m_recordingEngine->prepareForTake();
    RegionSelectionWindow& overlay = selection();
    // Checked before any callback is assigned: the overlay is shared, and replacing the callbacks
    // of a session in progress would send its result here.
    if (overlay.isBusy()) {
        AppLogger::log(RegionSelectionWindow::busyLogLine(), LogLevel::warning);
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording selection cancelled"), LogLevel::info);
        abandonWithStoredRestore();
        return;
    }
    // The overlay stores these callbacks and may call them late; the weak pointer turns null when
    // the coordinator is destroyed, and the call then does nothing.
    const QPointer<CaptureMgr> weak(this);
    overlay.regionDrawnCallback = [weak](Selection result) {
        if (weak)
            weak->handleRecordingAreaDrawn(result);
    };
    overlay.sourcePickerRequestCallback = [weak] {
        if (weak)
            weak->switchToSourcePicker();
    };
    overlay.completion = [weak](std::optional<Selection> result) {
        if (weak)
            weak->handleRecordingSelectionResult(result);
    };
    // Raised now rather than in the queued call below, so the overlay is already marked during the
    // gap before present() runs.
    overlay.presenting = true;
    // Since the overlay outlives the choice, the paths that end a set-up have to close it
    // themselves with finish().
    overlay.keepAliveAfterSelection = true;
    // Scroll selections are switched off here because takeRecordingTarget() has no target to make
    // of one.
    overlay.enableCmdScroll = false;
    overlay.snapIntent = SnapIntent::capture;
    overlay.lastRegionKind = LastRegionKind::record;
    overlay.preferredAppClass = m_frontmostClass;
    overlay.commitSound = nullptr;
    // Queued, so the current call returns before the overlay opens. With the overlay as context,
    // the call is dropped if the overlay is destroyed first.
    QMetaObject::invokeMethod(&overlay, [&overlay] { overlay.present(true); }, Qt::QueuedConnection);
}

// Copies a choice into the three target fields. True means that all three were set, with crop and
// window never both filled; false leaves the previous target as it was, so an open panel can go on
// with it.
bool CaptureMgr::takeRecordingTarget(const Selection& result) {
    switch (result.kind) {
    case Selection::Kind::region: {
        // Outside input can only come from the overlay, whose areas lie on a screen; an
        // area that meets none would record nothing, so it never reaches the panel.
        bool onScreen = false;
        // Normalizing matters for an area with a negative size: 300,200 with size -100 by -50
        // becomes 200,150 with size 100 by 50. Any overlap with one screen is enough, but touching
        // an edge is not: on a single screen of 1920 by 1080 at the origin, an area starting at x
        // 1920 is refused. An area without width or height is refused too.
        for (const QScreen* s : QGuiApplication::screens())
            onScreen = onScreen || QRectF(s->geometry()).intersects(result.rect.normalized());
        if (!onScreen) {
            AppLogger::log(QStringLiteral("[CaptureMgr] The recording area lies outside every display; ignoring it"),
                           LogLevel::warning);
            return false;
        }
        m_recordDisplayId = result.displayId;
        // The test above uses the rectangle as the overlay gave it, in the coordinates of the Qt
        // screens. The stored copy is flipped against the main screen's height, so the two must
        // not be mixed.
        m_recordCropRect = RecordingGeometry::flipVertically(result.rect, mainScreenHeight());
        m_recordWindowId.reset();
        return true;
    }
    case Selection::Kind::window:
        m_recordDisplayId = result.displayId;
        m_recordCropRect.reset();
        m_recordWindowId = result.windowId;
        return true;
    case Selection::Kind::cmdScroll:
        return false;
    }
    return false;
}

// A refused area changes nothing here: the overlay stays open and the user can draw again.
void CaptureMgr::handleRecordingAreaDrawn(const Selection& result) {
    if (takeRecordingTarget(result))
        presentRecordingPanel();
}

// Handles the end of the selection, where no result means that the user cancelled. A refused
// region ends the set-up only if no panel is open; beside an open panel the earlier target still
// stands and the set-up continues.
void CaptureMgr::handleRecordingSelectionResult(const std::optional<Selection>& result) {
    if (!result) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording selection cancelled"), LogLevel::info);
        abandonWithStoredRestore();
        return;
    }
    if (takeRecordingTarget(*result)) {
        presentRecordingPanel();
    } else if (result->kind == Selection::Kind::region && !(m_recordingControls && m_recordingControls->isOpen())) {
        selection().finish(std::nullopt, false);
        abandonWithStoredRestore();
    }
}

// The point where the roads to a recording meet: it expects the target fields to be set, then
// configures the engine, shows the panel and starts the camera preview. The active mark is cleared
// first, so it does not linger when recording is unavailable or a panel is already open.
void CaptureMgr::presentRecordingPanel() {
    sendCaptureActive(false);
    if (!recordingAvailable())
        return;
    RecordingControls& controls = *m_recordingControls;
    // A second set-up never replaces an open panel; the panel reads the new target.
    if (controls.isOpen())
        return;
    // Runs while the panel is still closed, so its effect is to forget old request ids; an answer
    // still on its way then cannot alter the new set-up.
    clearPendingPermissionRequests();
    m_recordingSelectionClearedForSystemPrompt = false;
    const RecordingPanelConfiguration configuration = makeRecordingPanelConfiguration();
    // Not persisted, because the configuration can carry options from a link, which should hold
    // for this set-up without replacing the user's saved settings.
    applyRecordingConfiguration(configuration, false);
    const QPointer<CaptureMgr> weak(this);
    controls.setOnDismiss([weak] {
        if (weak)
            weak->recordingPanelDidDismiss();
    });
    // Stays empty for a window or a whole display. For an area it works the size out anew at each
    // call, so the panel can follow an area that is adjusted while it is open.
    RecordingControls::OutputSizeProvider provider;
    if (m_recordCropRect)
        provider = [weak]() -> std::optional<QSizeF> { return weak ? weak->recordingOutputPixelSize() : std::nullopt; };
    controls.show(configuration, m_recordDisplayId, recordedRect(), std::move(provider), [weak](const RecordingPanelAction& action) {
        if (weak)
            weak->handleRecordingPanelAction(action);
    });
    showSetupWebcamPreview();
    // Comes last, when the engine is configured and the panel is showing.
    scheduleLinkAutoStart();
}

void CaptureMgr::recordingPanelDidDismiss() {
    if (!m_recordingControls)
        return;
    if (m_recordingControls->isSetupMode())
        m_recordingControls->hide();
    stopSetupWebcamWarmup();
    // The overlay stayed on screen so the area could be adjusted beside the panel; with
    // the panel gone in set-up nothing can use it, and it would cover the desktop.
    if (m_recordingEngine && m_recordingEngine->state() == RecordingState::idle && selection().isBusy())
        selection().finish(std::nullopt, false);
}

RecordingPanelConfiguration CaptureMgr::makeRecordingPanelConfiguration() const {
    RecordingPanelConfiguration configuration = RecordingSetupOptions::make(Cfg::shared(), m_recordingDeepLinkConfig);
    configuration.outputDimensions = recordingOutputPixelSize();
    return configuration;
}

// The engine receives the configuration either way; persist decides whether it also becomes the
// saved setting. Without an engine, saving still works.
void CaptureMgr::applyRecordingConfiguration(const RecordingPanelConfiguration& configuration, bool persist) {
    if (persist)
        RecordingSetupOptions::persist(configuration, Cfg::shared());
    if (m_recordingEngine)
        m_recordingEngine->applyConfiguration(RecordingSetupOptions::forEngine(configuration));
}

// Carries out what the user does in the panel. For a setting, options starts as the engine's
// current configuration, one field is changed and the whole is applied again, so the other
// settings survive. The same value goes to Cfg for later set-ups. The engine check at the top also
// covers requestMediaAccess(), which uses the engine without testing it.
void CaptureMgr::handleRecordingPanelAction(const RecordingPanelAction& action) {
    if (!m_recordingEngine)
        return;
    RecordingEngine& engine = *m_recordingEngine;
    Cfg& cfg = Cfg::shared();
    RecordingPanelConfiguration options = engine.currentConfiguration();
    using K = RecordingPanelAction::Kind;
    switch (action.kind) {
    case K::toggleSystemAudio:
        cfg.setRecordSystemAudio(action.on());
        options.systemAudioOn = action.on();
        engine.applyConfiguration(options);
        return;
    case K::toggleMicrophone:
        cfg.setRecordMicrophone(action.on());
        options.microphoneOn = action.on();
        engine.applyConfiguration(options);
        syncPanelToggleButtons();
        // Switching off has to withdraw a pending request as well; otherwise a grant arriving
        // later would switch the microphone on again.
        if (action.on())
            requestMediaAccess(false);
        else
            cancelMediaAccess(false);
        return;
    case K::selectMicDevice:
        cfg.setSelectedMicDeviceId(action.deviceId());
        options.selectedMicDeviceId = action.deviceId();
        engine.applyConfiguration(options);
        return;
    case K::selectCameraDevice:
        cfg.setSelectedCameraDeviceId(action.deviceId());
        options.selectedCameraDeviceId = action.deviceId();
        engine.applyConfiguration(options);
        // The camera warming up is the old one: close it, then warm the new one up.
        if (engine.webcamWarmupActive())
            engine.stopWebcamWarmup().then(this, [this] { showSetupWebcamPreview(); });
        return;
    case K::toggleWebcam:
        cfg.setRecordWebcam(action.on());
        options.webcamOn = action.on();
        engine.applyConfiguration(options);
        syncPanelToggleButtons();
        updateIndicatorWebcamPreview();
        if (action.on())
            requestMediaAccess(true);
        else
            cancelMediaAccess(true);
        return;
    case K::toggleCursorTrail:
        cfg.setRecordCursorTrail(action.on());
        options.cursorTrailOn = action.on();
        engine.applyConfiguration(options);
        return;
    case K::toggleClickRipple:
        cfg.setRecordClickRipple(action.on());
        options.clickRippleOn = action.on();
        engine.applyConfiguration(options);
        return;
    case K::setWebcamPosition:
        cfg.setWebcamPosition(toRaw(action.position()));
        options.webcamPosition = action.position();
        engine.applyConfiguration(options);
        updateIndicatorWebcamPreview();
        return;
    case K::setWebcamScale: {
        // Stored and used only as a scale the picture-in-picture can take.
        const double scale = RecordingSetupOptions::webcamScale(action.scale());
        cfg.setWebcamScale(scale);
        options.webcamScale = scale;
        engine.applyConfiguration(options);
        updateIndicatorWebcamPreview();
        return;
    }
    case K::setVideoCodec:
        cfg.setVideoCodec(action.text());
        options.videoCodec = action.text();
        engine.applyConfiguration(options);
        return;
    case K::setQuality:
        cfg.setRecordQuality(action.text());
        options.quality = action.text();
        engine.applyConfiguration(options);
        return;
    case K::setFps: {
        // The value passes through the set-up rules once, so the saved rate and the engine's rate
        // are the same number.
        const int fps = RecordingSetupOptions::fps(action.fps());
        cfg.setRecordFps(fps);
        options.fps = fps;
        engine.applyConfiguration(options);
        return;
    }
    case K::pauseResume:
        if (engine.state() == RecordingState::paused)
            engine.resume();
        else
            engine.pause();
        return;
    case K::selectRecordingSource:
        switchToSourcePicker();
        return;
    case K::stop:
        _stopRecord();
        return;
    case K::restart:
        restartRecording();
        return;
    case K::cancel:
        cancelRecording();
        return;
    case K::startRecording:
        // Queued so that the panel's own handler has returned before the start begins to change
        // the panel or the engine.
        QMetaObject::invokeMethod(
                this, [this] { handleStartRequest(QStringLiteral("RecordingPanel"), true); }, Qt::QueuedConnection);
        return;
    }
}

void CaptureMgr::syncPanelToggleButtons() {
    if (!m_recordingControls || !m_recordingControls->isOpen())
        return;
    if (const auto current = m_recordingControls->currentConfiguration())
        m_recordingControls->syncToggleButtons(current->microphoneOn, current->webcamOn);
}

// Dropping the ids is what disarms the running requests: their answers still arrive, but no longer
// match and are ignored.
void CaptureMgr::clearPendingPermissionRequests() {
    m_microphonePermissionRequestId.reset();
    m_cameraPermissionRequestId.reset();
    showPermissionPending(Device::microphone, false);
    showPermissionPending(Device::camera, false);
}

// The start button is evaluated again after each change, since a pending request can bear on
// whether a start is allowed.
void CaptureMgr::showPermissionPending(Device device, bool pending) {
    if (!m_recordingControls || !m_recordingControls->isOpen())
        return;
    m_recordingControls->setPermissionPending(device, pending);
    m_recordingControls->updateStartButtonEnabled();
}

// Makes room for a system prompt by closing the overlay, hiding the panel, stopping the camera and
// forgetting the area or window. The display id is kept. With closePanel false the panel is merely
// hidden and the capture stays begun at the host; with true the whole set-up ends and the user has
// to choose again.
void CaptureMgr::clearRecordingAnchorForSystemPrompt(bool closePanel) {
    selection().finish(std::nullopt, false);
    if (m_recordingControls)
        m_recordingControls->hide();
    stopSetupWebcamWarmup();
    // Has to be asked before the resets below, which remove the very target it looks for.
    if (hasRecordingAnchor())
        m_recordingSelectionClearedForSystemPrompt = true;
    m_recordCropRect.reset();
    m_recordWindowId.reset();
    if (!closePanel)
        return;
    AppLogger::log(
            QStringLiteral(
                    "[CaptureMgr] Permission dialog cleared the recording anchor; closing the panel and requiring a new selection"),
            LogLevel::info);
    if (m_recordingControls)
        m_recordingControls->dismiss();
    if (m_host)
        m_host->endCapture(CaptureCancellationWindowRestore::foreground);
    sendCaptureActive(false);
}

// Asks for the microphone or the camera and applies the answer to the engine. If the system has
// not decided yet, the target is cleared first, and whether the panel closes depends on there
// having been one. The caller must have made sure that an engine is set.
void CaptureMgr::requestMediaAccess(bool camera) {
    RecordingEngine& engine = *m_recordingEngine;
    const Device device = camera ? Device::camera : Device::microphone;
    // A system prompt would cover the overlay and the area it shows; the user chooses
    // again afterwards.
    if ((camera ? engine.cameraAccess() : engine.microphoneAccess()) == MediaAccess::notDetermined)
        clearRecordingAnchorForSystemPrompt(hasRecordingAnchor());
    // Marks this request as the current one. If the user switches on (id A), off, and on again (id
    // B), the answer to A finds B stored and is dropped, while the answer to B matches and is
    // applied.
    const QUuid id = QUuid::createUuid();
    (camera ? m_cameraPermissionRequestId : m_microphonePermissionRequestId) = id;
    showPermissionPending(device, true);
    QFuture<bool> answer = camera ? engine.requestCameraAccess() : engine.requestMicrophoneAccess();
    answer.then(this, [this, camera, device, id](bool granted) {
        std::optional<QUuid>& current = camera ? m_cameraPermissionRequestId : m_microphonePermissionRequestId;
        // A newer request, or a clearing, owns the state now.
        if (current != id)
            return;
        current.reset();
        showPermissionPending(device, false);
        // The engine may have been taken away while the answer was pending.
        if (!m_recordingEngine)
            return;
        // Read again instead of kept from the time of the request, so that settings changed while
        // the prompt was open are not undone. A refusal switches the option off in the engine; the
        // saved setting is not touched here.
        RecordingPanelConfiguration options = m_recordingEngine->currentConfiguration();
        (camera ? options.webcamOn : options.microphoneOn) = granted;
        m_recordingEngine->applyConfiguration(options);
        if (granted)
            showSetupWebcamPreview();
        else if (m_recordingControls)
            m_recordingControls->showPermissionAlert(device);
    });
}

// Withdraws a pending request by clearing its id, which makes the later answer miss. The
// microphone needs no more than that, while the camera may already be warming up for the preview
// and has to be stopped.
void CaptureMgr::cancelMediaAccess(bool camera) {
    const Device device = camera ? Device::camera : Device::microphone;
    (camera ? m_cameraPermissionRequestId : m_microphonePermissionRequestId).reset();
    showPermissionPending(device, false);
    if (!camera)
        return;
    if (m_recordingControls && m_recordingControls->isSetupMode())
        m_recordingControls->hide();
    stopSetupWebcamWarmup();
}

} // namespace vesk
