#pragma once

#include "media/MediaWriter.h"
#include "recording/RecordingFileFinalizer.h"
#include "recording/RecordingPorts.h"
#include "recording/ReservedMovieFile.h"
#include "recording/render/PictureInPictureSlot.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vesk {

class SampleIntake;

// Where the camera's frames go, on the camera stage: the newest frame for the
// picture-in-picture, the preview (at most 12 a second, at most 640 wide) and, while a
// recording writes one, the separate webcam movie on the main movie's time line.
//
// Threads: route() on the camera stage; latestFrame() from any thread; the rest from the
// engine's control threads (GUI thread or the recording's worker).
class CameraFrameRouter {
public:
    using Time = std::chrono::nanoseconds;
    static constexpr Time kPreviewInterval = Time(1'000'000'000 / 12);
    static constexpr int kPreviewMaxWidth = 640;

    // `onPreview` gets each preview image with the session it belongs to; a null image
    // says the camera went away.
    CameraFrameRouter(SampleIntake& intake, std::function<void(QImage, int session)> onPreview)
        : m_intake(intake), m_onPreview(std::move(onPreview)) {}

    // A new camera session: frames of earlier ones are ignored from here on.
    int beginSession();
    // Ends the session: its frames are ignored, the newest frame and the preview's clock
    // are forgotten.
    void endSession();
    int session() const { return m_session.load(); }

    // On the camera stage.
    void route(const CameraFrame& frame, int session);

    // The newest camera frame (cameraLock); null when none.
    QImage latestFrame() const;
    // The picture-in-picture of the newest camera frame for `target`, made on the camera
    // stage when it can be, so the recording's frames only lay it on. Any thread.
    std::optional<PositionedImage> picture(const PictureInPictureSlot::Target& target) { return m_pictures.picture(target); }

    // The webcam movie of a recording, made on its first frame while capturing, its
    // fragments and encoder delay bounded as the main movie's.
    void beginMovie(const QString& path, media::VideoCodec codec, const RecordingFileFinalizer::CrashBound& bound = {});
    // Finishes (or cancels, when its session never started) and judges the webcam
    // movie, once the camera stage is drained. Blocks.
    RecordingFileFinalizer::Result finishMovie();

    // The webcam writer's settings for a first frame of `size`: even width and height,
    // 4 × w × h bit/s but at least 2,000,000, a keyframe at least every 60 frames.
    static media::VideoInputSettings movieSettings(QSize size, media::VideoCodec codec,
                                                   const RecordingFileFinalizer::CrashBound& bound = {});

private:
    void appendToMovie(const QImage& image, Time hostTime);
    bool makeWriter(QSize size); // movie lock held
    void dropMovie();            // movie lock held

    SampleIntake& m_intake;
    std::function<void(QImage, int)> m_onPreview;
    std::atomic<int> m_session{0};

    mutable std::mutex m_cameraMutex; // cameraLock
    QImage m_latest;
    std::optional<Time> m_lastPreview;
    PictureInPictureSlot m_pictures;

    std::mutex m_movieMutex;
    std::optional<QString> m_moviePath;
    media::VideoCodec m_codec = media::VideoCodec::h264;
    RecordingFileFinalizer::CrashBound m_crashBound;
    ReservedMovieFile m_movieFile;
    std::unique_ptr<media::MediaWriter> m_writer;
    std::optional<int> m_input;
    QSize m_movieSize;
};

} // namespace vesk
