// The take of a recording: the start request and its media access, the start-up task,
// the stop, the restart and the cancel, and the deletion of a discarded take.
//
// A start-up or restart is a StartupTask owned through m_startupTask and resumed in
// GUI-thread continuations. Whatever supersedes it sets its `cancelled` flag and puts a
// fresh token into m_recordingStartupToken; the task checks the flag and compares the
// token after each of its waits, and forgets itself at its end only while it is current
// (endTask). A stop that finds a start-up still running takes its output over through
// m_recordingFinalizationOwnerToken, so that the superseded start-up neither stops the
// engine nor deletes what the stop is about to save.
#include "capture/CaptureMgr.h"

#include "capture/CaptureLibrary.h"
#include "capture/RecordingControls.h"
#include "capture/RecordingEngine.h"
#include "capture/ScreenCaptureSvc.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "recording/values/RecordingGeometry.h"
#include "ui/MainScreen.h"

#include <QFile>
#include <QPointer>

#include <unistd.h>

#include <limits>
#include <set>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Device = RecordingControls::Device;

// The screen settles with the indicator on it before the first frame is taken.
constexpr auto kStartupPause = 80ms;

// Only the domain is compared. Callers use the answer to choose between startupCancelled, which
// tells the user nothing, and startupFailed, which shows a message.
bool isCancellation(const Error& error) { return error.domain == QLatin1StringView("vesk.cancelled"); }

// Permanent removal of one file a discarded take left; a link is removed, never what it
// points to. A file that is already gone, or cannot go, is no failure.
void unlinkQuietly(const QString& path) {
    if (path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
}

} // namespace

// --- The start request ---

void CaptureMgr::handleStartRequest(const QString& origin, bool interactive) {
    const QString prefix = QStringLiteral("[CaptureMgr] ") + origin;
    if (!m_recordingControls || !m_recordingControls->isOpen()) {
        AppLogger::log(prefix + QStringLiteral(" No recording panel; ignoring start request"), LogLevel::warning);
        return;
    }
    // A request is already waiting for the user's answer, and a second start would ask again over
    // it. The beep tells the user that the click was noticed.
    if (isPermissionRequestPending()) {
        AppLogger::log(prefix + QStringLiteral(" Permission request pending; ignoring start request"), LogLevel::warning);
        beeper().beep();
        return;
    }
    // Read before the questions are asked, so the devices asked about are those switched on at the
    // moment of the request. beginRecordingStartup reads the panel once more after the answers.
    const std::optional<RecordingPanelConfiguration> configuration = m_recordingControls->currentConfiguration();
    // The callback may run much later, from the answer to a permission request, so it must not
    // assume that the manager still exists.
    const QPointer<CaptureMgr> weak(this);
    ensureMediaPermissions(configuration, interactive, [weak, prefix](bool ok) {
        if (!weak)
            return;
        CaptureMgr& self = *weak;
        if (!ok) {
            self.beeper().beep();
            return;
        }
        if (self.m_recordingSelectionClearedForSystemPrompt) {
            // A cleared area or window would leave only the display: the start would
            // record the whole screen, which nobody chose.
            AppLogger::log(prefix + QStringLiteral(" Permission flow cleared the selection; recording aborted to avoid "
                                                   "unintended full-screen capture"),
                           LogLevel::warning);
            self.beeper().beep();
            if (self.m_recordingControls)
                self.m_recordingControls->dismiss();
            if (self.m_host)
                self.m_host->endCapture(CaptureCancellationWindowRestore::foreground);
            // Forgotten along with the closed panel, so that a later start cannot pick up a target
            // from this aborted one.
            self.m_recordCropRect.reset();
            self.m_recordWindowId.reset();
            return;
        }
        AppLogger::log(prefix + QStringLiteral(" Starting recording"), LogLevel::info);
        self.beginRecordingStartup();
    });
}

