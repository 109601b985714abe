/*
 * Runs the live side of a recording: pausing and resuming, elapsed time and levels, and the
 * microphone and camera devices, with a camera warm-up for the preview. Device starts and stops
 * are posted to the capture-session stage, which takes them one at a time, while delivered sound
 * and frames go through stages of their own to the sample intake and the camera router. State,
 * elapsed seconds and preview belong to the service's thread, so preview images reach it by queued
 * calls; the two levels are atomics that other threads may set. A writer failure or a lost stream
 * does not end the recording here: it is announced through stopRequested, and the receiver has to
 * call stop.
 */
#include "recording/ScreenRecordingSvc.h"

#include "foundation/AppLogger.h"
#include "platform/pulse/PulseContext.h"
#include "platform/v4l2/V4l2Devices.h"
#include "recording/ActiveRecording.h"
#include "recording/CameraFrameRouter.h"
#include "recording/RecordingFileFinalizer.h"
#include "recording/RecordingScreens.h"
#include "recording/RecordingTimekeeper.h"
#include "recording/SampleIntake.h"
#include "recording/StageThread.h"

#include <QFile>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace vesk {
namespace {

constexpr std::size_t kAudioStageCapacity = 256;

// A device that has not delivered within this long after it started does not work
// (busy, unplugged, refusing to stream), however its start answered.
constexpr auto kDeviceStartLimit = std::chrono::seconds(2);

// Set by the device's first buffer or frame, waited for by its start.
class FirstDelivery {
public:
    // Runs for each buffer or frame a device delivers, so calls after the first leave early. The
    // flag goes from false to true once and is not reset: each start needs a new object. Notifying
    // after the lock is released spares the woken thread a wait for the mutex.
    void arrived() {
        {
            std::lock_guard lock(m_mutex);
            if (m_arrived)
                return;
            m_arrived = true;
        }
        m_changed.notify_all();
    }
    // The predicate covers spurious wake-ups and a delivery that came before the wait began, which
    // returns true at once. False means the limit passed without one.
    bool waitFor(std::chrono::nanoseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_arrived; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
};

} // namespace

// The outer error repeats the description of the writer's error, so it reads the same in a
// message, and keeps the original as its cause. The domain is what marks it.
Error RecordingWriterFailure::make(const Error& underlying) {
    return Error(QString::fromLatin1(kDomain), 0, underlying.description).causedBy(underlying);
}

// Looks at the outermost domain only: an error that merely has a writer failure among its causes
// does not match.
bool RecordingWriterFailure::is(const Error& error) { return error.domain == QLatin1StringView(kDomain); }

const ScreenRecordingSvc::StopResult& ScreenRecordingSvc::StopResult::empty() {
    static const StopResult none;
    return none;
}

ScreenRecordingSvc::ScreenRecordingSvc(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    // The fallbacks must be in place before the intake and the timekeeper are built, because both
    // are given the dereferenced clock. The service does not own the clock or the timers, so they
    // have to outlive it.
    if (!m_env.clock)
        m_env.clock = &SystemClock::shared();
    if (!m_env.timers)
        m_env.timers = &SystemClock::shared();
    m_intake = std::make_unique<SampleIntake>(*m_env.clock);
    m_intake->onRecordingAudioLevel = [this](float level) { setRecordingAudioLevel(level); };
    m_intake->onMicrophoneLevel = [this](float level) { setMicLevel(level); };
    // Previews of a camera session that has ended since are dropped on arrival.
    m_cameraFrames = std::make_unique<CameraFrameRouter>(*m_intake, [this](QImage image, int session) {
        // The router's callback may run away from the service's thread, so the image is moved into
        // a queued call. The session number is compared when that call runs, not when it is
        // posted, because the camera may be closed in between.
        QMetaObject::invokeMethod(
            this,
            [this, image = std::move(image), session] {
                if (session == m_cameraFrames->session())
                    publishWebcamPreview(image);
            },
            Qt::QueuedConnection);
    });
    m_timekeeper = std::make_unique<RecordingTimekeeper>(*m_env.clock);
    m_audioStage = std::make_unique<StageThread>(QStringLiteral("recording.audio"), kAudioStageCapacity);
    m_micStage = std::make_unique<StageThread>(QStringLiteral("recording.mic"), kAudioStageCapacity);
    m_cameraStage = std::make_unique<StageThread>(QStringLiteral("recording.camera"), 8);
    m_captureSessionStage = std::make_unique<StageThread>(QStringLiteral("recording.capture-session"), 8);
    // With a single thread, the blocking jobs of the service run one after another.
    m_workers.setMaxThreadCount(1);
}

ScreenRecordingSvc::~ScreenRecordingSvc() {
    // Worker jobs may still be using the recording and the devices, so they have to finish before
    // anything below is taken apart.
    m_workers.waitForDone();
    // A recording still running when the service goes (the application quits): its
    // sources stop and the file stays as the writer left it.
    m_durationTimer.reset();
    if (m_recording) {
        // The intake lets go of the writer before the sources stop and before m_recording, which
        // holds the writer, is destroyed.
        m_intake->closeWriter();
        if (m_recording->video)
            m_recording->video->stopClock();
        if (m_recording->systemAudio)
            m_recording->systemAudio->stop();
        stopMicAndCameraSessions(*m_recording);
    }
    m_recording.reset();
    // A camera opened by the warm-up is not marked as running in a recording, so the block above
    // would leave it on.
    if (m_webcamWarmupActive && m_ports.camera)
        m_ports.camera->stop();
}

void ScreenRecordingSvc::publishState(RecordingState state) {
    // The member is set before the signal, so a directly connected receiver that asks for the
    // state gets the new one.
    m_state = state;
    emit stateChanged(state);
}

void ScreenRecordingSvc::publishElapsedSeconds(int seconds) {
    // Several ticks can fall in the same whole second; only a change is announced.
    if (seconds == m_elapsedSeconds)
        return;
    m_elapsedSeconds = seconds;
    emit elapsedSecondsChanged(seconds);
}

void ScreenRecordingSvc::publishWebcamPreview(const QImage& image) {
    // Clearing an empty preview is silent. Two real images are not compared, so each of them is
    // announced.
    if (image.isNull() && m_webcamPreview.isNull())
        return;
    m_webcamPreview = image;
    emit webcamPreviewChanged(image);
}

// Any thread.
void ScreenRecordingSvc::setRecordingAudioLevel(float level) {
    // The exchange stores the new level and fetches the old one in one atomic step, so concurrent
    // callers do not announce the same change twice. A level of 0.4 after 0.4 emits nothing. The
    // signal is emitted on the calling thread.
    if (m_recordingAudioLevel.exchange(level) != level)
        emit recordingAudioLevelChanged(level);
}

// Any thread.
void ScreenRecordingSvc::setMicLevel(float level) {
    if (m_micLevel.exchange(level) != level)
        emit micLevelChanged(level);
}

// A pause is kept in two places: the timekeeper, behind the elapsed seconds and cursor times, and
// the pause timeline in the intake's state. Both have to be told, here and in resume, or the two
// would disagree about how much was recorded.
void ScreenRecordingSvc::pause() {
    if (m_state != RecordingState::recording)
        return;
    m_timekeeper->pause();
    const auto hostNow = m_env.clock->now();
    // The flag and the timeline change within one withState call, so that they move together.
    m_intake->withState([&](CaptureState& s) {
        s.isPaused = true;
        s.pauseTimeline.beginPause(hostNow);
    });
    publishState(RecordingState::paused);
    AppLogger::log(QStringLiteral("[Recording] Paused"), LogLevel::info);
}

void ScreenRecordingSvc::resume() {
    if (m_state != RecordingState::paused)
        return;
    // Undoes pause in reverse order: the intake leaves the pause first, then the timekeeper runs
    // on, and the state is published last.
    const auto hostNow = m_env.clock->now();
    m_intake->withState([&](CaptureState& s) {
        s.pauseTimeline.endPause(hostNow);
        s.isPaused = false;
    });
    m_timekeeper->resume();
    publishState(RecordingState::recording);
    AppLogger::log(QStringLiteral("[Recording] Resumed"), LogLevel::info);
}

std::optional<std::int64_t> ScreenRecordingSvc::recordingTimeMs() const {
    if (m_state != RecordingState::recording || m_timekeeper->isPaused())
        return std::nullopt;
    // Through whole microseconds first, so that 0.033 s in binary is still 33 ms.
    const double seconds = m_timekeeper->recordingSeconds(m_env.clock->now());
    // For 0.03299999 s the product 32999.99 rounds to 33000 and the integer division gives 33,
    // where cutting milliseconds off directly would give 32. Beyond that correction the result is
    // rounded down: 0.0339 s becomes 33900 and also gives 33.
    return std::llround(seconds * 1e6) / 1000;
}

// Each tick arms the next one at its end. The timer is tested again there because directly
// connected receivers of the signals emitted above have already run and may have led to its
// removal.
void ScreenRecordingSvc::onDurationTick() {
    if (const auto elapsed = m_timekeeper->elapsedSeconds())
        publishElapsedSeconds(*elapsed);
    checkWriterFailure();
    if (m_durationTimer)
        m_durationTimer->start(kDurationTick);
}

void ScreenRecordingSvc::checkWriterFailure() {
    if (m_state != RecordingState::recording && m_state != RecordingState::paused)
        return;
    if (!m_recording)
        return;
    // The writer is polled from the duration tick, so a failure shows up at the next tick and not
    // at the moment it happens. Nothing records that it was reported: while the state stays
    // recording or paused, a later tick that still finds the failure emits again, and receivers
    // must cope with repeats.
    const std::optional<Error> failure = RecordingFileFinalizer::writerFailure(m_recording->writer.get());
    if (!failure)
        return;
    AppLogger::log(QStringLiteral("[Recording] Writer failed during capture: ") + describeErrorChain(*failure), LogLevel::error);
    emit stopRequested(RecordingWriterFailure::make(*failure));
}

// The generation ties the report to one recording: a stream of generation 4 that reports its end
// while recording 5 runs is ignored. The error is passed on unwrapped, so
// RecordingWriterFailure::is can tell a writer failure from a stream that ended.
void ScreenRecordingSvc::handleStreamStop(int generation, const Error& error) {
    // A stream of an older recording, or one the stop has already ended.
    if (!m_recording || m_recording->generation != generation || !m_recording->video)
        return;
    if (m_state != RecordingState::recording && m_state != RecordingState::paused)
        return;
    AppLogger::log(QStringLiteral("[Recording] SCStream stopped unexpectedly: ") + describeErrorChain(error), LogLevel::error);
    emit stopRequested(error);
}

ScreenRecordingSvc::FrameClockCounts ScreenRecordingSvc::frameClockCounts() const {
    // Without a running video stage the counts saved from the last recording are returned.
    if (!m_recording || !m_recording->video)
        return m_lastCounts;
    const VideoStage::Counters counters = m_recording->video->counters();
    FrameClockCounts counts;
    // Appended frames are counted by the intake and the other two by the video stage. They are
    // read one after the other, so during a recording they need not belong to the same instant.
    counts.framesAppended = m_intake->withState([](CaptureState& s) { return s.videoFramesAppended; });
    counts.skippedTicks = counters.skippedTicks;
    counts.noFreeBuffer = counters.noFreeBuffer;
    return counts;
}

// The sessions of the microphone and camera start and stop on their own stage, one
// at a time. A start counts only once the device has delivered.
bool ScreenRecordingSvc::startMicrophone() {
    if (!m_ports.microphone) {
        AppLogger::log(QStringLiteral("[Recording] No microphone device found"), LogLevel::warning);
        return false;
    }
    // Shared with the device's callback, which can outlive this call.
    auto first = std::make_shared<FirstDelivery>();
    const std::optional<QString> deviceId = m_options.selectedMicDeviceId;
    std::promise<bool> started;
    // Capturing locals by reference works only because this function waits for the job before it
    // returns. For the same reason it must not be called on the capture-session stage: the job
    // would wait behind its own caller.
    m_captureSessionStage->postControl([&] {
        started.set_value(m_ports.microphone->start(deviceId, [this, first](CapturedAudio buffer) {
            // Noted before the buffer is posted, so the microphone counts as working even if the
            // stage has no room for that buffer.
            first->arrived();
            m_micStage->post([this, buffer = std::move(buffer)] { m_intake->routeMicrophoneAudio(buffer); });
        }));
    });
    if (!started.get_future().get())
        return false;
    // This wait is on the calling thread and leaves the capture-session stage free. Its two
    // seconds begin after the device's start has returned.
    if (!first->waitFor(kDeviceStartLimit)) {
        AppLogger::log(QStringLiteral("[Recording] Microphone delivered no sound within 2 s"), LogLevel::error);
        std::promise<void> stopped;
        // The device did start, so it must be stopped again, and on the same stage that started
        // it. Waiting for that keeps the captured references valid and means the microphone is
        // closed when false is returned.
        m_captureSessionStage->postControl([&] {
            m_ports.microphone->stop();
            stopped.set_value();
        });
        stopped.get_future().wait();
        return false;
    }
    AppLogger::log(QStringLiteral("[Recording] Microphone capture started"), LogLevel::info);
    return true;
}

// On the recording's worker.
bool ScreenRecordingSvc::startCamera() {
    // Blocks until the launch has reported, so it must not run on the capture-session stage, where
    // the launch itself runs. Both paths of launchCamera add a result before finishing, which
    // result() relies on.
    QFuture<bool> started = launchCamera(m_options.selectedCameraDeviceId);
    started.waitForFinished();
    return started.result();
}

QFuture<bool> ScreenRecordingSvc::launchCamera(std::optional<QString> deviceId) {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    if (!m_ports.camera) {
        AppLogger::log(QStringLiteral("[Recording] No camera device found"), LogLevel::warning);
        promise->addResult(false);
        promise->finish();
        return future;
    }
    // The caller does not wait, so everything the job needs is captured by value or held by a
    // shared pointer.
    m_captureSessionStage->postControl([this, promise, deviceId = std::move(deviceId)] {
        // The session is opened before the device starts, so that even the first frame carries its
        // number.
        const int session = m_cameraFrames->beginSession();
        auto first = std::make_shared<FirstDelivery>();
        const bool started = m_ports.camera->start(deviceId, [this, first, session](CameraFrame frame) {
            if (frame.image.isNull()) {
                // The end of the camera must reach the preview, however full the stage.
                m_cameraStage->postControl([this, session] { m_cameraFrames->route(CameraFrame{}, session); });
                return;
            }
            first->arrived();
            // A full stage drops the frame: the camera never queues late frames.
            m_cameraStage->post([this, frame = std::move(frame), session] { m_cameraFrames->route(frame, session); });
        });
        bool running = started;
        // A refused start skips the wait. Otherwise the wait holds the capture-session stage for
        // up to two seconds, and a stop posted meanwhile runs after it.
        if (started && !first->waitFor(kDeviceStartLimit)) {
            AppLogger::log(QStringLiteral("[Recording] Camera delivered no frame within 2 s"), LogLevel::error);
            m_ports.camera->stop();
            running = false;
        }
        if (running)
            AppLogger::log(QStringLiteral("[Recording] Camera capture started (webcam PiP)"), LogLevel::info);
        else
            m_cameraFrames->endSession();
        // Reported last, so whoever waits on the future finds the device and the session already
        // settled.
        promise->addResult(running);
        promise->finish();
    });
    return future;
}

void ScreenRecordingSvc::startWebcamWarmup() {
    std::optional<QFuture<void>> previous = m_webcamWarmupStartTask;
    // Tests the state when the attempt runs, not when it was requested: a recording may have
    // started while it waited for the one before.
    auto attempt = [this]() -> QFuture<void> {
        if (m_state != RecordingState::idle || m_webcamWarmupActive)
            return QtFuture::makeReadyFuture();
        // A camera we may not open is left alone without a word: the recording start
        // reports it, if the webcam is still wanted then.
        const std::optional<QString> deviceId = m_options.selectedCameraDeviceId;
        // The continuation itself returns a future. Unwrapping it makes the attempt last until the
        // camera launch has reported, not just until access was checked, so a following attempt
        // sees the final warm-up flag.
        return requestCameraAccess(deviceId)
            .then(this,
                  [this, deviceId](bool allowed) -> QFuture<void> {
                      // The access check ran on another thread while this one went on, so the
                      // conditions are tested a second time before the camera is opened.
                      if (!allowed || m_state != RecordingState::idle || m_webcamWarmupActive)
                          return QtFuture::makeReadyFuture();
                      return launchCamera(deviceId).then(this, [this](bool started) {
                          if (started) {
                              m_webcamWarmupActive = true;
                              AppLogger::log(QStringLiteral("[Recording] Webcam preview warmup started"), LogLevel::info);
                          } else {
                              AppLogger::log(QStringLiteral("[Recording] Webcam preview warmup failed to start"),
                                             LogLevel::warning);
                          }
                      });
                  })
            .unwrap();
    };
    // Each attempt waits for the one before; none blocks the GUI thread.
    m_webcamWarmupStartTask = previous ? previous->then(this, attempt).unwrap() : attempt();
}

QFuture<void> ScreenRecordingSvc::stopWebcamWarmup() {
    std::optional<QFuture<void>> pending = std::exchange(m_webcamWarmupStartTask, std::nullopt);
    // Decided only after the pending attempt has ended. Testing earlier would miss a camera that
    // the attempt is still about to open.
    auto stopWhenIdle = [this]() -> QFuture<void> {
        // Otherwise the session belongs to a recording.
        if (m_state == RecordingState::idle)
            return stopWebcamWarmupSession();
        return QtFuture::makeReadyFuture();
    };
    if (pending)
        return pending->then(this, stopWhenIdle).unwrap();
    return stopWhenIdle();
}

QFuture<void> ScreenRecordingSvc::stopWebcamWarmupSession() {
    if (!m_webcamWarmupActive)
        return QtFuture::makeReadyFuture();
    // Cleared before the stop is posted, so a second call returns at once and does not stop the
    // camera twice.
    m_webcamWarmupActive = false;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> stopped = promise->future();
    promise->start();
    m_captureSessionStage->postControl([this, promise] {
        if (m_ports.camera)
            m_ports.camera->stop();
        // Ending the session before the promise finishes makes previews still queued from it fail
        // the session check, so none reappears after the preview is cleared below.
        m_cameraFrames->endSession();
        promise->finish();
    });
    return stopped.then(this, [this] {
        publishWebcamPreview(QImage());
        AppLogger::log(QStringLiteral("[Recording] Webcam preview warmup stopped"), LogLevel::info);
    });
}

QImage ScreenRecordingSvc::latestCameraFrame() const { return m_cameraFrames->latestFrame(); }

std::optional<PositionedImage> ScreenRecordingSvc::cameraPicture(const PictureInPictureSlot::Target& target) const {
    return m_cameraFrames->picture(target);
}

void ScreenRecordingSvc::stopMicAndCameraSessions(ActiveRecording& recording) {
    // The flags are taken and cleared up front, so a repeated call, such as the destructor's after
    // a stop, finds nothing to do.
    const bool mic = std::exchange(recording.microphoneRunning, false);
    const bool camera = std::exchange(recording.cameraRunning, false);
    if (!mic && !camera)
        return;
    std::promise<void> stopped;
    m_captureSessionStage->postControl([&] {
        if (mic && m_ports.microphone)
            m_ports.microphone->stop();
        if (camera && m_ports.camera) {
            m_ports.camera->stop();
            m_cameraFrames->endSession();
        }
        stopped.set_value();
    });
    // On return neither device is running. The job uses locals of this function, so the wait
    // cannot be left out, and calling this on the capture-session stage would block forever.
    stopped.get_future().wait();
}

double ScreenRecordingSvc::backingScale(std::uint32_t displayID) const {
    // No screen source and a failed display query end the same way, with an empty list, and the
    // snapshot then decides the scale for an unknown display.
    auto displays = m_env.screens ? m_env.screens->displays() : Result<std::vector<DisplayInfo>>(std::vector<DisplayInfo>{});
    return RecordingScreens::snapshot(displays ? *displays : std::vector<DisplayInfo>{}).backingScale(displayID);
}

QRectF ScreenRecordingSvc::screenFrame(std::uint32_t displayID) const {
    auto displays = m_env.screens ? m_env.screens->displays() : Result<std::vector<DisplayInfo>>(std::vector<DisplayInfo>{});
    return RecordingScreens::snapshot(displays ? *displays : std::vector<DisplayInfo>{}).screenFrame(displayID);
}

QFuture<bool> ScreenRecordingSvc::requestMicrophoneAccess() {
    return QtConcurrent::run([] {
        auto context = pulse::PulseContext::connect(QStringLiteral("Vesk"));
        // Only a refusal counts as denied. If the connection fails for another reason, such as no
        // server running, the answer is still true.
        return context || !pulse::PulseError::isAccessDenied(context.error());
    });
}

QFuture<bool> ScreenRecordingSvc::requestCameraAccess(const std::optional<QString>& deviceId) {
    // The id is copied because the check runs on a pool thread, when the caller's reference may be
    // gone.
    return QtConcurrent::run([deviceId] {
        const std::vector<v4l2::CameraNode> cameras = v4l2::cameraNodes();
        std::optional<v4l2::CameraNode> camera = deviceId ? v4l2::findCamera(cameras, *deviceId) : std::nullopt;
        // An absent id, or one that matches no connected camera, falls back to the first camera
        // listed.
        if (!camera && !cameras.empty())
            camera = cameras.front();
        if (!camera)
            return true;
        // Opening for its capabilities neither streams nor takes the camera from another
        // program.
        const int fd = ::open(QFile::encodeName(camera->node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // Only missing permission counts as denied. A node that vanished after the listing fails
        // with ENOENT and still gives true, leaving the failure to the actual start.
        return errno != EACCES && errno != EPERM;
    });
}

} // namespace vesk

#include "moc_ScreenRecordingSvc.cpp"
