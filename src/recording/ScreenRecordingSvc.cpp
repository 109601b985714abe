#include "recording/ScreenRecordingSvc.h"

#include "foundation/AppLogger.h"
#include "platform/pulse/PulseContext.h"
#include "recording/ActiveRecording.h"
#include "recording/RecordingFileFinalizer.h"
#include "recording/RecordingScreens.h"
#include "recording/RecordingTimekeeper.h"
#include "recording/SampleIntake.h"
#include "recording/StageThread.h"

#include <QtConcurrent/QtConcurrentRun>

#include <future>

namespace vesk {
namespace {

constexpr std::size_t kAudioStageCapacity = 256;

} // namespace

Error RecordingWriterFailure::make(const Error& underlying) {
    return Error(QString::fromLatin1(kDomain), 0, underlying.description).causedBy(underlying);
}

bool RecordingWriterFailure::is(const Error& error) { return error.domain == QLatin1StringView(kDomain); }

const ScreenRecordingSvc::StopResult& ScreenRecordingSvc::StopResult::empty() {
    static const StopResult none;
    return none;
}

ScreenRecordingSvc::ScreenRecordingSvc(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    if (!m_env.clock)
        m_env.clock = &SystemClock::shared();
    if (!m_env.timers)
        m_env.timers = &SystemClock::shared();
    m_intake = std::make_unique<SampleIntake>(*m_env.clock);
    m_intake->onRecordingAudioLevel = [this](float level) { setRecordingAudioLevel(level); };
    m_intake->onMicrophoneLevel = [this](float level) { setMicLevel(level); };
    m_timekeeper = std::make_unique<RecordingTimekeeper>(*m_env.clock);
    m_audioStage = std::make_unique<StageThread>(QStringLiteral("recording.audio"), kAudioStageCapacity);
    m_micStage = std::make_unique<StageThread>(QStringLiteral("recording.mic"), kAudioStageCapacity);
    m_cameraStage = std::make_unique<StageThread>(QStringLiteral("recording.camera"), 8);
    m_captureSessionStage = std::make_unique<StageThread>(QStringLiteral("recording.capture-session"), 8);
    m_workers.setMaxThreadCount(1);
}

ScreenRecordingSvc::~ScreenRecordingSvc() {
    m_workers.waitForDone();
    // A recording still running when the service goes (the application quits): its
    // sources stop and the file stays as the writer left it.
    m_durationTimer.reset();
    if (m_recording) {
        m_intake->closeWriter();
        if (m_recording->video)
            m_recording->video->stopClock();
        if (m_recording->systemAudio)
            m_recording->systemAudio->stop();
        stopMicAndCameraSessions(*m_recording);
    }
    m_recording.reset();
}

void ScreenRecordingSvc::publishState(RecordingState state) {
    m_state = state;
    emit stateChanged(state);
}

void ScreenRecordingSvc::publishElapsedSeconds(int seconds) {
    if (seconds == m_elapsedSeconds)
        return;
    m_elapsedSeconds = seconds;
    emit elapsedSecondsChanged(seconds);
}

void ScreenRecordingSvc::publishWebcamPreview(const QImage& image) {
    if (image.isNull() && m_webcamPreview.isNull())
        return;
    m_webcamPreview = image;
    emit webcamPreviewChanged(image);
}

// Any thread.
void ScreenRecordingSvc::setRecordingAudioLevel(float level) {
    if (m_recordingAudioLevel.exchange(level) != level)
        emit recordingAudioLevelChanged(level);
}

// Any thread.
void ScreenRecordingSvc::setMicLevel(float level) {
    if (m_micLevel.exchange(level) != level)
        emit micLevelChanged(level);
}

void ScreenRecordingSvc::pause() {
    if (m_state != RecordingState::recording)
        return;
    m_timekeeper->pause();
    const auto hostNow = m_env.clock->now();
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
    const auto hostNow = m_env.clock->now();
    m_intake->withState([&](CaptureState& s) {
        s.pauseTimeline.endPause(hostNow);
        s.isPaused = false;
    });
    m_timekeeper->resume();
    publishState(RecordingState::recording);
    AppLogger::log(QStringLiteral("[Recording] Resumed"), LogLevel::info);
}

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
    const std::optional<Error> failure = RecordingFileFinalizer::writerFailure(m_recording->writer.get());
    if (!failure)
        return;
    AppLogger::log(QStringLiteral("[Recording] Writer failed during capture: ") + describeErrorChain(*failure), LogLevel::error);
    emit stopRequested(RecordingWriterFailure::make(*failure));
}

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
    if (!m_recording || !m_recording->video)
        return m_lastCounts;
    const VideoStage::Counters counters = m_recording->video->counters();
    FrameClockCounts counts;
    counts.framesAppended = m_intake->withState([](CaptureState& s) { return s.videoFramesAppended; });
    counts.skippedTicks = counters.skippedTicks;
    counts.noFreeBuffer = counters.noFreeBuffer;
    return counts;
}