// Asks for the microphone first and the camera second, and only for devices that are switched on.
// `done` runs at once when there is nothing to ask, otherwise from a continuation on this object,
// so callers must work with both. With both devices off, for example, it gets true before this
// function returns.
void CaptureMgr::ensureMediaPermissions(std::optional<RecordingPanelConfiguration> configuration, bool interactive,
                                        std::function<void(bool)> done) {
    if (!configuration || !m_recordingEngine) {
        done(true);
        return;
    }
    const bool webcamOn = configuration->webcamOn;
    if (!configuration->microphoneOn) {
        // Nothing has been cleared for a prompt at this point, hence the false passed on as
        // `cleared`.
        if (webcamOn)
            askCameraAccess(interactive, false, std::move(done));
        else
            done(true);
        return;
    }
    bool cleared = false;
    // An undecided access means that the system will prompt. hasRecordingAnchor is asked before
    // the clearing, because `cleared` has to tell whether there was a selection to lose. A start
    // that is not interactive keeps its selection.
    if (m_recordingEngine->microphoneAccess() == MediaAccess::notDetermined && interactive) {
        cleared = hasRecordingAnchor();
        clearRecordingAnchorForSystemPrompt(false);
    }
    // Set before the request and taken back first thing in the answer, whether granted or not. A
    // path that left it set would keep the panel showing a question nobody is asking any more.
    showPermissionPending(Device::microphone, true);
    m_recordingEngine->requestMicrophoneAccess().then(this, [this, cleared, interactive, webcamOn, done](bool granted) {
        showPermissionPending(Device::microphone, false);
        if (!granted) {
            if (m_recordingControls)
                m_recordingControls->showPermissionAlert(Device::microphone);
            done(false);
            return;
        }
        if (webcamOn) {
            askCameraAccess(interactive, cleared, done);
            return;
        }
        // Access was granted, but the prompt cost the user the selection. The start ends with
        // false instead of going on without a target; the caller then only beeps, and the next
        // attempt finds the access already decided.
        if (cleared && interactive) {
            if (m_recordingControls)
                m_recordingControls->dismiss();
            m_recordCropRect.reset();
            m_recordWindowId.reset();
            done(false);
            return;
        }
        done(true);
    });
}

// Reached directly when the microphone is off, or from the microphone's answer. By then the engine
// may have changed, so it is checked again here. The steps match those for the microphone: clear
// if a prompt will come, show it as pending, ask, then decide.
void CaptureMgr::askCameraAccess(bool interactive, bool cleared, std::function<void(bool)> done) {
    if (!m_recordingEngine) {
        done(false);
        return;
    }
    if (m_recordingEngine->cameraAccess() == MediaAccess::notDetermined && interactive) {
        cleared = hasRecordingAnchor();
        clearRecordingAnchorForSystemPrompt(false);
    }
    showPermissionPending(Device::camera, true);
    m_recordingEngine->requestCameraAccess().then(this, [this, cleared, interactive, done](bool granted) {
        showPermissionPending(Device::camera, false);
        if (!granted) {
            if (m_recordingControls)
                m_recordingControls->showPermissionAlert(Device::camera);
            done(false);
            return;
        }
        // As with the microphone, a grant does not bring the selection back, so the set-up is
        // closed and has to be made anew.
        if (cleared && interactive) {
            if (m_recordingControls)
                m_recordingControls->dismiss();
            m_recordCropRect.reset();
            m_recordWindowId.reset();
            done(false);
            return;
        }
        done(true);
    });
}

void CaptureMgr::scheduleLinkAutoStart() {
    if (!m_recordingDeepLinkConfig || !m_recordingDeepLinkConfig->autoStart)
        return;
    if (m_recordingDeepLinkAutoStartConsumed)
        return;
    // Once per set-up: coming back from the source picker opens the panel again.
    m_recordingDeepLinkAutoStartConsumed = true;
    // Queued, so the caller finishes its own work before the start request examines the panel.
    QMetaObject::invokeMethod(
            this,
            [this] {
                // Worked out when the queued call runs, not when it was scheduled. A link with
                // directStart set gives interactive = false, which keeps the selection from being
                // cleared for a prompt; if the link's configuration has gone by then, the start
                // counts as interactive.
                const bool interactive = !(m_recordingDeepLinkConfig && m_recordingDeepLinkConfig->directStart);
                handleStartRequest(QStringLiteral("API autoStart"), interactive);
            },
            Qt::QueuedConnection);
}

