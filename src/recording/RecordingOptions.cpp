/*
 * Translates the stored settings into the options of one recording and names the codec for the
 * log. Text settings that are not recognised fall back to a default, so reading them cannot fail.
 */
#include "recording/RecordingOptions.h"

#include "foundation/Cfg.h"

namespace vesk {

// Members not assigned here, such as the crash bound, keep the defaults of the struct. Numbers
// like the frame rate and the webcam scale are copied without a range check.
RecordingOptions RecordingOptions::fromCfg(const Cfg& cfg) {
    RecordingOptions options;
    options.systemAudioEnabled = cfg.recordSystemAudio();
    options.microphoneEnabled = cfg.recordMicrophone();
    options.selectedMicDeviceId = cfg.selectedMicDeviceId();
    options.webcamEnabled = cfg.recordWebcam();
    options.selectedCameraDeviceId = cfg.selectedCameraDeviceId();
    options.webcamSeparateFile = cfg.recordWebcamSeparateFile();
    options.webcamPosition = webcamPositionFromRaw(cfg.webcamPosition()).value_or(WebcamPosition::bottomRight);
    options.webcamScale = cfg.webcamScale();
    // The comparison is exact and case-sensitive, so "HEVC" would select H.264.
    options.videoCodec = cfg.videoCodec() == QLatin1StringView("hevc") ? media::VideoCodec::hevc : media::VideoCodec::h264;
    options.qualityPreset = qualityPresetFromRaw(cfg.recordQuality()).value_or(QualityPreset::standard);
    options.fps = cfg.recordFps();
    options.recordCursorTrailEnabled = cfg.recordCursorTrail();
    options.recordClickRippleEnabled = cfg.recordClickRipple();
    return options;
}

QString codecName(media::VideoCodec codec) {
    return codec == media::VideoCodec::hevc ? QStringLiteral("hevc") : QStringLiteral("h264");
}

} // namespace vesk
