#pragma once

#include "capture/CaptureHost.h"
#include "capture/CaptureRequest.h"
#include "capture/CaptureResult.h"
#include "capture/RecordingControls.h"
#include "capture/RecordingDeepLinkConfig.h"
#include "capture/RegionSelectionWindow.h"
#include "capture/ScreenPermissionAlert.h"
#include "capture/ScreenRecordingPermission.h"
#include "foundation/Error.h"
#include "recording/values/RecordingPanelConfiguration.h"

#include <QDBusConnection>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class Beeper;
class CaptureLibrary;
class FileManagerReveal;
class TrimDialogPresenter;
class RecordingControls;
class RecordingEngine;
struct RecordingPanelAction;
struct RecordingPanelConfiguration;
struct RecordingSegment;
struct RecordingStopResult;
struct SourcePickerOutcome;
struct WindowInfo;
class ScreenSource;
class ScrollCapture;
class ShutterSoundPlayer;
class Timer;
class TimerFactory;
namespace x11 {
class X11ActiveWindowWatcher;
}

// The coordinator of every capture: a request from the tray menu, the main window's
// toolbar or a link comes in through start(); it asks for a recording link's consent, gets
// the main window out of the way, checks that the screen can be read, lets the user choose
// on the selection overlay (or takes the display under the pointer) and delivers the image
// in handleResult(): shutter, image file, editor, clipboard, library.
//
// start() returns at once; the work goes on in continuations on the GUI thread that
// nobody keeps or cancels. Every end of a capture sends false on captureActiveSent, and
// unless the capture was delivered the main window comes back through the host.
//
// Recordings and scroll captures leave this road at the dispatch. A recording request goes
// on to the recording set-up (CaptureMgrRecording.cpp): the target is chosen on the
// overlay or in the source picker, the panel opens with the options, and the engine gets
// them. Until the recording controls and the engine are registered, a recording request
// ends with "Recording is not available yet", and a scroll request likewise with "Scroll
// capture is not available yet". GUI thread only.
class CaptureMgr : public QObject {
    Q_OBJECT
public:
    // The argument with which "Quit & Reopen" starts the new instance, followed by this
    // process's id: the new one waits for this one to exit before it takes over.
    static constexpr const char* kRelaunchAfterArgument = "--after-exit-of";
    // Seconds within which a second shutter stays silent.
    static constexpr double kShutterInterval = 1.5;
    // After the end of a capture, the wait before its freed memory is handed back: long
    // enough for the editor's and the library's follow-up work on the image (thumbnail,
    // first paint) to be over, short enough that the memory is back before the user looks.
    static constexpr std::chrono::milliseconds kFreedMemoryReturnDelay{1000};

    // The application's coordinator, made on first use (the shell touches it at launch);
    // it lives to the end of the process.
    static CaptureMgr& shared();

    // Makes the shutter player (the shared one unless one is given) and starts following
    // the active window of other applications.
    explicit CaptureMgr(ShutterSoundPlayer* shutter = nullptr, QObject* parent = nullptr);
    ~CaptureMgr() override;

    // --- Neighbours, registered by the application shell (not owned) ---
    void setHost(CaptureHost* host) { m_host = host; }
    void setLibrary(CaptureLibrary* library) { m_library = library; }
    // Files the takes that a recorder left without an entry (the program ended while it
    // recorded) in the library, each with its cursor file and a project, and tells the
    // user once. The shell calls it at launch, once the library and engine are set.
    void recoverUnlistedRecordings();
    // The panel, the indicator and the link consent; with the engine, recordings can be
    // set up.
    void setRecordingControls(RecordingControls* controls) { m_recordingControls = controls; }
    void setRecordingEngine(RecordingEngine* engine);
    bool recordingAvailable() const { return m_recordingControls && m_recordingEngine; }
    void setScrollCapture(ScrollCapture* scroll) { m_scroll = scroll; }
    bool scrollCaptureAvailable() const { return m_scroll != nullptr; }
    // Without one, a message box.
    void setPermissionAlertPresenter(ScreenPermissionAlertPresenter* presenter) { m_alertPresenter = presenter; }

    // --- Collaborators (defaults: the session's screen and bus, the shared overlay, the
    // system clock, this executable and QCoreApplication::quit) ---
    void setScreenSource(std::shared_ptr<ScreenSource> source);
    void setSessionBus(QDBusConnection bus) { m_bus = bus; }
    void setSelectionWindow(RegionSelectionWindow* selection) { m_selection = selection; }
    void setTimerFactory(TimerFactory* timers) { m_timers = timers; }
    void setRelaunchProgram(const QString& program) { m_relaunchProgram = program; }
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    // The alert sound of a refused request (default: the application's).
    void setBeeper(Beeper* beeper) { m_beeper = beeper; }
    // Shows the alert of a recording that cannot start: title and text. Modal by default.
    void setRecordingFailurePresenter(std::function<void(const QString&, const QString&)> present) {
        m_failurePresenter = std::move(present);
    }
    // Asks for the range of a trim (default: the "Trim Video" dialog).
    void setTrimDialogPresenter(TrimDialogPresenter* presenter) { m_trimPresenter = presenter; }

