#pragma once

#include "recording/values/WebcamPosition.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace vesk {

// The recording options a recording link carries; each present option overrides the
// user's setting for that recording. The options are applied where recordings are set up.
struct RecordingDeepLinkConfig {
    // A query's items in order: the decoded name and the decoded value, none for an item
    // without "=".
    using QueryItems = QList<std::pair<QString, std::optional<QString>>>;

    // Reads the options from a link's query; `directStart` is true for a direct recording
    // (it forces `directStart` and `autoStart`). Names match without regard to case, "_"
    // and "-"; a later item of the same name wins. A value it cannot read leaves its
    // option unset: nothing a web page puts into a link makes this fail. Device
    // identifiers stay opaque text, matched exactly against the listed devices.
    static RecordingDeepLinkConfig fromQueryItems(const QueryItems& items, bool directStart);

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
