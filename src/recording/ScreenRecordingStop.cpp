// The stop of a recording: the sources end, the stages run empty, the writer's inputs
// close, the diagnostics are logged, the movie is finished (or kept for recovery) and
// the service goes back to idle.
#include "foundation/AppLogger.h"
#include "recording/ActiveRecording.h"
#include "recording/CameraFrameRouter.h"
#include "recording/RecordingFileFinalizer.h"
#include "recording/RecordingLogLines.h"
#include "recording/RecordingTimekeeper.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/StageThread.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <future>
#include <mutex>

namespace vesk {

struct ScreenRecordingSvc::StopPlan {
    ActiveRecording* recording = nullptr;
    std::vector<RecordingSegment> segments;
    RecordingFileFinalizer::Result main;
};

namespace {

constexpr auto kDrainLimit = std::chrono::seconds(2);
// How long the stop waits for the sound server to hand over the sound up to the end.
constexpr auto kAudioDrainLimit = std::chrono::milliseconds(750);

// Waits until `stage` has run what was posted to it before, at most `limit`.
bool waitForStage(SerialStage& stage, std::chrono::nanoseconds limit) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    stage.postControl([done] { done->set_value(); });
    return finished.wait_for(limit) == std::future_status::ready;
}

void info(const QString& line) { AppLogger::log(line, LogLevel::info); }

} // namespace

QFuture<ScreenRecordingSvc::StopResult> ScreenRecordingSvc::stop() {
    if (m_state != RecordingState::recording && m_state != RecordingState::paused) {
        AppLogger::log(QStringLiteral("[Recording] stop() skipped: state=") + caseName(m_state), LogLevel::warning);
        return QtFuture::makeReadyFuture(StopResult::empty());
    }
    auto plan = std::make_shared<StopPlan>();
    plan->recording = m_recording.get();
    // Closes the stretch still open at the recorded seconds of now.
    plan->segments = m_timekeeper->stop();
    info(QStringLiteral("[Recording] stop() started"));
    publishState(RecordingState::stopping);
    m_durationTimer.reset();
    return QtConcurrent::run(&m_workers, [this, plan] { return stopOnWorker(*plan); })
        .then(this, [this, plan](StopResult result) { return finishStop(*plan, std::move(result)); });
}

