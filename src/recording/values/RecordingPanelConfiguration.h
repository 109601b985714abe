#pragma once

#include "recording/values/WebcamPosition.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace vesk {

// The options of one recording as the recording panel shows them: what the engine is
// given when the panel opens and again, as the user left the controls, when the
// recording starts. Codec and quality stay texts here ("h264"/"hevc", "standard"/
// "high"/"original"); only the engine turns them into its own types.
struct RecordingPanelConfiguration {
    bool systemAudioOn = true;
    bool microphoneOn = false;
    std::optional<QString> selectedMicDeviceId; // absent: the default device
    bool webcamOn = false;
    std::optional<QString> selectedCameraDeviceId;
    bool webcamSeparateFileOn = true;
    bool cursorHaloOn = true;
    bool cursorTrailOn = false;
    bool clickRippleOn = true;
    WebcamPosition webcamPosition = WebcamPosition::bottomRight;
    double webcamScale = 0.2;
    QString videoCodec = QStringLiteral("h264");
    QString quality = QStringLiteral("standard");
    int fps = 15;
    // The movie's size in pixels, shown by the panel; absent when it cannot be told.
    std::optional<QSizeF> outputDimensions;

    bool operator==(const RecordingPanelConfiguration&) const = default;
};

} // namespace vesk
