#pragma once

#include "media/MediaWriter.h"
#include "recording/RecordingFileFinalizer.h"
#include "recording/values/QualityPreset.h"
#include "recording/values/WebcamPosition.h"

#include <QString>

#include <optional>

namespace vesk {

class Cfg;

// What the next recording records and how. The capture coordinator writes them before
// it starts a recording; the start switches the microphone or the webcam off when the
// device cannot start, and they stay off until written again.
struct RecordingOptions {
    bool systemAudioEnabled = true;
    bool microphoneEnabled = false;
    std::optional<QString> selectedMicDeviceId; // absent: the default device
    bool webcamEnabled = false;
    std::optional<QString> selectedCameraDeviceId;
    bool webcamSeparateFile = true;
    WebcamPosition webcamPosition = WebcamPosition::bottomRight;
    double webcamScale = 0.2; // width of the picture-in-picture over the frame's width
    media::VideoCodec videoCodec = media::VideoCodec::h264;
    QualityPreset qualityPreset = QualityPreset::standard;
    int fps = 15; // a rate outside the supported ones counts as 15
    bool recordCursorHaloEnabled = true;
    bool recordCursorTrailEnabled = false;
    bool recordClickRippleEnabled = false;
    // How much of the movie a recording killed outright may lose; not a setting of the
    // user's: the default is the application's, and a benchmark weighs another against it.
    RecordingFileFinalizer::CrashBound crashBound;

    // The options the settings hold: "hevc" gives HEVC and any other codec text H.264;
    // an unknown quality or webcam corner gives its default.
    static RecordingOptions fromCfg(const Cfg& cfg);

    bool drawsCursorOverlays() const { return recordCursorHaloEnabled || recordCursorTrailEnabled || recordClickRippleEnabled; }
};

// "h264" or "hevc", as the start line prints it.
QString codecName(media::VideoCodec codec);

} // namespace vesk