// --- The start-up task ---

void CaptureMgr::beginRecordingStartup() {
    // The condition covers both tests: a missing or closed panel gives no configuration. Nothing
    // is applied then, and the start-up falls back to what the engine is set to.
    const std::optional<RecordingPanelConfiguration> configuration =
            m_recordingControls && m_recordingControls->isOpen() ? m_recordingControls->currentConfiguration() : std::nullopt;
    // A recording set up by a link with options never changes the stored settings.
    if (configuration)
        applyRecordingConfiguration(*configuration, !m_recordingDeepLinkConfig);
    if (m_recordingControls && m_recordingControls->isOpen())
        m_recordingControls->disableAllControls();
    RegionSelectionWindow& overlay = selection();
    // The area the user adjusted on the overlay after drawing it is what is recorded,
    // and what the next set-up offers.
    if (const auto live = overlay.currentSelection()) {
        // The adjusted area replaces a window chosen earlier, so the window id has to go;
        // otherwise the start-up would go on to activate that window. The crop is stored flipped
        // against the overlay's coordinates, and frameRecordingTarget flips it back with the same
        // screen height.
        m_recordDisplayId = live->first;
        m_recordCropRect = RecordingGeometry::flipVertically(live->second, mainScreenHeight());
        m_recordWindowId.reset();
        overlay.saveLastRegion(overlay.lastRegionKind, live->first, live->second);
    }
    // Copies for this start-up alone: its later steps run after waits, during which the members
    // may be reset or set for another target. A restart reads the members instead.
    const std::uint32_t displayId = m_recordDisplayId;
    const std::optional<QRectF> cropRect = m_recordCropRect;
    const std::optional<std::uint32_t> windowId = m_recordWindowId;
    // Must come after the selection has been read from the overlay above.
    overlay.finish(std::nullopt, false);
    // A claim left by an earlier stop must not cover the output of the start-up that begins here.
    m_recordingFinalizationOwnerToken.reset();
    if (m_startupTask)
        m_startupTask->cancelled = true;
    // The token and m_startupTask are both in place before the task is queued, so its first check
    // finds it current. An older task still waiting somewhere fails that check as well as finding
    // its flag set.
    m_recordingStartupToken = QUuid::createUuid();
    auto task = std::make_shared<StartupTask>();
    task->token = m_recordingStartupToken;
    m_startupTask = task;
    QMetaObject::invokeMethod(
            this, [this, task, windowId, displayId, cropRect, configuration] {
                runRecordingStartup(task, windowId, displayId, cropRect, configuration);
            },
            Qt::QueuedConnection);
}

void CaptureMgr::runRecordingStartup(const Task& task, std::optional<std::uint32_t> windowId, std::uint32_t displayId,
                                     std::optional<QRectF> cropRect, std::optional<RecordingPanelConfiguration> configuration) {
    // A display or an area can be recorded at once. A window is activated first, and the recorder
    // starts only when that has answered without an error.
    if (!windowId) {
        startRecorderForStartup(task, displayId, cropRect, windowId, configuration);
        return;
    }
    activateRecordingTargetWindow(*windowId, [this, task, displayId, cropRect, windowId, configuration](std::optional<Error> error) {
        if (error) {
            if (isCancellation(*error))
                startupCancelled(task, false);
            else
                startupFailed(task, *error, false);
            return;
        }
        startRecorderForStartup(task, displayId, cropRect, windowId, configuration);
    });
}

