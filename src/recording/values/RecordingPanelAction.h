#pragma once

#include "recording/values/WebcamPosition.h"

#include <QString>

#include <optional>
#include <variant>

namespace vesk {

// One thing the user did on the recording panel, with what it carries. The option
// actions change one recording option; the others drive the set-up or the take.
struct RecordingPanelAction {
    enum class Kind {
        toggleSystemAudio,     // on
        toggleMicrophone,      // on
        selectMicDevice,       // device (absent: the default one)
        selectCameraDevice,    // device
        toggleWebcam,          // on
        toggleCursorTrail,     // on
        toggleClickRipple,     // on
        setWebcamPosition,     // position
        setWebcamScale,        // scale
        setVideoCodec,         // text
        setQuality,            // text
        setFps,                // fps
        stop,
        pauseResume,
        restart,
        cancel,
        selectRecordingSource,
        startRecording,
    };
    using Payload = std::variant<std::monostate, bool, std::optional<QString>, WebcamPosition, double, QString, int>;

    Kind kind = Kind::stop;
    Payload payload;

    static RecordingPanelAction toggleSystemAudio(bool on) { return {Kind::toggleSystemAudio, on}; }
    static RecordingPanelAction toggleMicrophone(bool on) { return {Kind::toggleMicrophone, on}; }
    static RecordingPanelAction selectMicDevice(std::optional<QString> id) { return {Kind::selectMicDevice, std::move(id)}; }
    static RecordingPanelAction selectCameraDevice(std::optional<QString> id) { return {Kind::selectCameraDevice, std::move(id)}; }
    static RecordingPanelAction toggleWebcam(bool on) { return {Kind::toggleWebcam, on}; }
    static RecordingPanelAction toggleCursorTrail(bool on) { return {Kind::toggleCursorTrail, on}; }
    static RecordingPanelAction toggleClickRipple(bool on) { return {Kind::toggleClickRipple, on}; }
    static RecordingPanelAction setWebcamPosition(WebcamPosition p) { return {Kind::setWebcamPosition, p}; }
    static RecordingPanelAction setWebcamScale(double scale) { return {Kind::setWebcamScale, scale}; }
    static RecordingPanelAction setVideoCodec(QString codec) { return {Kind::setVideoCodec, std::move(codec)}; }
    static RecordingPanelAction setQuality(QString quality) { return {Kind::setQuality, std::move(quality)}; }
    static RecordingPanelAction setFps(int fps) { return {Kind::setFps, fps}; }
    static RecordingPanelAction of(Kind kind) { return {kind, std::monostate{}}; }

    // The payload of the kinds that carry one; the kind decides which applies.
    bool on() const { return std::get<bool>(payload); }
    const std::optional<QString>& deviceId() const { return std::get<std::optional<QString>>(payload); }
    WebcamPosition position() const { return std::get<WebcamPosition>(payload); }
    double scale() const { return std::get<double>(payload); }
    const QString& text() const { return std::get<QString>(payload); }
    int fps() const { return std::get<int>(payload); }

    bool operator==(const RecordingPanelAction&) const = default;
};

// The kind's name as log lines print it: "toggleSystemAudio", "startRecording", ...
QString toRaw(RecordingPanelAction::Kind kind);

} // namespace vesk