    // --- Operations ---
    void start(const CaptureRequest& request);
    void handleResult(const CaptureResult& result);
    // The display the pointer is on (its screen's display), else the primary display.
    std::uint32_t displayIDUnderMouse() const;
    // Modal; once per launch from the permission gate.
    void showScreenRecordingPermissionAlert(ScreenAccessCheck::Failure failure);
    // Starts a new instance of the application and quits 0.4 s after it started.
    void relaunchApplication();

    // --- Recording set-up ---
    // The tray's "Record Screen...": the overlay in its recording configuration, after
    // the permission gate.
    void startRecord(CaptureRequest::Source source);
    // The movie's size in pixels for the current target; what the panel shows and what
    // the engine records.
    std::optional<QSizeF> recordingOutputPixelSize() const;
    RecordingPanelConfiguration makeRecordingPanelConfiguration() const;
    // The engine's options from `configuration`; with `persist` also the settings.
    void applyRecordingConfiguration(const RecordingPanelConfiguration& configuration, bool persist);
    void handleRecordingPanelAction(const RecordingPanelAction& action);
    void switchToSourcePicker();
    void handleSourcePickerOutcome(const SourcePickerOutcome& outcome);
    // The target window in front and on the current desktop; calls `done` with nothing on
    // success, else windowNotFound or targetWindowNotVisible.
    void activateRecordingTargetWindow(std::uint32_t windowId, std::function<void(std::optional<Error>)> done);
    // "Target Window Not in Current Space" or "Recording Failed to Start".
    void showRecordingStartFailure(const Error& error);

    // --- The take (CaptureMgrRecordingTake.cpp, CaptureMgrRecordingSave.cpp) ---
    // A start asked for by the panel's Start ("RecordingPanel", interactive) or by a
    // link's own start ("API autoStart").
    void handleStartRequest(const QString& origin, bool interactive);
    bool isPermissionRequestPending() const { return m_microphonePermissionRequestId || m_cameraPermissionRequestId; }
    // Ends the take and keeps it: the panel's Stop and Esc, vesk://recording/stop, and
    // the engine when its writer failed or its source went (`reason`). Returns at once.
    void _stopRecord(std::optional<Error> reason = std::nullopt);
    // Throws the take away and records the same target again.
    void restartRecording();
    // Throws the take away and closes the recording's windows.
    void cancelRecording();
    // The windows a recording leaves out, after the indicator frames the target.
    std::vector<std::uint32_t> frameRecordingTarget(std::uint32_t displayId, const std::optional<QRectF>& cropRect,
                                                    std::optional<std::uint32_t> windowId);
    // Deletes, for good, every file a discarded take left: each recovery file, the movie
    // and the webcam movie, with the files named after them.
    void discardRecordingFiles(const RecordingStopResult& result);
    // The "Trim Video" dialog for a movie of `duration` seconds, then the cut beside it
    // and the file manager. Returns at once.
    void showTrimDialog(const QString& moviePath, double duration);
    // Called when a trim dialog's work is over (tests wait for it).
    void setTrimFinishedHook(std::function<void()> hook) { m_trimFinished = std::move(hook); }

    // The guards of the take, as the tests read them.
    bool startupTaskRunning() const { return m_startupTask != nullptr; }
    const QUuid& recordingStartupToken() const { return m_recordingStartupToken; }
    const std::optional<QUuid>& recordingFinalizationOwnerToken() const { return m_recordingFinalizationOwnerToken; }