void CaptureMgr::startRecorderForStartup(const Task& task, std::uint32_t displayId, std::optional<QRectF> cropRect,
                                         std::optional<std::uint32_t> windowId,
                                         std::optional<RecordingPanelConfiguration> configuration) {
    // Activating the window can take a while, and a stop, a cancel or a newer start may have come
    // in between. This check comes before the indicator is shown.
    if (task->cancelled || !isCurrent(task)) {
        startupCancelled(task, false);
        return;
    }
    // This call also puts the indicator on screen, which is why it stands before the pause: the
    // pause gives the indicator time to appear, and its windows are already in the list handed to
    // the recorder.
    const std::vector<std::uint32_t> excluded = exclusionList(displayId, cropRect, windowId);
    if (m_recordingControls && m_recordingEngine) {
        const RecordingPanelConfiguration preview = configuration ? *configuration : m_recordingEngine->currentConfiguration();
        m_recordingControls->updateWebcamPreview(preview.webcamOn, preview.webcamPosition, preview.webcamScale);
    }
    timers().singleShot(kStartupPause, this, [this, task, displayId, cropRect, windowId, excluded, configuration] {
        // The flag alone is enough here, since whatever replaces a running task sets it together
        // with the new token.
        if (task->cancelled) {
            // Called off before the recorder started: nothing to undo, nothing to say.
            if (m_recordingControls)
                m_recordingControls->hide();
            endTask(task);
            return;
        }
        if (!m_recordingEngine) {
            endTask(task);
            return;
        }
        m_recordingEngine->start(displayId, cropRect, windowId, excluded)
                .then(this, [this, task, configuration](const Result<QString>& started) {
                    if (!started) {
                        if (isCancellation(started.error()))
                            startupCancelled(task, false);
                        else
                            startupFailed(task, started.error(), false);
                        return;
                    }
                    // The recorder runs and nobody has called the start-up off. Ending the task
                    // here matters to a later stop: with m_startupTask empty it has no start-up to
                    // take over from and simply saves the take.
                    if (!task->cancelled && isCurrent(task)) {
                        if (m_recordingControls && m_recordingEngine) {
                            const RecordingPanelConfiguration now = m_recordingEngine->currentConfiguration();
                            m_recordingControls->updateWebcamPreview(now.webcamOn, now.webcamPosition, now.webcamScale);
                            // The preview follows what the engine really uses, while the buttons
                            // show what was chosen in the panel when the start was requested, if
                            // there was a configuration.
                            const RecordingPanelConfiguration& switches = configuration ? *configuration : now;
                            if (m_recordingControls->isOpen())
                                m_recordingControls->syncToggleButtons(switches.microphoneOn, switches.webcamOn);
                        }
                        endTask(task);
                        return;
                    }
                    // Superseded while the recorder was starting: it now runs although this task
                    // no longer counts, so it has to be stopped and its files removed, unless a
                    // stop has claimed them.
                    abandonStartupOutput(task->token, [this, task] {
                        if (m_recordingControls)
                            m_recordingControls->hide();
                        endTask(task);
                    });
                });
    });
}

void CaptureMgr::startupCancelled(const Task& task, bool restart) {
    AppLogger::log(restart ? QStringLiteral("[CaptureMgr] Recording restart cancelled")
                           : QStringLiteral("[CaptureMgr] Recording startup cancelled"),
                   LogLevel::info);
    // The task ends only after the engine has stopped and the files are gone. While it is still
    // current, restartRecording sees it and turns a restart down.
    abandonStartupOutput(task->token, [this, task] {
        if (m_recordingControls)
            m_recordingControls->hide();
        endTask(task);
    });
}

void CaptureMgr::startupFailed(const Task& task, const Error& error, bool restart) {
    AppLogger::log((restart ? QStringLiteral("[CaptureMgr] Recording restart failed: ")
                            : QStringLiteral("[CaptureMgr] Recording startup failed: "))
                           + describeErrorChain(error),
                   LogLevel::error);
    // The panel and the capture are closed before the message is shown, so that it does not appear
    // over a set-up that can no longer be used.
    if (m_recordingControls) {
        m_recordingControls->hide();
        m_recordingControls->dismiss();
    }
    if (m_host)
        m_host->endCapture(CaptureCancellationWindowRestore::foreground);
    showRecordingStartFailure(error);
    endTask(task);
}

