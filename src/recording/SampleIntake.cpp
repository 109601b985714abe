#include "recording/SampleIntake.h"

#include "foundation/AppLogger.h"
#include "media/MediaWriter.h"
#include "recording/RecordingPorts.h"

namespace vesk {
namespace {

// Repeated conditions are logged this many times per recording, then only counted.
constexpr std::int64_t kLoggedRepeats = 3;

// How much sound is held while the first frame has not yet opened the movie; a start
// slower than this loses the oldest of it.
constexpr std::chrono::seconds kHeldAudioLimit{3};

std::chrono::nanoseconds durationOf(const CapturedAudio& buffer) {
    return std::chrono::nanoseconds(buffer.frames * 1'000'000'000 / AudioCaptureSource::kSampleRate);
}

void log(const QString& line, LogLevel level) { AppLogger::log(line, level); }

QString writerState(const media::MediaWriter& writer) {
    return QStringLiteral("writerStatus=%1 error=%2").arg(media::toInt(writer.status())).arg(describeErrorChain(writer.error()));
}

} // namespace

void SampleIntake::holdEarlyAudio() {
    std::lock_guard lock(m_stateMutex);
    m_heldSystemAudio.clear();
    m_heldMicAudio.clear();
    m_holdingEarlyAudio = true;
}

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
    {
        std::lock_guard lock(m_writerMutex);
        m_writerOpen = false;
        m_inputs = {};
    }
    std::lock_guard lock(m_stateMutex);
    m_heldSystemAudio.clear();
    m_heldMicAudio.clear();
    m_holdingEarlyAudio = false;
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

std::int64_t SampleIntake::nearestTick(Time sinceStart) const {
    const std::int64_t fps = std::max(1, m_settings.fps);
    const std::int64_t scaled = sinceStart.count() * fps + 500'000'000;
    // Rounded down for times before the start as well.
    return scaled >= 0 ? scaled / 1'000'000'000 : -((-scaled + 999'999'999) / 1'000'000'000);
}

// Exact to the nanosecond below, so the writer's 1/90000 s ticks of every supported
// rate land on whole multiples of the frame.
SampleIntake::Time SampleIntake::tickTime(std::int64_t tick) const {
    return Time(tick * 1'000'000'000 / std::max(1, m_settings.fps));
}

std::optional<SampleIntake::Time> SampleIntake::movieEnd() const {
    std::lock_guard lock(m_stateMutex);
    if (!m_state.sessionStarted || !m_state.lastVideoAdjustedPTS)
        return std::nullopt;
    return m_state.mainSessionStartPTS + tickTime(nearestTick(*m_state.lastVideoAdjustedPTS - m_state.mainSessionStartPTS) + 1);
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
        // The encoder is behind: the frame is dropped, as a real-time source must. With
        // the queue full the frames that get in are those the encoder makes room for,
        // spread as evenly as it takes them.
        if (++m_notReadyFrames >= m_settings.fps && !m_encoderLagLogged) {
            m_encoderLagLogged = true;
            log(QStringLiteral("[Recording] %1 encoding cannot keep up with %2 fps; frames are being dropped")
                    .arg(m_settings.hevc ? QStringLiteral("HEVC") : QStringLiteral("H.264"))
                    .arg(m_settings.fps),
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

// The first frame opens the movie at its own time; every later one stands on the tick
// of the frame clock nearest to it, counted from there, so frames are a whole number of
// frames apart. A frame whose tick already has a picture came early (a late grab took
// the tick before it, or a resume left the clock between ticks): it is dropped rather
// than written a moment after the other, and counted with the repairs.
std::optional<SampleIntake::Time> SampleIntake::adjustedVideoTime(Time presentation) {
    CaptureState& s = m_state;
    if (!s.isCapturing || s.isPaused)
        return std::nullopt;
    std::optional<Time> adjusted = s.pauseTimeline.adjustedTime(presentation);
    if (!adjusted)
        return std::nullopt;
    if (!s.sessionStarted)
        return adjusted;
    const std::int64_t tick = nearestTick(*adjusted - s.mainSessionStartPTS);
    const std::int64_t taken = s.lastVideoAdjustedPTS ? nearestTick(*s.lastVideoAdjustedPTS - s.mainSessionStartPTS) : -1;
    if (tick <= taken || tick < 0) {
        ++s.videoPTSRepairCount;
        return std::nullopt;
    }
    return s.mainSessionStartPTS + tickTime(tick);
}

std::optional<SampleIntake::Time> SampleIntake::adjustedAudioTime(Time presentation, Time duration,
                                                                  std::optional<Time> CaptureState::*last) {
    if (presentation <= Time(0))
        return std::nullopt;
    std::lock_guard lock(m_stateMutex);
    CaptureState& s = m_state;
    if (!s.isCapturing || !s.sessionStarted || s.isPaused)
        return std::nullopt;
    const std::optional<Time> adjusted = s.pauseTimeline.adjustedTime(presentation);
    // Sound wholly from before the first screen frame is not part of the movie; a
    // buffer that reaches into it is written, and the writer cuts what lies before.
    if (!adjusted || *adjusted + duration <= s.mainSessionStartPTS)
        return std::nullopt;
    std::optional<Time>& lastTime = s.*last;
    if (lastTime && *adjusted <= *lastTime)
        return std::nullopt;
    lastTime = adjusted;
    return adjusted;
}

// Under load the frame that opens the movie can be taken well after the sound of its
// instant has arrived, and a sound server may hand over sound of the moment the
// recording starts before the start has finished; dropping that sound would start the
// movie's audio late.
std::vector<CapturedAudio> SampleIntake::gateAudio(AudioSource source, const CapturedAudio& buffer) {
    std::lock_guard lock(m_stateMutex);
    const CaptureState& s = m_state;
    std::deque<CapturedAudio>& held = source == AudioSource::system ? m_heldSystemAudio : m_heldMicAudio;
    if (s.isPaused || (!s.isCapturing && !(m_holdingEarlyAudio && !s.sessionStarted)))
        return {};
    if (!s.sessionStarted) {
        held.push_back(buffer);
        while (held.size() > 1 && held.back().hostTime - held.front().hostTime > kHeldAudioLimit)
            held.pop_front();
        return {};
    }
    std::vector<CapturedAudio> now;
    for (CapturedAudio& early : held) {
        const std::optional<Time> adjusted = s.pauseTimeline.adjustedTime(early.hostTime);
        if (adjusted && *adjusted + durationOf(early) > s.mainSessionStartPTS)
            now.push_back(std::move(early));
    }
    held.clear();
    now.push_back(buffer);
    return now;
}

void SampleIntake::routeSystemAudio(const CapturedAudio& buffer) {
    // Before the first screen frame has opened the movie, system audio is held, neither
    // written nor counted yet.
    for (const CapturedAudio& due : gateAudio(AudioSource::system, buffer))
        appendAudio(AudioSource::system, due, audioLevel(due.samples, LevelSampleFormat::float32));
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
    std::vector<CapturedAudio> due = gateAudio(AudioSource::microphone, buffer);
    for (std::size_t i = 0; i < due.size(); ++i)
        writeMicrophoneAudio(due[i], i + 1 == due.size() ? level : audioLevel(due[i].samples, LevelSampleFormat::float32));
}

void SampleIntake::writeMicrophoneAudio(const CapturedAudio& buffer, std::optional<float> level) {
    withState([&](CaptureState& s) {
        ++s.micAudioSamplesReceived;
        s.micAudioMaxLevel = std::max(s.micAudioMaxLevel, level.value_or(0.0f));
        if (level.value_or(0.0f) >= kActiveAudioLevel)
            ++s.micAudioActiveSamples;
    });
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
    const std::optional<Time> adjusted = adjustedAudioTime(buffer.hostTime, durationOf(buffer), lastField);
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
