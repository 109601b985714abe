#pragma once

#include "recording/RecordingPorts.h"
#include "recording/render/OverlaySpriteCache.h"
#include "recording/render/PictureInPictureSlot.h"
#include "recording/values/WebcamPosition.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace vesk {

class CursorTelemetryRecorder;

// Draws into each screen frame, in place, before it is encoded: first the webcam
// picture-in-picture (when the webcam goes into the main movie), then the cursor halo,
// trail and click ripples from the recorder's newest samples. Each overlay is a small
// picture laid over the frame, never a full-frame pass; a frame with nothing to draw is
// left untouched.
//
// Threads: configure on the GUI thread when a recording starts; apply on the video
// thread. The samples are copied under the recorder's lock, at most 700 ms of them, and
// drawn outside it; the webcam picture comes already scaled from the camera's stage.
// The sprites the cursor overlays are built from are kept between frames (only the video
// thread touches them), so a shape is rasterised once and then only blitted.
class LiveFrameOverlays : public FrameOverlayPort {
public:
    struct Settings {
        bool halo = false;
        bool trail = false;
        bool ripples = false;
        bool pictureInPicture = false;
        double webcamScale = 0.2;
        WebcamPosition webcamPosition = WebcamPosition::bottomRight;
    };

    // The webcam picture for a frame, ready to lay on (scaled where the camera's frames
    // arrive); nothing without a camera frame.
    using CameraPicture = std::function<std::optional<PositionedImage>(const PictureInPictureSlot::Target&)>;

    LiveFrameOverlays(const CursorTelemetryRecorder& cursor, CameraPicture cameraPicture);

    void configure(const Settings& settings);
    void apply(QImage& frame, std::chrono::nanoseconds sinceMovieStart) override;

    // Frames whose pixels were shared with another image when they arrived, so drawing
    // had to copy them first: 0 when the sample path hands frames over as it should.
    std::int64_t copiedFrames() const { return m_copiedFrames.load(); }

private:
    const CursorTelemetryRecorder& m_cursor;
    CameraPicture m_cameraPicture;
    mutable std::mutex m_settingsLock;
    Settings m_settings;
    std::atomic<std::int64_t> m_copiedFrames{0};
    OverlaySpriteCache m_sprites;
};

} // namespace vesk