// Called with the token of the task giving up, not the current one. Example: a start-up with token
// A is running when a stop arrives; _stopRecord records A as owner and makes B the current token.
// The start-up then passes A here, finds the match and leaves engine and files alone. After a
// cancel there is no owner, so it stops the engine and deletes.
void CaptureMgr::abandonStartupOutput(const QUuid& token, std::function<void()> done) {
    if (m_recordingFinalizationOwnerToken && *m_recordingFinalizationOwnerToken == token) {
        // The stop finalises and saves what this start-up produced.
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording stop is taking ownership of startup output"), LogLevel::info);
        // `done` runs on this path too, because the caller still has to hide the controls and end
        // its task.
        done();
        return;
    }
    if (!m_recordingEngine) {
        done();
        return;
    }
    // The paths to delete are known only from the result of the stop, so the deletion cannot come
    // earlier.
    m_recordingEngine->stop().then(this, [this, done](const RecordingStopResult& result) {
        discardRecordingFiles(result);
        done();
    });
}

// A superseded task can reach its end long after a newer one took its place. Without the check it
// would clear the newer one, and the manager would believe that no start-up is running.
void CaptureMgr::endTask(const Task& task) {
    if (isCurrent(task))
        m_startupTask.reset();
}

// Shows the indicator around the target and returns the ids of the controls' windows. A crop wins
// over a window, and a window whose context or frame cannot be found falls back to the whole
// display's frame.
std::vector<std::uint32_t> CaptureMgr::frameRecordingTarget(std::uint32_t displayId, const std::optional<QRectF>& cropRect,
                                                            std::optional<std::uint32_t> windowId) {
    QRectF rect;
    if (cropRect) {
        // A rectangle may carry a negative size: x 300 with width -200 becomes x 100 with width
        // 200. It is put in order before the flip, so that the flip works from its real edges.
        rect = RecordingGeometry::flipVertically(cropRect->normalized(), mainScreenHeight());
    } else if (!windowId) {
        rect = displayFrameLogical(displayId);
    } else {
        rect = displayFrameLogical(displayId);
        if (const auto context = recordingWindowContext(*windowId))
            if (const auto frame = windowFrameLogical(*context))
                rect = *frame;
    }
    std::vector<std::uint32_t> ids;
    if (!m_recordingControls)
        return ids;
    // The indicator is shown before the ids are collected, so that its own windows can be among
    // them. Ids below 1 are left out of the list.
    m_recordingControls->showRecordingIndicator(rect);
    for (const std::uint32_t id : m_recordingControls->windowIds())
        if (id >= 1)
            ids.push_back(id);
    return ids;
}

std::vector<std::uint32_t> CaptureMgr::exclusionList(std::uint32_t displayId, const std::optional<QRectF>& cropRect,
                                                     std::optional<std::uint32_t> windowId) {
    // A set, because a window can be reported by both sources. Own windows 4 and 7 with controls 7
    // and 9 give 4, 7, 9, each once and in ascending order.
    std::set<std::uint32_t> ids = ScreenCaptureSvc::ownWindowNumbers();
    for (const std::uint32_t id : frameRecordingTarget(displayId, cropRect, windowId))
        ids.insert(id);
    return {ids.begin(), ids.end()};
}

void CaptureMgr::discardRecordingFiles(const RecordingStopResult& result) {
    // The files that go with a movie are looked up through the library by the movie's path.
    // Without a library only the movie itself is removed.
    const auto withSidecars = [this](const QString& path) {
        unlinkQuietly(path);
        if (m_library)
            for (const QString& sidecar : m_library->sidecarPaths(path, QStringLiteral("video")))
                unlinkQuietly(sidecar);
    };
    for (const QString& recovery : result.recoveryURLs)
        withSidecars(recovery);
    if (result.mainURL)
        withSidecars(*result.mainURL);
    // The webcam file is removed by itself, with no lookup of files belonging to it.
    if (result.webcamURL)
        unlinkQuietly(*result.webcamURL);
}

// --- The stop ---

