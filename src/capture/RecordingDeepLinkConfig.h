#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vesk {

// The recording options a recording link carries; each present option overrides the
// user's setting for that recording. Only the value itself lives here: links are parsed
// and the options applied where recordings are set up.
//
// The webcam position option is not part of this record yet: its vocabulary belongs to
// the recording engine and is added together with it.
struct RecordingDeepLinkConfig {
    std::optional<bool> systemAudio;
    std::optional<bool> microphone;
    std::optional<QString> selectedMicDeviceId;
    bool selectedMicDeviceSpecified = false;
    std::optional<bool> webcam;
    std::optional<QString> selectedCameraDeviceId;
    bool selectedCameraDeviceSpecified = false;
    std::optional<bool> webcamSeparateFile;
    std::optional<bool> cursorHalo;
    std::optional<bool> cursorTrail;
    std::optional<bool> clickRipple;
    std::optional<double> webcamScale;
    std::optional<QString> videoCodec;
    std::optional<QString> quality;
    std::optional<int> fps;
    bool directStart = false;
    std::optional<std::uint32_t> displayId;
    bool autoStart = false;

    bool operator==(const RecordingDeepLinkConfig&) const = default;
};

} // namespace vesk
