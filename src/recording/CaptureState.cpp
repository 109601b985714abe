/*
 * Puts the shared recording state back to its starting values and copies its audio counters out as
 * one plain value. The code takes no lock itself, so the caller must hold the state lock around
 * it; the copy can then be read after the lock is released.
 */
#include "recording/CaptureState.h"

namespace vesk {

void CaptureState::resetCapture() {
    isCapturing = false;
    isPaused = false;
    pauseTimeline.reset();
    lastVideoAdjustedPTS.reset();
    lastAudioPTS.reset();
    lastSystemAudioPTS.reset();
    lastMicAudioPTS.reset();
    lastWebcamPTS.reset();
    sessionStarted = false;
    webcamSessionStarted = false;
    videoFramesAppended = 0;
    invalidVideoPTSCount = 0;
    videoPTSRepairCount = 0;
    mainSessionStartPTS = Time(0);
}

void CaptureState::resetAudioDiagnostics() {
    systemAudioSamplesReceived = systemAudioSamplesAppended = systemAudioActiveSamples = 0;
    systemAudioMaxLevel = 0;
    micAudioSamplesReceived = micAudioSamplesAppended = micAudioActiveSamples = 0;
    micAudioMaxLevel = 0;
}

// The values are matched to the members by position, so this order must follow the declaration in
// AudioStats: two swapped counters would still compile.
AudioStats AudioStats::of(const CaptureState& s) {
    return AudioStats{s.systemAudioSamplesReceived, s.systemAudioSamplesAppended, s.systemAudioActiveSamples,
                      s.systemAudioMaxLevel,        s.micAudioSamplesReceived,    s.micAudioSamplesAppended,
                      s.micAudioActiveSamples,      s.micAudioMaxLevel};
}

} // namespace vesk