void CaptureMgr::_stopRecord(std::optional<Error> reason) {
    // One stop at a time: the flag stays set until releaseStopOwnership, so a repeated request
    // cannot finalise the same take twice.
    if (m_recordingStopInProgress)
        return;
    AppLogger::log(QStringLiteral("[CaptureMgr] _stopRecord started"), LogLevel::info);
    // The task, the token and the engine's state are read before the lines below replace them.
    // `superseded` must be the old token, since that is what the start-up will compare with.
    const bool hadTask = m_startupTask != nullptr;
    const QUuid superseded = m_recordingStartupToken;
    const RecordingState state = m_recordingEngine ? m_recordingEngine->state() : RecordingState::idle;
    // A paused take counts as well: it holds recorded material that has to be saved.
    const bool active = state == RecordingState::recording || state == RecordingState::paused;
    // An owner is needed only when a start-up is still waiting although the engine already
    // records, for it would otherwise discard the take. With no task there is nobody to hold off,
    // and with an inactive engine there is nothing to save.
    m_recordingFinalizationOwnerToken = active && hadTask ? std::optional<QUuid>(superseded) : std::nullopt;
    m_recordingStartupToken = QUuid::createUuid();
    if (m_startupTask) {
        m_startupTask->cancelled = true;
        m_startupTask.reset();
    }
    if (active) {
        // Set here and not in the queued call, so that a stop, restart or cancel arriving in
        // between already finds it.
        m_recordingStopInProgress = true;
        QMetaObject::invokeMethod(
                this, [this, superseded, reason] { finalizeStoppedRecording(superseded, reason); }, Qt::QueuedConnection);
        return;
    }
    // No recording to save. The superseded start-up removes its own output when it next checks its
    // flag, because no owner was set above; here only the prompts, the overlay and the panel are
    // closed.
    if (hadTask || state == RecordingState::preparing || state == RecordingState::stopping) {
        AppLogger::log(QStringLiteral("[CaptureMgr] _stopRecord: cancelling unfinished recording startup"), LogLevel::info);
        clearPendingPermissionRequests();
        selection().finish(std::nullopt, true);
        if (m_recordingControls) {
            m_recordingControls->hide();
            m_recordingControls->dismiss();
        }
        if (m_host)
            m_host->endCapture(m_host->captureCancellationWindowRestore());
        return;
    }
    AppLogger::log(QStringLiteral("[CaptureMgr] _stopRecord skipped: state=") + caseName(state), LogLevel::warning);
}

void CaptureMgr::releaseStopOwnership(const QUuid& superseded) {
    m_recordingStopInProgress = false;
    // The claim is dropped only if it is still this stop's. A start-up begun meanwhile has reset
    // it, and a different claim must stay.
    if (m_recordingFinalizationOwnerToken && *m_recordingFinalizationOwnerToken == superseded)
        m_recordingFinalizationOwnerToken.reset();
    // Sent last, when the flag and the claim are already clear, so a slot connected directly may
    // start or stop a recording at once.
    emit recordingStopFinished();
}

// --- Restart and cancel ---

void CaptureMgr::restartRecording() {
    if (m_recordingStopInProgress)
        return;
    if (m_recordingControls && m_recordingControls->isOpen())
        m_recordingControls->disableAllControls();
    // A restart does not supersede a running start-up or restart, as a new start does; it gives
    // way to it. A double click therefore discards one take, not two.
    if (m_startupTask) {
        AppLogger::log(QStringLiteral("[CaptureMgr] Ignoring duplicate recording restart request"), LogLevel::info);
        return;
    }
    m_recordingFinalizationOwnerToken.reset();
    m_recordingStartupToken = QUuid::createUuid();
    auto task = std::make_shared<StartupTask>();
    task->token = m_recordingStartupToken;
    m_startupTask = task;
    QMetaObject::invokeMethod(this, [this, task] { runRecordingRestart(task); }, Qt::QueuedConnection);
}

