#pragma once

#include "foundation/Error.h"
#include "foundation/SteadyClock.h"
#include "platform/AudioCaptureSource.h"
#include "platform/FrameSource.h"
#include "platform/ScreenSource.h"
#include "recording/RecordingOptions.h"
#include "recording/RecordingPorts.h"
#include "recording/render/PictureInPictureSlot.h"
#include "recording/values/RecordingState.h"
#include "video/TimeRangeRecords.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class CameraFrameRouter;
class RecordingTimekeeper;
class SampleIntake;
class StageThread;
struct ActiveRecording;

// The screen recorder: records a whole display, an area of one, or the screen region of
// one window into a fragmented MP4 with the system audio on its own track, pauses and
// resumes, and on stop finishes the movie or keeps it for recovery.
//
// One QObject, used on the GUI thread: the options, start, pause, resume and stop, the
// state and the elapsed seconds. Frames and sound are taken and written on stage
// threads ("recording.video", "recording.audio", "recording.mic", "recording.camera",
// "recording.capture-session"); the webcam preview and the two levels are announced
// from them, so receivers connect queued.
class ScreenRecordingSvc : public QObject {
    Q_OBJECT
    Q_PROPERTY(vesk::RecordingState state READ state NOTIFY stateChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QImage webcamPreview READ webcamPreview NOTIFY webcamPreviewChanged)
    Q_PROPERTY(float micLevel READ micLevel NOTIFY micLevelChanged)
    Q_PROPERTY(float recordingAudioLevel READ recordingAudioLevel NOTIFY recordingAudioLevelChanged)

public:
    // What a stop hands over.
    struct StopResult {
        std::optional<QString> mainURL;   // the finished movie
        std::optional<QString> webcamURL; // the finished separate webcam movie
        std::vector<RecordingSegment> recordingSegments;
        std::vector<QString> recoveryURLs; // files kept on disk that are not finished movies

        // No movie, no webcam movie, no segments, no recovery files.
        static const StopResult& empty();
        bool operator==(const StopResult&) const = default;
    };

    // Where a recording's pieces come from.
    struct Environment {
        // Reserves the main movie's name (creating the file) for a recording starting at
        // the date; GUI thread.
        std::function<Result<QString>(const QDateTime&)> makeRecordingURL;
        // Displays and windows.
        std::shared_ptr<ScreenSource> screens;
        // The stream of one rectangle (device pixels) of one display.
        std::function<Result<std::unique_ptr<FrameSource>>(std::uint32_t displayId, const QRect& area)> makeFrameSource;
        // The system audio.
        std::function<Result<std::unique_ptr<AudioCaptureSource>>()> makeSystemAudioSource;
        // The clock of the frames (CLOCK_MONOTONIC for a real source) and timers on it.
        const SteadyClock* clock = nullptr;
        TimerFactory* timers = nullptr;
    };

    // The application's recorder: X11 screen, the sound server's system audio, names from
    // the capture library, the system clock.
    static ScreenRecordingSvc& shared();
    // The session's screen and sound: X11 frames when the session is X11, the desktop
    // portal's screen cast on Wayland, the sound server's system audio, the system
    // clock. Names are left to the caller.
    static Environment sessionEnvironment();

    explicit ScreenRecordingSvc(Environment environment, QObject* parent = nullptr);
    ~ScreenRecordingSvc() override;

    const RecordingOptions& options() const { return m_options; }
    // Before a start; the next start reads them.
    void setOptions(const RecordingOptions& options) { m_options = options; }
    void setPorts(const RecordingPorts& ports) { m_ports = ports; }
    const RecordingPorts& ports() const { return m_ports; }

