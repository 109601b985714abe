#include "recording/SampleIntake.h"

#include "foundation/AppLogger.h"
#include "media/MediaWriter.h"
#include "recording/RecordingPorts.h"

namespace vesk {
namespace {

// Repeated conditions are logged this many times per recording, then only counted.
constexpr std::int64_t kLoggedRepeats = 3;

void log(const QString& line, LogLevel level) { AppLogger::log(line, level); }

QString writerState(const media::MediaWriter& writer) {
    return QStringLiteral("writerStatus=%1 error=%2").arg(media::toInt(writer.status())).arg(describeErrorChain(writer.error()));
}

} // namespace

void SampleIntake::configure(const Settings& settings, FrameOverlayPort* overlays) {
    m_settings = settings;
    m_overlays = overlays;
    m_notReadyFrames = 0;
    m_encoderLagLogged = false;
}

void SampleIntake::attachWriter(const WriterInputs& inputs) {
    std::lock_guard lock(m_writerMutex);
    m_inputs = inputs;
    m_writerOpen = inputs.writer != nullptr;
}

void SampleIntake::closeWriter() {
    std::lock_guard lock(m_writerMutex);
    m_writerOpen = false;
    m_inputs = {};
}

void SampleIntake::resetVideoQueueCounters() {
    m_missingFrameStatus = 0;
    m_nonCompleteFrames = 0;
}

bool SampleIntake::wantsScreenFrames() const {
    std::lock_guard lock(m_stateMutex);
    return m_state.isCapturing && !m_state.isPaused;
}

SampleIntake::Time SampleIntake::frameDuration() const {
    return Time(1'000'000'000 / std::max(1, m_settings.fps));
}

// Routing of a screen frame: nothing is written while paused or before the start
// has finished.
void SampleIntake::routeScreenFrame(SourceFrame frame) {
    if (!wantsScreenFrames())
        return;
    appendScreenFrame(frame);
}

bool SampleIntake::isUsableFrame(const SourceFrame& frame) {
    if (!frame.status) {
        if (++m_missingFrameStatus <= kLoggedRepeats)
            log(QStringLiteral("[Recording] Video frame has missing or invalid SCStreamFrameInfo.status (nil); treating it as usable"),
                LogLevel::warning);
        return true;
    }
    if (*frame.status == 0)
        return true;
    if (++m_nonCompleteFrames <= kLoggedRepeats)
        log(QStringLiteral("[Recording] Discarding incomplete video frame status=%1").arg(*frame.status), LogLevel::info);
    return false;
}

void SampleIntake::appendScreenFrame(SourceFrame& frame) {
    bool writing = false;
    bool ready = false;
    const bool reachable = withWriter([&](media::MediaWriter& writer) {
        writing = writer.status() == media::MediaWriterStatus::writing;
        ready = writing && m_inputs.video && writer.isReadyForMoreMediaData(*m_inputs.video);
    });
    if (!reachable || !writing || !m_inputs.video || frame.image.isNull())
        return;
    if (!isUsableFrame(frame))
        return;
    if (!ready) {
        // The encoder is behind: the frame is dropped, as a real-time source must.
        if (++m_notReadyFrames >= m_settings.fps && m_settings.hevc && !m_encoderLagLogged) {
            m_encoderLagLogged = true;
            log(QStringLiteral("[Recording] HEVC encoding cannot keep up with %1 fps; frames are being dropped").arg(m_settings.fps),
                LogLevel::warning);
        }
        return;
    }
    if (frame.hostTime <= Time(0)) {
        withState([](CaptureState& s) { ++s.invalidVideoPTSCount; });
        return;
    }

    std::optional<Time> adjusted;
    bool sessionNotStarted = false;
    {
        std::lock_guard lock(m_stateMutex);
        adjusted = adjustedVideoTime(frame.hostTime);
        sessionNotStarted = !m_state.sessionStarted;
    }
    if (!adjusted)
        return;
    if (sessionNotStarted) {
        // The first usable frame opens the movie at its own time, even if its append
        // fails below.
        if (!withWriter([&](media::MediaWriter& writer) { writer.startSession(*adjusted); }))
            return;
        withState([&](CaptureState& s) {
            s.sessionStarted = true;
            s.mainSessionStartPTS = *adjusted;
        });
    }
    if (m_settings.drawOverlays && m_overlays) {
        Time sinceStart = *adjusted - withState([](CaptureState& s) { return s.mainSessionStartPTS; });
        m_overlays->apply(frame.image, std::max(Time(0), sinceStart));
    }

    bool accepted = false;
    QString refusal;
    const bool open = withWriter([&](media::MediaWriter& writer) {
        accepted = writer.appendVideoFrame(*m_inputs.video, frame.image, *adjusted);
        if (!accepted)
            refusal = writerState(writer);
    });
    // Our reference goes now, so the frame's buffer returns as soon as the encoder has it.
    frame.image = QImage();
    if (!open)
        return;
    if (accepted) {
        withState([&](CaptureState& s) {
            ++s.videoFramesAppended;
            s.lastVideoAdjustedPTS = *adjusted;
        });
    } else {
        log(QStringLiteral("[Recording] Video frame Append rejected: ") + refusal, LogLevel::warning);
    }
}

std::optional<SampleIntake::Time> SampleIntake::adjustedVideoTime(Time presentation) {
    CaptureState& s = m_state;
    if (!s.isCapturing || s.isPaused)
        return std::nullopt;
    std::optional<Time> adjusted = s.pauseTimeline.adjustedTime(presentation);
    if (!adjusted)
        return std::nullopt;
    if (s.lastVideoAdjustedPTS && *adjusted <= *s.lastVideoAdjustedPTS) {
        ++s.videoPTSRepairCount;
        adjusted = *s.lastVideoAdjustedPTS + frameDuration();
    }
    return adjusted;
}

std::optional<SampleIntake::Time> SampleIntake::adjustedAudioTime(Time presentation, std::optional<Time> CaptureState::*last) {
    if (presentation <= Time(0))
        return std::nullopt;
    std::lock_guard lock(m_stateMutex);
    CaptureState& s = m_state;
    if (!s.isCapturing || !s.sessionStarted || s.isPaused)
        return std::nullopt;
    const std::optional<Time> adjusted = s.pauseTimeline.adjustedTime(presentation);
    // Sound from before the first screen frame is not part of the movie.
    if (!adjusted || *adjusted < s.mainSessionStartPTS)
        return std::nullopt;
    std::optional<Time>& lastTime = s.*last;
    if (lastTime && *adjusted <= *lastTime)
        return std::nullopt;
    lastTime = adjusted;
    return adjusted;
}

void SampleIntake::routeSystemAudio(const CapturedAudio& buffer) {
    bool accept = false;
    withState([&](CaptureState& s) { accept = s.isCapturing && !s.isPaused && s.sessionStarted; });
    // Before the first screen frame has opened the movie, system audio is neither
    // written nor counted.
    if (!accept)
        return;
    appendAudio(AudioSource::system, buffer, audioLevel(buffer.samples, LevelSampleFormat::float32));
}

void SampleIntake::routeMicrophoneAudio(const CapturedAudio& buffer) {
    const std::optional<float> level = audioLevel(buffer.samples, LevelSampleFormat::float32);
    // The microphone meter moves whenever the microphone runs.
    if (level) {
        if (onMicrophoneLevel)
            onMicrophoneLevel(*level);
        const float recorded = m_levels.publish(AudioSource::microphone, *level);
        if (onRecordingAudioLevel)
            onRecordingAudioLevel(recorded);
    }
    bool accept = false;
    withState([&](CaptureState& s) {
        accept = s.isCapturing && !s.isPaused && s.sessionStarted;
        if (!accept)
            return;
        ++s.micAudioSamplesReceived;
        s.micAudioMaxLevel = std::max(s.micAudioMaxLevel, level.value_or(0.0f));
        if (level.value_or(0.0f) >= kActiveAudioLevel)
            ++s.micAudioActiveSamples;
    });
    if (accept)
        appendAudio(AudioSource::microphone, buffer, std::nullopt);
}

// System audio: level and statistics first, then the append. For the microphone the
// caller has published the level and counts the buffer itself.
void SampleIntake::appendAudio(AudioSource source, const CapturedAudio& buffer, std::optional<float> level) {
    const bool system = source == AudioSource::system;
    if (system) {
        if (level) {
            const float recorded = m_levels.publish(AudioSource::system, *level);
            if (onRecordingAudioLevel)
                onRecordingAudioLevel(recorded);
        }
        withState([&](CaptureState& s) {
            ++s.systemAudioSamplesReceived;
            s.systemAudioMaxLevel = std::max(s.systemAudioMaxLevel, level.value_or(0.0f));
            if (level.value_or(0.0f) >= kActiveAudioLevel)
                ++s.systemAudioActiveSamples;
        });
    }

    std::optional<int> input;
    std::optional<Time> CaptureState::*lastField = nullptr;
    bool writing = false;
    withWriter([&](media::MediaWriter& writer) {
        writing = writer.status() == media::MediaWriterStatus::writing;
        const std::optional<int> own = system ? m_inputs.systemAudio : m_inputs.micAudio;
        if (own) {
            input = own;
            lastField = system ? &CaptureState::lastSystemAudioPTS : &CaptureState::lastMicAudioPTS;
        } else if (m_inputs.audio) {
            input = m_inputs.audio;
            lastField = &CaptureState::lastAudioPTS;
        }
    });
    if (!input || !writing)
        return;
    const std::optional<Time> adjusted = adjustedAudioTime(buffer.hostTime, lastField);
    if (!adjusted || buffer.samples.isEmpty())
        return;

    bool ready = false;
    bool accepted = false;
    if (!withWriter([&](media::MediaWriter& writer) {
            ready = writer.isReadyForMoreMediaData(*input);
            if (ready)
                accepted = writer.appendAudioSamples(*input, buffer.samples, *adjusted);
        }))
        return;
    if (!ready)
        noteAudioAppendRejected(source, "input not ready");
    else if (!accepted)
        noteAudioAppendRejected(source, "writer append failed");
    else
        withState([&](CaptureState& s) { ++(system ? s.systemAudioSamplesAppended : s.micAudioSamplesAppended); });
}

void SampleIntake::noteAudioAppendRejected(AudioSource source, const char* reason) {
    const std::int64_t count = withState([](CaptureState& s) { return ++s.audioAppendRejectCount; });
    if (count > kLoggedRepeats)
        return;
    QString state;
    withWriter([&](media::MediaWriter& writer) { state = writerState(writer); });
    log(QStringLiteral("[Recording] %1 Append rejected (%2): %3")
            .arg(source == AudioSource::system ? QStringLiteral("System audio") : QStringLiteral("Microphone"),
                 QString::fromLatin1(reason), state),
        LogLevel::warning);
}

} // namespace vesk
