/*
 * Measures what the encoder spends on an edit by drawing and encoding short stretches of its
 * output, one after another, and adding up the bytes written. sample() chooses where the stretches
 * lie, a single FrameSource draws the frames for all of them, and encodeStretch() sets up a fresh
 * writer for each, so each stretch begins with its own first frame. Decoding, drawing and handing
 * over happen frame by frame on the calling thread, and the readers stay open from one stretch to
 * the next.
 */
#include "export/video/ExportSizeSampler.h"

#include "export/video/VideoFrameCompositor.h"
#include "export/video/YuvDrawing.h"
#include "export/video/YuvFrameCompositor.h"
#include "media/MediaError.h"
#include "media/MediaReader.h"
#include "media/MediaWriter.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vesk::ExportSizeSampler {

namespace {

Error sampleError(const QString& text) { return Error(QString::fromLatin1(VideoExportError::kDomain), 0, text); }

// The frames of one output stretch, drawn as the export draws them.
class FrameSource {
public:
    // Keeps a reference to the job, so the job must outlive the source; in sample() it does, since
    // the source is a local there.
    explicit FrameSource(const VideoExportJob& job) : m_job(job) {}

    // Must succeed before append(), which uses the reader and the black picture without checking
    // them.
    Result<void> open() {
        auto reader = media::MediaReader::open(m_job.sourcePath, VideoExportSession::sourceReaderOptions());
        if (!reader)
            return fail(reader.error());
        m_reader = std::move(*reader);
        if (m_job.webcam) {
            media::MediaReader::Options options;
            options.maxWidth = m_job.webcam->decodeWidth;
            auto webcam = media::MediaReader::open(m_job.webcam->path, options);
            if (!webcam)
                return fail(webcam.error());
            m_webcam = std::move(*webcam);
        }
        const QSize sourceSize = m_reader->frameSize();
        // The same choice as Pipeline::prepare() makes, so that the estimate encodes pictures that
        // took the export's own road. Without frame settings the decoded pictures go to the
        // encoder undrawn, and neither compositor is made.
        m_yuv = !m_job.frameSettings || YuvFrameCompositor::handles(*m_job.frameSettings, sourceSize);
        if (m_yuv && m_job.frameSettings)
            m_yuvCompositor.emplace(m_job.frameSettings);
        else if (m_job.frameSettings)
            m_compositor.emplace(m_job.frameSettings);
        media::YuvPicturePool pool(m_job.renderSize);
        m_blank = pool.take();
        if (m_blank.isNull())
            return fail(media::outOfMemory(QStringLiteral("allocating a frame")));
        YuvDrawing::fill(m_blank, QRect(QPoint(0, 0), m_job.renderSize), YuvDrawing::yuvOf(Qt::black));
        return {};
    }