    RecordingState state() const { return m_state; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    QImage webcamPreview() const { return m_webcamPreview; }
    float micLevel() const { return m_micLevel.load(); }
    float recordingAudioLevel() const { return m_recordingAudioLevel.load(); }

    // Starts recording the display, an area of it (y-up global points) or a window's
    // region; finishes on the GUI thread with the main movie's path or the reason it
    // could not start (the service is then idle and has left no file). Only from idle.
    QFuture<Result<QString>> start(std::uint32_t displayID, std::optional<QRectF> areaRect = std::nullopt,
                                   std::optional<std::uint32_t> windowID = std::nullopt,
                                   const std::vector<std::uint32_t>& excludedWindowIDs = {});
    // Only from recording.
    void pause();
    // Only from paused.
    void resume();
    // Ends the recording and finishes its files; never fails. From any other state than
    // recording or paused it returns the empty result at once. Finishes on the GUI thread.
    QFuture<StopResult> stop();

    // Outside a sandbox the devices need no permission; the sound server can still
    // refuse us, which counts as denied.
    static QFuture<bool> requestMicrophoneAccess();
    // Whether the camera (absent: the default one) may be opened; true when there is
    // no camera at all (the start then says so).
    static QFuture<bool> requestCameraAccess(const std::optional<QString>& deviceId = std::nullopt);

    // Opens the camera during the recording set-up so the preview shows before the
    // recording starts; a recording started meanwhile takes the session over. Attempts
    // run one after the other; one that finds the warm-up running or the recorder busy
    // does nothing. Returns at once.
    void startWebcamWarmup();
    // Waits for the pending warm-up attempt and, while idle, closes the camera it opened
    // and clears the preview. A running recording keeps its camera.
    QFuture<void> stopWebcamWarmup();
    // The camera session runs for the set-up's preview, ahead of a recording.
    bool webcamWarmupActive() const { return m_webcamWarmupActive; }

    // The newest camera frame, for the picture-in-picture; null without one. Any thread.
    QImage latestCameraFrame() const;
    // Its picture-in-picture for `target`, scaled on the camera stage where it can be.
    // Nothing without a camera frame. Any thread.
    std::optional<PositionedImage> cameraPicture(const PictureInPictureSlot::Target& target) const;

    // Whole milliseconds recorded up to now, pauses left out, on the clock of the frames:
    // the time of a cursor sample. Nothing unless recording and not paused. GUI thread.
    std::optional<std::int64_t> recordingTimeMs() const;

    // The real device-pixel ratio of the display's screen (see RecordingScreens).
    double backingScale(std::uint32_t displayID) const;
    QRectF screenFrame(std::uint32_t displayID) const;

    // Counters of the running (or last) recording's frame clock, for the benchmark and
    // the tests: frames appended, ticks skipped after a late grab, frames dropped for
    // want of a free buffer.
    struct FrameClockCounts {
        std::int64_t framesAppended = 0;
        std::int64_t skippedTicks = 0;
        std::int64_t noFreeBuffer = 0;
    };
    FrameClockCounts frameClockCounts() const;

signals:
    void stateChanged(vesk::RecordingState state);
    void elapsedSecondsChanged(int seconds);
    void webcamPreviewChanged(const QImage& image);
    void micLevelChanged(float level);
    void recordingAudioLevelChanged(float level);
    // The recording cannot go on (its writer failed, its stream ended); whoever runs
    // the recording stops it. Carries a RecordingWriterFailure for a failed writer.
    void stopRequested(std::optional<vesk::Error> reason);

private:
    struct StartPlan;
    struct StopPlan;

    void publishState(RecordingState state);
    QFuture<Result<QString>> beginStart(std::uint32_t displayID, std::optional<QRectF> areaRect,
                                        std::optional<std::uint32_t> windowID,
                                        const std::vector<std::uint32_t>& excludedWindowIDs);
    void publishElapsedSeconds(int seconds);
    void publishWebcamPreview(const QImage& image);
    void setRecordingAudioLevel(float level);
    void setMicLevel(float level);

    // Start, in its three parts: checks and naming here, the writer and the sources on
    // a worker, the clocks back here.
    Result<std::unique_ptr<StartPlan>> prepareStart(std::uint32_t displayID, std::optional<QRectF> areaRect,
                                                    std::optional<std::uint32_t> windowID,
                                                    const std::vector<std::uint32_t>& excludedWindowIDs);
    Result<void> openWriterAndSources(StartPlan& plan);
    Result<QString> finishStart(StartPlan& plan, Result<void> opened);
    void unwindLateFailure(StartPlan& plan);

    StopResult stopOnWorker(StopPlan& plan);
    StopResult finishStop(StopPlan& plan, StopResult result);
    bool drainStages(ActiveRecording& recording, std::chrono::nanoseconds limit);
    void resetRecordingState();

    void onDurationTick();
    void checkWriterFailure();
    void handleStreamStop(int generation, const Error& error);

    bool startMicrophone();
    bool startCamera();
    // Starts the camera on the capture-session stage; true once it delivered a frame.
    QFuture<bool> launchCamera(std::optional<QString> deviceId);
    QFuture<void> stopWebcamWarmupSession();
    void stopMicAndCameraSessions(ActiveRecording& recording);

    Environment m_env;
    RecordingOptions m_options;
    RecordingPorts m_ports;

    RecordingState m_state = RecordingState::idle;
    int m_elapsedSeconds = 0;
    QImage m_webcamPreview;
    std::atomic<float> m_micLevel{0};
    std::atomic<float> m_recordingAudioLevel{0};

    std::unique_ptr<SampleIntake> m_intake;
    // Outlives the stages, whose work reaches it.
    std::unique_ptr<CameraFrameRouter> m_cameraFrames;
    // GUI thread: the running camera session was opened by the warm-up and is still
    // its own; the latest warm-up attempt.
    bool m_webcamWarmupActive = false;
    std::optional<QFuture<void>> m_webcamWarmupStartTask;
    std::unique_ptr<RecordingTimekeeper> m_timekeeper;
    std::unique_ptr<StageThread> m_audioStage;
    std::unique_ptr<StageThread> m_micStage;
    std::unique_ptr<StageThread> m_cameraStage;
    std::unique_ptr<StageThread> m_captureSessionStage;
    std::unique_ptr<ActiveRecording> m_recording;
    // The recording's own worker for the blocking parts of start and stop, which never
    // overlap.
    QThreadPool m_workers;
    std::unique_ptr<Timer> m_durationTimer;
    int m_generation = 0;
    FrameClockCounts m_lastCounts;
};

// The error a recording ends with when its writer failed while it ran: it carries the
// writer's error beneath.
namespace RecordingWriterFailure {
inline constexpr const char* kDomain = "vesk.recording.writerFailure";
Error make(const Error& underlying);
bool is(const Error& error);
} // namespace RecordingWriterFailure

} // namespace vesk