// The stages run what was queued before this: a marker goes through each in turn.
// False when they did not within `limit`; the stop goes on regardless.
bool ScreenRecordingSvc::drainStages(ActiveRecording& recording, std::chrono::nanoseconds limit) {
    struct Flag {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto flag = std::make_shared<Flag>();
    SerialStage* video = recording.video.get();
    SerialStage* audio = m_audioStage.get();
    SerialStage* mic = m_micStage.get();
    SerialStage* camera = m_cameraStage.get();
    auto finish = [flag] {
        {
            std::lock_guard lock(flag->mutex);
            flag->finished = true;
        }
        flag->done.notify_all();
    };
    auto throughCamera = [camera, finish] { camera->postControl(finish); };
    auto throughMic = [mic, throughCamera] { mic->postControl(throughCamera); };
    auto throughAudio = [audio, throughMic] { audio->postControl(throughMic); };
    if (video)
        video->postControl(throughAudio);
    else
        throughAudio();
    std::unique_lock lock(flag->mutex);
    return flag->done.wait_for(lock, limit, [&] { return flag->finished; });
}

// On the recording's worker.
ScreenRecordingSvc::StopResult ScreenRecordingSvc::stopOnWorker(StopPlan& plan) {
    ActiveRecording& recording = *plan.recording;
    stopMicAndCameraSessions(recording);

    info(QStringLiteral("[Recording] Stopping capture..."));
    const std::chrono::nanoseconds stopAt = m_env.clock->now();
    if (recording.video) {
        recording.video->stopClock();
        // The last frame written decides where the movie ends.
        waitForStage(*recording.video, kDrainLimit);
    }
    // Every track ends with the picture: the sound is cut there, or filled up to it.
    const std::optional<std::chrono::nanoseconds> end = m_intake->movieEnd();
    if (end && recording.writer)
        recording.writer->endSession(*end);
    if (recording.systemAudio) {
        // What the sound server still holds of the time up to the end goes into the
        // movie before the stream is closed (nothing is written while paused).
        const auto [paused, offset] = m_intake->withState([](CaptureState& s) { return std::pair(s.isPaused, s.pauseTimeline.offset()); });
        const std::chrono::nanoseconds until = end ? std::max(stopAt, *end + offset) : stopAt;
        if (!paused && !recording.systemAudio->drainUntil(until, kAudioDrainLimit))
            AppLogger::log(QStringLiteral("[Recording] System audio did not arrive up to the stop in time; the rest is silence"),
                           LogLevel::warning);
        recording.systemAudio->stop();
    }
    info(QStringLiteral("[Recording] Capture stopped"));
    info(QStringLiteral("[Recording] Draining queues..."));
    if (!drainStages(recording, kDrainLimit))
        AppLogger::log(QStringLiteral("[Recording] Queues did not drain within 2 s; going on"), LogLevel::warning);
    info(QStringLiteral("[Recording] Queues drained"));

    m_intake->withState([](CaptureState& s) {
        s.isCapturing = false;
        s.isPaused = true;
    });
    // No stage reaches the writer from here on, even one that did not drain in time.
    m_intake->closeWriter();
    if (recording.writer) {
        for (const std::optional<int>& input : {recording.inputs.video, recording.inputs.audio, recording.inputs.systemAudio,
                                                recording.inputs.micAudio})
            if (input)
                recording.writer->markAsFinished(*input);
    }

    RecordingLogLines::Diagnostics d;
    m_intake->withState([&](CaptureState& s) {
        d.sessionStarted = s.sessionStarted;
        d.videoFrames = s.videoFramesAppended;
        d.invalidVideoPTS = s.invalidVideoPTSCount;
        d.videoPTSRepair = s.videoPTSRepairCount;
        d.audioReject = s.audioAppendRejectCount;
        d.audio = AudioStats::of(s);
    });
    d.writerStatus = recording.writer ? media::toInt(recording.writer->status()) : -1;
    d.missingStatus = m_intake->missingFrameStatusCount();
    d.nonComplete = m_intake->nonCompleteFrameCount();
    info(RecordingLogLines::diagnostics(d));
    for (const auto& [level, line] : RecordingLogLines::audioWarnings(recording.options.systemAudioEnabled,
                                                                       recording.options.microphoneEnabled, d.audio))
        AppLogger::log(line, level);
    if (recording.video) {
        const VideoStage::Counters clock = recording.video->counters();
        info(QStringLiteral("[Recording] Frame clock: ticks=%1 skipped=%2 noFreeBuffer=%3 grabFailures=%4")
                 .arg(clock.ticks)
                 .arg(clock.skippedTicks)
                 .arg(clock.noFreeBuffer)
                 .arg(clock.grabFailures));
        m_lastCounts = FrameClockCounts{d.videoFrames, clock.skippedTicks, clock.noFreeBuffer};
    }

    plan.main = RecordingFileFinalizer::finalize(recording.writer.get(), recording.outputURL,
                                                 d.sessionStarted && d.videoFrames > 0);
    const RecordingFileFinalizer::Result webcam = m_cameraFrames->finishMovie();
    StopResult result;
    if (plan.main.savedURL) {
        result.mainURL = plan.main.savedURL;
        result.recordingSegments = plan.segments;
    }
    result.webcamURL = webcam.savedURL;
    if (plan.main.recoveryURL)
        result.recoveryURLs.push_back(*plan.main.recoveryURL);
    if (webcam.recoveryURL)
        result.recoveryURLs.push_back(*webcam.recoveryURL);
    return result;
}

// Back on the GUI thread.
ScreenRecordingSvc::StopResult ScreenRecordingSvc::finishStop(StopPlan& plan, StopResult result) {
    if (m_ports.cursorTelemetry) {
        if (plan.main.savedURL)
            m_ports.cursorTelemetry->write(*plan.main.savedURL);
        else if (plan.main.recoveryURL)
            m_ports.cursorTelemetry->write(*plan.main.recoveryURL);
        m_ports.cursorTelemetry->clear();
    }
    resetRecordingState();
    if (plan.main.savedURL)
        AppLogger::log(QStringLiteral("[Recording] Recording completed: ") + QFileInfo(*plan.main.savedURL).fileName(),
                       LogLevel::success);
    return result;
}

void ScreenRecordingSvc::resetRecordingState() {
    if (m_ports.windowExclusion)
        m_ports.windowExclusion->remove();
    m_intake->closeWriter();
    m_durationTimer.reset();
    // Stages and sources of the recording end here; the writer's threads are done.
    m_recording.reset();
    m_intake->withState([](CaptureState& s) { s.resetAll(); });
    m_intake->resetVideoQueueCounters();
    m_timekeeper->stop();
    publishWebcamPreview(QImage());
    publishState(RecordingState::idle);
    m_elapsedSeconds = 0;
    emit elapsedSecondsChanged(0);
    m_intake->resetLevels();
    setMicLevel(0);
    setRecordingAudioLevel(0);
}

} // namespace vesk