void CaptureMgr::runRecordingRestart(const Task& task) {
    if (!m_recordingEngine) {
        endTask(task);
        return;
    }
    // Stopping is also how a restart learns which files the old take left. They go to
    // discardRecordingFiles and are never filed in the library.
    m_recordingEngine->stop().then(this, [this, task](const RecordingStopResult& previous) {
        if (task->cancelled || !isCurrent(task)) {
            discardRecordingFiles(previous);
            endTask(task);
            return;
        }
        if (m_recordingControls)
            m_recordingControls->hide();
        discardRecordingFiles(previous);
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording restarted (previous files and sensitive siblings deleted)"),
                       LogLevel::info);
        // Read now from the member, as the restart keeps the target of the take before it. Only a
        // window has to be brought forward again first.
        if (!m_recordWindowId) {
            restartRecorder(task);
            return;
        }
        activateRecordingTargetWindow(*m_recordWindowId, [this, task](std::optional<Error> error) {
            if (error) {
                if (isCancellation(*error))
                    startupCancelled(task, true);
                else
                    startupFailed(task, *error, true);
                return;
            }
            restartRecorder(task);
        });
    });
}

void CaptureMgr::restartRecorder(const Task& task) {
    // A missing engine takes the cancelled path too; abandonStartupOutput then has nothing to stop
    // and goes straight to ending the task.
    if (task->cancelled || !isCurrent(task) || !m_recordingEngine) {
        startupCancelled(task, true);
        return;
    }
    // Collected anew for each start, since the program's own windows can have changed since the
    // previous take began.
    const std::vector<std::uint32_t> excluded = exclusionList(m_recordDisplayId, m_recordCropRect, m_recordWindowId);
    // Used before the start and again after it, because the engine's configuration may differ once
    // it runs. Controls and engine are checked on each call, as the second comes after a wait.
    const auto updatePreview = [this] {
        if (!m_recordingControls || !m_recordingEngine)
            return;
        const RecordingPanelConfiguration now = m_recordingEngine->currentConfiguration();
        m_recordingControls->updateWebcamPreview(now.webcamOn, now.webcamPosition, now.webcamScale);
    };
    updatePreview();
    // No pause here: the indicator has been on screen since the first start.
    m_recordingEngine->start(m_recordDisplayId, m_recordCropRect, m_recordWindowId, excluded)
            .then(this, [this, task, updatePreview](const Result<QString>& started) {
                if (!started) {
                    if (isCancellation(started.error()))
                        startupCancelled(task, true);
                    else
                        startupFailed(task, started.error(), true);
                    return;
                }
                if (!task->cancelled && isCurrent(task)) {
                    updatePreview();
                    endTask(task);
                    return;
                }
                // The same way out as in a first start: a stop that has claimed this token keeps
                // the take, and in the other cases it is stopped and deleted.
                abandonStartupOutput(task->token, [this, task] {
                    if (m_recordingControls)
                        m_recordingControls->hide();
                    endTask(task);
                });
            });
}

void CaptureMgr::cancelRecording() {
    // A stop under way is about to save the take, and cancelling now would delete the files it is
    // saving.
    if (m_recordingStopInProgress)
        return;
    clearPendingPermissionRequests();
    // With no owner and a fresh token, a start-up still waiting will stop the engine and discard
    // its output itself. This is the difference from _stopRecord, which may claim that output for
    // saving.
    m_recordingFinalizationOwnerToken.reset();
    m_recordingStartupToken = QUuid::createUuid();
    if (m_startupTask) {
        m_startupTask->cancelled = true;
        m_startupTask.reset();
    }
    selection().finish(std::nullopt, true);
    // Hidden at once so that the user sees the cancel take effect; the panel is dismissed in
    // `finish`, after the engine has stopped.
    if (m_recordingControls)
        m_recordingControls->hide();
    const auto finish = [this](const RecordingStopResult& result) {
        discardRecordingFiles(result);
        AppLogger::log(QStringLiteral("[CaptureMgr] Recording cancelled (files and sensitive siblings deleted)"), LogLevel::info);
        if (m_recordingControls)
            m_recordingControls->dismiss();
        if (m_host)
            m_host->endCapture(m_host->captureCancellationWindowRestore());
    };
    if (!m_recordingEngine) {
        // An empty result names no files, so nothing is deleted and only the panel and the host's
        // capture are closed.
        finish(RecordingStopResult{});
        return;
    }
    m_recordingEngine->stop().then(this, finish);
}

} // namespace vesk
