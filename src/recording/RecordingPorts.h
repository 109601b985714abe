#pragma once

#include "platform/AudioCaptureSource.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace vesk {

// The neighbours of the recording engine that a later piece of work provides: the
// microphone and camera devices, the cursor telemetry, the overlays drawn into frames
// and the live exclusion of our own windows. The engine calls them where a recording
// needs them; with none installed a recording goes on without them.

// The microphone: a capture device whose sound goes into the movie.
class MicrophonePort {
public:
    using BufferCallback = std::function<void(CapturedAudio)>;
    virtual ~MicrophonePort() = default;
    // Opens and starts the device (absent: the default one), delivering 48 kHz stereo
    // float buffers to `onBuffer` on a thread of its own. False when it cannot start;
    // every cause is logged by the port. Blocks; never on the GUI thread.
    virtual bool start(const std::optional<QString>& deviceId, BufferCallback onBuffer) = 0;
    // After it returns no buffer is delivered any more.
    virtual void stop() = 0;
};

// One picture of the camera: 32-bit (QImage::Format_RGB32) and its CLOCK_MONOTONIC time,
// the clock of the screen frames. A null image says the camera went away (unplugged, an
// I/O error): no frame follows it.
struct CameraFrame {
    QImage image;
    std::chrono::nanoseconds hostTime{0};
};

// The camera, for the preview, the picture-in-picture or the separate webcam movie.
class CameraPort {
public:
    using FrameCallback = std::function<void(CameraFrame)>;
    virtual ~CameraPort() = default;
    // Opens and starts the camera (absent: the default one), delivering frames to
    // `onFrame` on a thread of its own; the callback must return quickly. False when it
    // cannot start; every cause is logged by the port. Blocks; never on the GUI thread.
    virtual bool start(const std::optional<QString>& deviceId, FrameCallback onFrame) = 0;
    // After it returns no frame is delivered any more.
    virtual void stop() = 0;
};

// The pointer's positions and clicks during a recording, and the cursor file.
class CursorTelemetryPort {
public:
    virtual ~CursorTelemetryPort() = default;
    // `area` is the recorded rectangle (y-up global points) the positions are measured in.
    virtual void start(const QString& movieFile, const QRectF& area) = 0;
    // Writes the cursor file beside `movieFile`; false when it could not be written.
    virtual bool write(const QString& movieFile) = 0;
    virtual void clear() = 0;
};

// Draws the cursor halo, trail, click ripples or the picture-in-picture webcam into a
// screen frame, on the video thread, before the frame is handed to the encoder.
class FrameOverlayPort {
public:
    virtual ~FrameOverlayPort() = default;
    virtual void apply(QImage& frame, std::chrono::nanoseconds sinceMovieStart) = 0;
};

// Keeps the application's own windows out of the recorded frames while it runs.
class WindowExclusionPort {
public:
    virtual ~WindowExclusionPort() = default;
    virtual void install(std::uint32_t displayId, const std::set<std::uint32_t>& baseExcludedWindowIds) = 0;
    virtual void remove() = 0;
};

// What is installed; null members are neighbours not (yet) there.
struct RecordingPorts {
    MicrophonePort* microphone = nullptr;
    CameraPort* camera = nullptr;
    CursorTelemetryPort* cursorTelemetry = nullptr;
    FrameOverlayPort* overlays = nullptr;
    WindowExclusionPort* windowExclusion = nullptr;
};

} // namespace vesk
