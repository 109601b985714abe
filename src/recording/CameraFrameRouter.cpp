#include "recording/CameraFrameRouter.h"

#include "foundation/AppLogger.h"
#include "recording/SampleIntake.h"

#include <QFileInfo>

#include <algorithm>

namespace vesk {
namespace {

void logWebcamError(const QString& line) { AppLogger::log(line, LogLevel::error); }

// The top-left `size` of `image` without copying its pixels: the crop keeps the
// original alive until the encoder is done with it.
QImage croppedTo(const QImage& image, QSize size) {
    if (image.size() == size)
        return image;
    auto* keep = new QImage(image);
    return QImage(keep->constBits(), size.width(), size.height(), keep->bytesPerLine(), keep->format(),
                  [](void* held) { delete static_cast<QImage*>(held); }, keep);
}

} // namespace

int CameraFrameRouter::beginSession() {
    std::lock_guard lock(m_cameraMutex);
    m_latest = QImage();
    m_lastPreview.reset();
    m_pictures.clear();
    return ++m_session;
}

void CameraFrameRouter::endSession() {
    ++m_session;
    std::lock_guard lock(m_cameraMutex);
    m_latest = QImage();
    m_lastPreview.reset();
    m_pictures.clear();
}

QImage CameraFrameRouter::latestFrame() const {
    std::lock_guard lock(m_cameraMutex);
    return m_latest;
}

void CameraFrameRouter::route(const CameraFrame& frame, int session) {
    if (session != m_session.load())
        return;
    if (frame.image.isNull()) {
        // The camera went away: no picture-in-picture and no preview any more; the
        // webcam movie keeps what it has.
        {
            std::lock_guard lock(m_cameraMutex);
            m_latest = QImage();
            m_lastPreview.reset();
        }
        m_pictures.clear();
        m_onPreview(QImage(), session);
        return;
    }
    // The picture-in-picture is scaled here, once per camera frame, not on the frame path
    // of a recording that meets each camera frame twice at 60 fps.
    m_pictures.publish(frame.image);
    bool preview = false;
    {
        std::lock_guard lock(m_cameraMutex);
        m_latest = frame.image;
        if (!m_lastPreview || frame.hostTime - *m_lastPreview >= kPreviewInterval) {
            m_lastPreview = frame.hostTime;
            preview = true;
        }
    }
    if (preview) {
        // Scaled here, so the GUI thread only ever gets a small image.
        QImage image = frame.image.width() > kPreviewMaxWidth
                           ? frame.image.scaledToWidth(kPreviewMaxWidth, Qt::SmoothTransformation)
                           : frame.image.copy();
        m_onPreview(std::move(image), session);
    }
    appendToMovie(frame.image, frame.hostTime);
}

media::VideoInputSettings CameraFrameRouter::movieSettings(QSize size, media::VideoCodec codec,
                                                           const RecordingFileFinalizer::CrashBound& bound) {
    media::VideoInputSettings video;
    video.codec = codec;
    video.width = size.width() & ~1;
    video.height = size.height() & ~1;
    video.averageBitRate = std::max<std::int64_t>(4LL * video.width * video.height, 2'000'000);
    video.maxKeyFrameInterval = 60;
    video.allowFrameReordering = false;
    video.expectedFrameRate = 30;
    video.maxEncoderDelay = bound.maxEncoderDelay;
    video.encoderPreset = codec == media::VideoCodec::hevc ? QStringLiteral("ultrafast") : QStringLiteral("veryfast");
    video.encoderThreads = 0;
    return video;
}

void CameraFrameRouter::beginMovie(const QString& path, media::VideoCodec codec, const RecordingFileFinalizer::CrashBound& bound) {
    std::lock_guard lock(m_movieMutex);
    m_moviePath = path;
    m_codec = codec;
    m_crashBound = bound;
    m_writer.reset();
    m_input.reset();
    m_movieFile = ReservedMovieFile();
}

// The writer never stays half made: a failure cancels it, removes the file when it is
// still the one made here, and the rest of the recording has no webcam movie.
void CameraFrameRouter::dropMovie() {
    if (m_writer)
        m_writer->cancelWriting();
    m_writer.reset();
    m_input.reset();
    m_movieFile.removeIfUnchanged();
    m_movieFile = ReservedMovieFile();
    m_moviePath.reset();
}

bool CameraFrameRouter::makeWriter(QSize size) {
    const media::VideoInputSettings video = movieSettings(size, m_codec, m_crashBound);
    if (video.width < 2 || video.height < 2)
        return false;
    const QString path = *m_moviePath;
    // The name is derived from the movie's, not reserved: a file already there is
    // somebody's and is left as it is.
    auto file = ReservedMovieFile::create(path);
    if (!file) {
        logWebcamError(QStringLiteral("[Recording] Failed to create the webcam writer: ") + describeErrorChain(file.error()));
        m_moviePath.reset();
        return false;
    }
    m_movieFile = std::move(*file);
    media::MediaWriterOptions options;
    options.fragmented = true;
    options.fragmentInterval = m_crashBound.fragmentInterval;
    auto writer = media::MediaWriter::createOnDescriptor(m_movieFile.takeDescriptor(), path, options);
    if (!writer) {
        logWebcamError(QStringLiteral("[Recording] Failed to create the webcam writer: ") + describeErrorChain(writer.error()));
        dropMovie();
        return false;
    }
    m_writer = std::move(*writer);
    auto input = m_writer->addVideoInput(video);
    if (!input) {
        logWebcamError(QStringLiteral("[Recording] Webcam writer could not add video input"));
        dropMovie();
        return false;
    }
    m_input = *input;
    if (auto started = m_writer->startWriting(); !started) {
        logWebcamError(QStringLiteral("[Recording] Webcam writer startWriting failed: ") + describeErrorChain(started.error()));
        dropMovie();
        return false;
    }
    m_movieSize = QSize(video.width, video.height);
    AppLogger::log(QStringLiteral("[Recording] Webcam writer created %1%2%3 %4 %5")
                       .arg(video.width)
                       .arg(QChar(0x00D7))
                       .arg(video.height)
                       .arg(QChar(0x2192))
                       .arg(QFileInfo(path).fileName()),
                   LogLevel::info);
    return true;
}

void CameraFrameRouter::appendToMovie(const QImage& image, Time hostTime) {
    std::lock_guard lock(m_movieMutex);
    if (!m_intake.withState([](CaptureState& s) { return s.isCapturing; }))
        return;
    if (!m_moviePath)
        return;
    if (!m_writer && !makeWriter(image.size()))
        return;

    // Frames are never held back for later: none before the main movie has started,
    // none while paused, none before the resume boundary.
    std::optional<Time> adjusted;
    bool startSession = false;
    Time sessionStart{0};
    m_intake.withState([&](CaptureState& s) {
        if (!s.isCapturing || s.isPaused || !s.sessionStarted)
            return;
        const std::optional<Time> a = s.pauseTimeline.adjustedTime(hostTime);
        if (!a || *a < s.mainSessionStartPTS)
            return;
        if (s.lastWebcamPTS && *a <= *s.lastWebcamPTS)
            return;
        s.lastWebcamPTS = a;
        adjusted = a;
        sessionStart = s.mainSessionStartPTS;
        if (!s.webcamSessionStarted) {
            s.webcamSessionStarted = true;
            startSession = true;
        }
    });
    if (!adjusted)
        return;
    if (m_writer->status() != media::MediaWriterStatus::writing || !m_input)
        return;
    // Both movies share one time line and start at the same instant.
    if (startSession)
        m_writer->startSession(sessionStart);
    if (!m_writer->isReadyForMoreMediaData(*m_input))
        return;
    m_writer->appendVideoFrame(*m_input, croppedTo(image, m_movieSize), *adjusted);
}

RecordingFileFinalizer::Result CameraFrameRouter::finishMovie() {
    std::lock_guard lock(m_movieMutex);
    RecordingFileFinalizer::Result result;
    if (m_writer) {
        if (m_input)
            m_writer->markAsFinished(*m_input);
        const bool started = m_intake.withState([](CaptureState& s) { return s.webcamSessionStarted; });
        result = RecordingFileFinalizer::finalize(m_writer.get(), m_moviePath, started);
    }
    m_writer.reset();
    m_input.reset();
    m_moviePath.reset();
    m_movieFile = ReservedMovieFile();
    return result;
}

} // namespace vesk