    // --- State ---
    bool captureActive() const { return m_captureActive; }
    // Sends on the capture flag; every send is delivered, also a repeated value. The
    // recording set-up sends on it too.
    void sendCaptureActive(bool active);
    bool permissionAlertShownThisSession() const { return m_permissionAlertShownThisSession; }
    bool recordingURLConfirmationActive() const { return m_recordingURLConfirmationActive; }
    // Set by the recording stop while it saves a recording: captures wait for it.
    bool recordingStopInProgress() const { return m_recordingStopInProgress; }
    void setRecordingStopInProgress(bool inProgress) { m_recordingStopInProgress = inProgress; }
    // The last window of another application that was active, and its class: the
    // selection overlay prefers that application's windows. Empty on Wayland.
    const std::optional<QString>& preCaptureFrontmostClass() const { return m_frontmostClass; }
    // The recording target: the display, an area of it (global points, y-up from the
    // main screen's lower-left corner, as the engine takes it) or a window.
    std::uint32_t recordDisplayId() const { return m_recordDisplayId; }
    const std::optional<QRectF>& recordCropRect() const { return m_recordCropRect; }
    std::optional<std::uint32_t> recordWindowId() const { return m_recordWindowId; }
    const std::optional<RecordingDeepLinkConfig>& recordingDeepLinkConfig() const { return m_recordingDeepLinkConfig; }
    bool recordingSelectionClearedForSystemPrompt() const { return m_recordingSelectionClearedForSystemPrompt; }
    const std::optional<QUuid>& microphonePermissionRequestId() const { return m_microphonePermissionRequestId; }
    const std::optional<QUuid>& cameraPermissionRequestId() const { return m_cameraPermissionRequestId; }
    std::optional<std::uint32_t> preCaptureFrontmostWindow() const { return m_frontmostWindow; }

signals:
    // A stop has ended, saved or not (tests wait for it).
    void recordingStopFinished();
    // A capture or recording set-up is (true) or is no longer (false) under way.
    void captureActiveSent(bool active);

private:
    using Selection = RegionSelectionWindow::Result;

    void runCaptureTask(const CaptureRequest& request);
    void performCapture(const CaptureRequest& request);
    void selectCaptureArea(SnapIntent intent);
    void handleAreaSelection(const std::optional<Selection>& result);
    void captureSelection(const Selection& result);
    void captureWholeDisplay(std::uint32_t displayId);
    void startScrollCapture();
    void captureSelectedScroll(const Selection& result);
    void finishScrollCapture(const std::optional<CaptureResult>& result);
    void finishSelectedScrollCapture(const std::optional<CaptureResult>& result);
    // A capture without a result: flag off, main window back as `restore` says.
    void abandon(CaptureCancellationWindowRestore restore);
    void abandonWithStoredRestore();
    void deliver(const std::optional<CaptureResult>& result);
    void deliverWritten(const CaptureResult& result, const std::optional<QString>& filePath);
    void trackFrontmostApplication();

    // Recording set-up (CaptureMgrRecording.cpp, CaptureMgrRecordingTarget.cpp).
    bool refuseWhileRecording();
    void applyRecordingParameters(const std::optional<RecordingDeepLinkConfig>& config, CaptureMode mode);
    void supersedeSourcePicker();
    void startDirectRecording();
    std::uint32_t resolveDirectRecordingDisplay(std::optional<std::uint32_t> requested) const;
    void selectRecordingArea();
    void handleRecordingAreaDrawn(const Selection& result);
    void handleRecordingSelectionResult(const std::optional<Selection>& result);
    bool takeRecordingTarget(const Selection& result);
    void presentRecordingPanel();
    void recordingPanelDidDismiss();
    void syncPanelToggleButtons();
    void clearPendingPermissionRequests();
    void clearRecordingAnchorForSystemPrompt(bool closePanel);
    void requestMediaAccess(bool camera);
    void cancelMediaAccess(bool camera);
    void updateIndicatorWebcamPreview();
    void showSetupWebcamPreview();
    void stopSetupWebcamWarmup();
    void activatePickedWindow(std::uint32_t windowId);
    bool hasRecordingAnchor() const { return m_recordCropRect || m_recordWindowId; }

