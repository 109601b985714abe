#pragma once

#include "platform/AudioCaptureSource.h"
#include "platform/FrameSource.h"
#include "recording/AudioLevels.h"
#include "recording/CaptureState.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::media {
class MediaWriter;
}

namespace vesk {

class FrameOverlayPort;

// The sample path of a recording: decides whether a screen frame or an audio buffer may
// be written, moves its time past the pauses, starts the writer's session at the first
// usable screen frame, appends to the right writer input, and counts what happened for
// the stop's diagnostics.
//
// Threads: routeScreenFrame on the video stage, routeSystemAudio on the audio stage,
// routeMicrophoneAudio on the microphone stage; the rest from the GUI thread. The state
// (CaptureState) lives under one lock, taken for short sections only; appends run
// outside it. The writer is reached only under its own lock and only while it is open
// for samples, so nothing is appended after closeWriter() and the writer can be
// finished and freed once that returned.
class SampleIntake {
public:
    using Time = std::chrono::nanoseconds;

    struct Settings {
        int fps = 15;      // after the fallback to 15
        bool hevc = false; // the codec the warning names when the encoder cannot keep up
        bool drawOverlays = false;
    };

    // The writer and its inputs; an absent input is a track the recording does not have.
    struct WriterInputs {
        media::MediaWriter* writer = nullptr;
        std::optional<int> video;
        std::optional<int> audio;       // the one shared track (one source recorded)
        std::optional<int> systemAudio; // both sources recorded
        std::optional<int> micAudio;
    };

    explicit SampleIntake(const SteadyClock& levelClock) : m_levels(levelClock) {}

    // Called from the sample threads with the live levels: the recorded level (the
    // louder fresh source) and the microphone's own level.
    std::function<void(float)> onRecordingAudioLevel;
    std::function<void(float)> onMicrophoneLevel;

    // Before the sound sources of a recording start (any thread): from here until the
    // first frame opens the movie their sound is held, so that the sound of the movie's
    // first instant is there however late the sources came to deliver it.
    void holdEarlyAudio();
    // Before the recording captures (GUI thread).
    void configure(const Settings& settings, FrameOverlayPort* overlays);
    void attachWriter(const WriterInputs& inputs);
    // Waits for an append in progress; from then on no sample reaches the writer, and
    // no sound is held any more.
    void closeWriter();

    void routeScreenFrame(SourceFrame frame);
    void routeSystemAudio(const CapturedAudio& buffer);
    void routeMicrophoneAudio(const CapturedAudio& buffer);

    // Whether a grab would be written at all: capturing and not paused.
    bool wantsScreenFrames() const;

    // Where the movie ends: one frame after the last frame written (adjusted time);
    // none before a frame was written.
    std::optional<Time> movieEnd() const;

    // Runs `f` with the state under the state lock.
    template <typename F>
    auto withState(F&& f) {
        std::lock_guard lock(m_stateMutex);
        return f(m_state);
    }

    // Counted on the video stage only; read once the stages are drained.
    std::int64_t missingFrameStatusCount() const { return m_missingFrameStatus; }
    std::int64_t nonCompleteFrameCount() const { return m_nonCompleteFrames; }
    void resetVideoQueueCounters();

    void resetLevels() { m_levels.reset(); }

private:
    bool isUsableFrame(const SourceFrame& frame);
    void appendScreenFrame(SourceFrame& frame);
    std::optional<Time> adjustedVideoTime(Time presentation); // state lock held
    std::optional<Time> adjustedAudioTime(Time presentation, Time duration, std::optional<Time> CaptureState::*last);
    // The buffers to write now, in order: none while paused or not capturing; none
    // either before the first frame has opened the movie, when the buffer is held
    // instead (from holdEarlyAudio on); after it, what was held and still reaches into
    // the movie, then this one.
    std::vector<CapturedAudio> gateAudio(AudioSource source, const CapturedAudio& buffer);
    void writeMicrophoneAudio(const CapturedAudio& buffer, std::optional<float> level);
    void appendAudio(AudioSource source, const CapturedAudio& buffer, std::optional<float> level);
    void noteAudioAppendRejected(AudioSource source, const char* reason);
    Time frameDuration() const;
    // The frame clock's ticks counted from the movie's start.
    std::int64_t nearestTick(Time sinceStart) const;
    Time tickTime(std::int64_t tick) const;

    // The writer, reached through this lock while open.
    template <typename F>
    bool withWriter(F&& f) {
        std::lock_guard lock(m_writerMutex);
        if (!m_inputs.writer || !m_writerOpen)
            return false;
        f(*m_inputs.writer);
        return true;
    }

    mutable std::mutex m_stateMutex; // stateLock
    CaptureState m_state;
    // Sound that arrived before the first frame opened the movie, and whether sound is
    // held before the recording captures (under the state lock).
    std::deque<CapturedAudio> m_heldSystemAudio;
    std::deque<CapturedAudio> m_heldMicAudio;
    bool m_holdingEarlyAudio = false;

    std::mutex m_writerMutex;
    WriterInputs m_inputs;
    bool m_writerOpen = false;

    Settings m_settings;
    FrameOverlayPort* m_overlays = nullptr;
    AudioLevelMeter m_levels;

    std::int64_t m_missingFrameStatus = 0;
    std::int64_t m_nonCompleteFrames = 0;
    std::int64_t m_notReadyFrames = 0;
    bool m_encoderLagLogged = false;
};

} // namespace vesk