// The sessions of the microphone and camera start and stop on their own stage, one
// at a time; the caller waits.
bool ScreenRecordingSvc::startMicrophone() {
    if (!m_ports.microphone) {
        AppLogger::log(QStringLiteral("[Recording] No microphone device found"), LogLevel::warning);
        return false;
    }
    std::promise<bool> started;
    m_captureSessionStage->postControl([&] {
        started.set_value(m_ports.microphone->start(m_options.selectedMicDeviceId, [this](CapturedAudio buffer) {
            m_micStage->post([this, buffer = std::move(buffer)] { m_intake->routeMicrophoneAudio(buffer); });
        }));
    });
    return started.get_future().get();
}

bool ScreenRecordingSvc::startCamera() {
    if (!m_ports.camera) {
        AppLogger::log(QStringLiteral("[Recording] No camera device found"), LogLevel::warning);
        return false;
    }
    std::promise<bool> started;
    m_captureSessionStage->postControl([&] { started.set_value(m_ports.camera->start(m_options.selectedCameraDeviceId)); });
    return started.get_future().get();
}

void ScreenRecordingSvc::stopMicAndCameraSessions(ActiveRecording& recording) {
    const bool mic = std::exchange(recording.microphoneRunning, false);
    const bool camera = std::exchange(recording.cameraRunning, false);
    if (!mic && !camera)
        return;
    std::promise<void> stopped;
    m_captureSessionStage->postControl([&] {
        if (mic && m_ports.microphone)
            m_ports.microphone->stop();
        if (camera && m_ports.camera)
            m_ports.camera->stop();
        stopped.set_value();
    });
    stopped.get_future().wait();
}

int ScreenRecordingSvc::displayScaleFactor(std::uint32_t displayID) const {
    auto displays = m_env.screens ? m_env.screens->displays() : Result<std::vector<DisplayInfo>>(std::vector<DisplayInfo>{});
    return RecordingScreens::snapshot(displays ? *displays : std::vector<DisplayInfo>{}).displayScaleFactor(displayID);
}

QRectF ScreenRecordingSvc::screenFrame(std::uint32_t displayID) const {
    auto displays = m_env.screens ? m_env.screens->displays() : Result<std::vector<DisplayInfo>>(std::vector<DisplayInfo>{});
    return RecordingScreens::snapshot(displays ? *displays : std::vector<DisplayInfo>{}).screenFrame(displayID);
}

QFuture<bool> ScreenRecordingSvc::requestMicrophoneAccess() {
    return QtConcurrent::run([] {
        auto context = pulse::PulseContext::connect(QStringLiteral("Vesk"));
        return context || !pulse::PulseError::isAccessDenied(context.error());
    });
}

QFuture<bool> ScreenRecordingSvc::requestCameraAccess() { return QtFuture::makeReadyFuture(true); }

} // namespace vesk

#include "moc_ScreenRecordingSvc.cpp"