    // Appends output frame `index`, at output time `at`, to `writer`.
    bool append(media::MediaWriter& writer, media::MediaWriter::InputId input, std::int64_t index,
                std::chrono::nanoseconds at) {
        // The index counts from the start of the whole output, while `at` counts from the start of
        // the stretch. At 30 fps frame 45 shows output second 1.5 even when it opens its movie at
        // time 0.
        const double t = sourceTime(m_job.composition.timeMap, double(index) / m_job.fps);
        QImage webcam;
        if (m_webcam)
            if (const std::optional<double> w = VideoExportSession::webcamTime(*m_job.webcam, double(index) / m_job.fps))
                if (auto frame = m_webcam->frameAt(*w + 1e-6))
                    webcam = frame->image;
        // Output that shows no source still costs a frame, so black is encoded there as in the
        // export.
        if (!VideoExportSession::showsSource(m_job.composition, t))
            return writer.waitUntilReady(input) && writer.appendVideoPicture(input, m_blank, at);
        if (m_yuv) {
            // The microsecond makes up for rounding: a time computed as 0.0333333 for a frame that
            // starts at 0.03333334 would otherwise find the frame before it.
            auto picture = m_reader->pictureAt(t + 1e-6);
            if (picture)
                m_previousPicture = picture->picture;
            // A picture that cannot be decoded is replaced by the last good one; black serves
            // until there has been one.
            media::YuvPicture out = m_previousPicture.isNull() ? m_blank : m_previousPicture;
            // A null pointer means the job has no webcam; a pointer to a null image means it has
            // one that is absent at this moment.
            if (m_yuvCompositor && !m_previousPicture.isNull())
                out = m_yuvCompositor->render(m_previousPicture, t, m_webcam ? &webcam : nullptr);
            return !out.isNull() && writer.waitUntilReady(input) && writer.appendVideoPicture(input, out, at);
        }
        auto frame = m_reader->frameAt(t + 1e-6);
        if (frame)
            m_previousImage = frame->image;
        if (m_previousImage.isNull())
            return writer.waitUntilReady(input) && writer.appendVideoPicture(input, m_blank, at);
        const QImage out = !m_compositor ? m_previousImage
                           : m_webcam    ? m_compositor->renderWithWebcam(m_previousImage, t, webcam)
                                         : m_compositor->render(m_previousImage, t);
        return writer.waitUntilReady(input) && writer.appendVideoFrame(input, out, at);
    }

private:
    const VideoExportJob& m_job;
    std::unique_ptr<media::MediaReader> m_reader;
    std::unique_ptr<media::MediaReader> m_webcam;
    bool m_yuv = false;
    std::optional<YuvFrameCompositor> m_yuvCompositor;
    std::optional<VideoFrameCompositor> m_compositor;
    media::YuvPicture m_blank;
    media::YuvPicture m_previousPicture;
    QImage m_previousImage;
};

// Frames [first, first + count) encoded as a movie of their own, in memory.
Result<media::EncodedStats> encodeStretch(const VideoExportJob& job, FrameSource& frames, std::int64_t first,
                                          std::int64_t count, std::stop_token stop) {
    // The file exists in memory alone and has no folder entry to clean up; the writer takes the
    // descriptor over.
    const int fd = ::memfd_create("vesk-export-estimate", MFD_CLOEXEC);
    if (fd < 0)
        return fail(posixError(errno));
    media::MediaWriterOptions options;
    options.fragmented = false;
    auto created = media::MediaWriter::createOnDescriptor(fd, QStringLiteral("estimate.mp4"), options);
    if (!created)
        return fail(created.error());
    media::MediaWriter& writer = **created;
    // The settings come from the export itself, since bytes measured with another quality or
    // preset would say nothing about its movie.
    auto input = writer.addVideoInput(VideoExportSession::videoSettings(job.renderSize, job.fps));
    if (!input)
        return fail(input.error());
    if (auto started = writer.startWriting(); !started)
        return fail(started.error());
    writer.startSession(std::chrono::nanoseconds(0));
    for (std::int64_t i = 0; i < count; ++i) {
        if (stop.stop_requested()) {
            writer.cancelWriting();
            return fail(sampleError(QStringLiteral("the estimate was stopped")));
        }
        // Multiplying before dividing keeps rounding from adding up: at 30 fps frame 1 lies at
        // 33,333,333 ns and frame 3 at exactly 100,000,000 ns.
        const std::chrono::nanoseconds at(i * 1'000'000'000LL / job.fps);
        // A refused frame ends the loop without an error of its own. The writer's status below
        // decides, and if the movie still completes, sample() counts the packets it really holds.
        if (!frames.append(writer, *input, first + i, at))
            break;
    }
    writer.finishWriting();
    writer.waitForCompletion(std::chrono::minutes(10));
    if (writer.status() != media::MediaWriterStatus::completed)
        return fail(writer.error().value_or(sampleError(QStringLiteral("the estimate's encoder did not finish"))));
    return writer.encodedStats(*input);
}

} // namespace

Result<ExportEncodeSample> sample(const VideoExportJob& job, const Options& options, std::stop_token stop) {
    const std::int64_t total = ExportFrameClock::make(job.fps, job.composition.duration()).frameCount();
    // One frame cannot give both a key frame and a frame after it. The check also guarantees the
    // clamp below a lower bound of 2 that does not exceed `total`.
    if (total <= 1 || job.fps <= 0)
        return fail(VideoExportError::make(VideoExportError::allContentTrimmed));
    const std::int64_t length = std::clamp<std::int64_t>(std::llround(options.stretchSeconds * job.fps), 2, total);
    // The division rounds down, so the stretches fit side by side: with 30-frame stretches, 75
    // frames of output allow 2, and 300 allow 10, which the default options cut to 4.
    const int stretches = int(std::clamp<std::int64_t>(total / length, 1, std::max(1, options.stretches)));
    FrameSource frames(job);
    if (auto opened = frames.open(); !opened)
        return fail(opened.error());
    ExportEncodeSample result;
    result.fps = job.fps;
    for (int k = 0; k < stretches; ++k) {
        // Centred in equal parts of the output.
        const std::int64_t centre = std::llround((k + 0.5) * double(total) / stretches);
        // With 300 frames, 4 stretches and a length of 30 the centres are 38, 113, 188 and 263,
        // and the stretches begin at 23, 98, 173 and 248. The clamp matters for short outputs: 3
        // frames with a length of 3 have their centre at 2, which would begin at 1 and run past
        // the end.
        const std::int64_t first = std::clamp<std::int64_t>(centre - length / 2, 0, total - length);
        auto stats = encodeStretch(job, frames, first, length, stop);
        if (!stats)
            return fail(stats.error());
        // Without a second packet there is no frame after the key frame to measure, so the stretch
        // is left out and the others still count.
        if (stats->packets < 2)
            continue;
        // The stretch's first frame is its key frame; key frames the encoder put in
        // between (a change of scene) count with the other frames, as in the whole movie.
        const std::int64_t keyBytes = stats->keyPackets > 0 ? stats->keyBytes / stats->keyPackets : 0;
        ++result.stretches;
        // An average key frame stands for the first one: two key packets of 90,000 bytes together
        // add 45,000 here and leave the other 45,000 to `otherBytes`.
        result.firstFrameBytes += keyBytes;
        result.otherFrames += stats->packets - 1;
        result.otherBytes += stats->bytes - keyBytes;
    }
    // The encoders' and decoders' buffers came from the heap, whose freed pages the
    // allocator keeps unless told: a measurement leaves nothing behind.
    ::malloc_trim(0);
    if (result.stretches == 0)
        return fail(sampleError(QStringLiteral("the encoder gave no frames for the estimate")));
    return result;
}

} // namespace vesk::ExportSizeSampler