    // The take. A start-up or restart is one of these, owned here while it runs; it is
    // cancelled by a flag, and it is current while its token is the coordinator's.
    struct StartupTask {
        QUuid token;
        bool cancelled = false;
    };
    using Task = std::shared_ptr<StartupTask>;
    void ensureMediaPermissions(std::optional<RecordingPanelConfiguration> configuration, bool interactive,
                                std::function<void(bool)> done);
    void askCameraAccess(bool interactive, bool cleared, std::function<void(bool)> done);
    // Shows on the open panel whether `device` waits for the user's answer to an access
    // prompt; Start is enabled only while nothing waits.
    void showPermissionPending(RecordingControls::Device device, bool pending);
    void scheduleLinkAutoStart();
    void beginRecordingStartup();
    void runRecordingStartup(const Task& task, std::optional<std::uint32_t> windowId, std::uint32_t displayId,
                             std::optional<QRectF> cropRect, std::optional<RecordingPanelConfiguration> configuration);
    void startRecorderForStartup(const Task& task, std::uint32_t displayId, std::optional<QRectF> cropRect,
                                 std::optional<std::uint32_t> windowId, std::optional<RecordingPanelConfiguration> configuration);
    // The cancelled and failure paths of a start-up (or, with `restart`, a restart).
    void startupCancelled(const Task& task, bool restart);
    void startupFailed(const Task& task, const Error& error, bool restart);
    void abandonStartupOutput(const QUuid& token, std::function<void()> done);
    bool isCurrent(const Task& task) const { return task->token == m_recordingStartupToken; }
    // The end of every start-up or restart: the running task is forgotten only while it
    // is the current one.
    void endTask(const Task& task);
    std::vector<std::uint32_t> exclusionList(std::uint32_t displayId, const std::optional<QRectF>& cropRect,
                                             std::optional<std::uint32_t> windowId);
    void runRecordingRestart(const Task& task);
    void restartRecorder(const Task& task);
    void finalizeStoppedRecording(const QUuid& superseded, std::optional<Error> reason);
    void releaseStopOwnership(const QUuid& superseded);
    void saveFinishedRecording(const QString& mainPath, const std::optional<QString>& webcamPath,
                               const std::vector<RecordingSegment>& segments, std::function<void()> done);
    // `always`: a project also for a single segment (a recovered take gets one).
    void writeRecordingSegmentSidecar(const QString& moviePath, const std::optional<QString>& webcamPath,
                                      const std::vector<RecordingSegment>& segments, double duration, bool always = false);
    void recoverRecordings(QStringList movies, QStringList recovered);
    void showRecordingInterruptionNotice(const Error& reason);
    void revealFiles(const QStringList& paths);
    bool isWriterFailure(const Error& error) const;
    void finishTrim();
    // Frames in Qt's logical coordinates (y-down).
    QRectF displayFrameLogical(std::uint32_t displayId) const;
    std::optional<WindowInfo> recordingWindowContext(std::uint32_t windowId) const;
    std::optional<QRectF> windowFrameLogical(const WindowInfo& window) const;
    // The rectangle a target records (the panel is placed against it) and the one the
    // set-up indicator frames.
    QRectF recordedRect() const;
    QRectF indicatorRect() const;
    Beeper& beeper() const;

    bool overlayBusy() const;
    RegionSelectionWindow& selection() const;
    ShutterSoundPlayer& shutter() const { return *m_shutter; }
    // A capture's images are freed by now or soon (the editor has its copy, the PNG is
    // written): the memory they leave behind is handed back to the system a moment after
    // the last capture ended, unless another has begun (FreedMemory.h says why).
    void scheduleFreedMemoryReturn();
    void returnFreedMemory();
    std::shared_ptr<ScreenSource> source() const;
    TimerFactory& timers() const;
    ScreenPermissionAlertPresenter& alertPresenter();

    bool m_captureActive = false;
    bool m_permissionAlertShownThisSession = false;
    bool m_recordingURLConfirmationActive = false;
    bool m_recordingStopInProgress = false;
    std::optional<QString> m_frontmostClass;
    std::optional<std::uint32_t> m_frontmostWindow;
    std::unique_ptr<x11::X11ActiveWindowWatcher> m_frontmostWatcher;

    ShutterSoundPlayer* m_shutter = nullptr;
    CaptureHost* m_host = nullptr;
    CaptureLibrary* m_library = nullptr;
    RecordingControls* m_recordingControls = nullptr;
    ScrollCapture* m_scroll = nullptr;
    ScreenPermissionAlertPresenter* m_alertPresenter = nullptr;
    std::unique_ptr<MessageBoxPermissionAlertPresenter> m_messageBox;
    std::shared_ptr<ScreenSource> m_source;
    bool m_sourceSet = false;
    QDBusConnection m_bus;
    RegionSelectionWindow* m_selection = nullptr;
    TimerFactory* m_timers = nullptr;
    std::unique_ptr<Timer> m_freedMemoryReturn;
    QString m_relaunchProgram;
    std::function<void()> m_quit;

    RecordingEngine* m_recordingEngine = nullptr;
    Beeper* m_beeper = nullptr;
    std::function<void(const QString&, const QString&)> m_failurePresenter;
    std::uint32_t m_recordDisplayId = 0;
    std::optional<QRectF> m_recordCropRect; // y-up
    std::optional<std::uint32_t> m_recordWindowId;
    std::optional<RecordingDeepLinkConfig> m_recordingDeepLinkConfig;
    bool m_recordingDeepLinkAutoStartConsumed = false;
    bool m_recordingSelectionClearedForSystemPrompt = false;
    std::optional<QUuid> m_microphonePermissionRequestId;
    std::optional<QUuid> m_cameraPermissionRequestId;
    Task m_startupTask;
    QUuid m_recordingStartupToken = QUuid::createUuid();
    std::optional<QUuid> m_recordingFinalizationOwnerToken;
    TrimDialogPresenter* m_trimPresenter = nullptr;
    std::unique_ptr<TrimDialogPresenter> m_trimDialog;
    std::unique_ptr<FileManagerReveal> m_reveal;
    std::function<void()> m_trimFinished;
    // Moves on whenever the set-up leaves a picked window's activation behind (a new
    // switch to the picker or a new set-up): that activation then ends without a word.
    int m_activationGeneration = 0;
};

} // namespace vesk
