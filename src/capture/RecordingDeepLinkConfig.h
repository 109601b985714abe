#pragma once

#include "recording/values/WebcamPosition.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vesk {

// The recording options a recording link carries; each present option overrides the
// user's setting for that recording. Only the value itself lives here: links are parsed
// and the options applied where recordings are set up.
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
    std::optional<WebcamPosition> webcamPosition;
    std::optional<double> webcamScale;
    std::optional<QString> videoCodec;
    std::optional<QString> quality;
    std::optional<int> fps;
    bool directStart = false;
    std::optional<std::uint32_t> displayId;
    bool autoStart = false;

    // No option present and no flag set: such a link asks for nothing beyond the mode.
    // The device identifiers count only through their "specified" flags.
    bool isEmpty() const {
        return !systemAudio && !microphone && !webcam && !webcamSeparateFile && !cursorHalo && !cursorTrail && !clickRipple
            && !webcamPosition && !webcamScale && !videoCodec && !quality && !fps && !displayId && !selectedMicDeviceSpecified
            && !selectedCameraDeviceSpecified && !directStart && !autoStart;
    }

    bool operator==(const RecordingDeepLinkConfig&) const = default;
};

} // namespace vesk
