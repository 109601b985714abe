#pragma once

#include "recording/values/RecordingPauseTimeline.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk {

// What the sample threads and the GUI thread share about a running recording: whether
// samples may be written, the pauses, the writer's session start, the last times
// written per track and the counters of the stop's diagnostics. One instance, always
// used under the engine's state lock.
struct CaptureState {
    using Time = std::chrono::nanoseconds;

    bool isCapturing = false;
    bool isPaused = false;
    RecordingPauseTimeline pauseTimeline;
    bool sessionStarted = false;
    // Adjusted time of the first screen frame, where the movie starts.
    Time mainSessionStartPTS{0};
    bool webcamSessionStarted = false;

    std::optional<Time> lastVideoAdjustedPTS;
    std::optional<Time> lastAudioPTS;       // the one shared audio track
    std::optional<Time> lastSystemAudioPTS; // system audio on a track of its own
    std::optional<Time> lastMicAudioPTS;    // the microphone on a track of its own
    std::optional<Time> lastWebcamPTS;

    std::int64_t videoFramesAppended = 0;
    std::int64_t invalidVideoPTSCount = 0;
    // Frames dropped because their tick of the frame clock already had a picture.
    std::int64_t videoPTSRepairCount = 0;
    std::int64_t audioAppendRejectCount = 0;

    std::int64_t systemAudioSamplesReceived = 0;
    std::int64_t systemAudioSamplesAppended = 0;
    std::int64_t systemAudioActiveSamples = 0;
    float systemAudioMaxLevel = 0;
    std::int64_t micAudioSamplesReceived = 0;
    std::int64_t micAudioSamplesAppended = 0;
    std::int64_t micAudioActiveSamples = 0;
    float micAudioMaxLevel = 0;

    // Before every recording: nothing captured, no pause, no times, no frames.
    void resetCapture();
    void resetAudioDiagnostics();
    // At the end of every stop: everything back to its initial value.
    void resetAll() { *this = CaptureState(); }
};

// The audio statistics of one recording, read together.
struct AudioStats {
    std::int64_t systemReceived = 0;
    std::int64_t systemAppended = 0;
    std::int64_t systemActive = 0;
    float systemMaxLevel = 0;
    std::int64_t micReceived = 0;
    std::int64_t micAppended = 0;
    std::int64_t micActive = 0;
    float micMaxLevel = 0;

    static AudioStats of(const CaptureState& state);
};

} // namespace vesk
