#include "media/VideoWriterInput.h"

#include "foundation/ImageBands.h"
#include "media/BgraToYuv420.h"
#include "media/MediaError.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace vesk::media {

std::int64_t VideoWriterInput::ticks(std::int64_t sinceSessionNs) {
    return av_rescale(sinceSessionNs, kTimeBase.den, std::int64_t(1000000000) * kTimeBase.num);
}

int VideoWriterInput::encoderDelayFrames(const VideoInputSettings& settings) {
    if (settings.maxEncoderDelay.count() <= 0)
        return -1;
    // Frames within the delay at the expected rate, capped at the veryfast preset's own
    // look-ahead: a longer one costs a real-time encode time for little gain.
    constexpr int kMaxLookAhead = 10;
    const std::int64_t frames = settings.maxEncoderDelay.count() * settings.expectedFrameRate / 1000000000;
    return int(std::clamp<std::int64_t>(frames, 0, kMaxLookAhead));
}

std::optional<VideoWriterInput::FrameThreading> VideoWriterInput::frameThreading(const VideoInputSettings& settings, int cores) {
    if (!settings.frameThreads || settings.maxEncoderDelay.count() <= 0)
        return std::nullopt;
    // Frames within the delay: each thread holds one, the look-ahead the rest, and the
    // frame being handed over one more.
    const std::int64_t budget = settings.maxEncoderDelay.count() * settings.expectedFrameRate / 1000000000 - 1;
    // Past eight, x264's frame threads wait on each other's reference rows more than they gain.
    constexpr int kMaxThreads = 8;
    const int wanted = settings.encoderThreads > 0 ? settings.encoderThreads : std::max(2, cores);
    const int threads = int(std::min<std::int64_t>({wanted, kMaxThreads, budget}));
    if (threads < 2)
        return std::nullopt;
    return FrameThreading{threads, int(std::clamp<std::int64_t>(budget - threads, 0, 10))};
}

Result<std::unique_ptr<VideoWriterInput>> VideoWriterInput::make(WriterCore& core, const VideoInputSettings& settings,
                                                                 bool globalHeader) {
    const char* encoderName = settings.codec == VideoCodec::h264 ? "libx264" : "libx265";
    const QString doing = QStringLiteral("opening encoder '%1'").arg(QString::fromLatin1(encoderName));
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2 ||
        (settings.constantQuality ? (*settings.constantQuality < 0 || *settings.constantQuality > 51)
                                  : settings.averageBitRate <= 0) ||
        settings.maxKeyFrameInterval < 1 || settings.expectedFrameRate < 1 ||
        settings.queueCapacity < 1)
        return fail(avError(AVERROR(EINVAL), doing));
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        return fail(avError(AVERROR_ENCODER_NOT_FOUND, doing));

    std::unique_ptr<VideoWriterInput> input(new VideoWriterInput(core, settings));
    input->capacity = settings.queueCapacity;
    input->m_codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = input->m_codec.get();
    if (!context)
        return fail(avError(AVERROR(ENOMEM), doing));
    context->width = settings.width;
    context->height = settings.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = kTimeBase;
    context->framerate = AVRational{settings.expectedFrameRate, 1};
    // With a constant quality the encoder spends what each picture needs.
    context->bit_rate = settings.constantQuality ? 0 : settings.averageBitRate;
    // stampFrame asks for every keyframe itself; the encoder's own count, one longer,
    // never adds another right beside it.
    context->gop_size = settings.maxKeyFrameInterval + 1;
    context->thread_count = std::max(0, settings.encoderThreads);
    // Frame threads each hold a frame of their own; slices share one frame among them.
    const std::optional<FrameThreading> frames =
        settings.codec == VideoCodec::h264 ? frameThreading(settings, int(std::thread::hardware_concurrency())) : std::nullopt;
    if (frames) {
        context->thread_type = FF_THREAD_FRAME;
        context->thread_count = frames->threads;
    } else if (encoderDelayFrames(settings) >= 0) {
        context->thread_type = FF_THREAD_SLICE;
    }
    if (!settings.allowFrameReordering)
        context->max_b_frames = 0;
    // Tagged, or many players show the colours with the BT.601 matrix.
    context->color_range = AVCOL_RANGE_MPEG;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "preset", settings.encoderPreset.toLatin1().constData(), 0);
    // A keyframe we ask for is one a fragment can start at, not an open-GOP I-frame.
    av_dict_set(&raw, "forced-idr", "1", 0);
    if (settings.constantQuality)
        av_dict_set_int(&raw, "crf", *settings.constantQuality, 0);
    const int delayFrames = encoderDelayFrames(settings);
    if (settings.codec == VideoCodec::h264) {
        av_dict_set(&raw, "profile", "high", 0);
        if (frames) {
            const QByteArray params = "sync-lookahead=0:rc-lookahead=" + QByteArray::number(frames->lookAhead);
            av_dict_set(&raw, "x264-params", params.constData(), 0);
        } else if (delayFrames >= 0) {
            // Slices share a frame among the threads instead of each thread holding a
            // frame of its own, so threads add no delay; the look-ahead is what is left.
            const QByteArray params = "sliced-threads=1:sync-lookahead=0:rc-lookahead=" + QByteArray::number(delayFrames);
            av_dict_set(&raw, "x264-params", params.constData(), 0);
        }
    } else {
        // x265 reports its settings on stderr unless told otherwise.
        QByteArray params = settings.allowFrameReordering ? "log-level=error" : "log-level=error:bframes=0";
        if (delayFrames >= 0)
            params += ":frame-threads=1:rc-lookahead=" + QByteArray::number(std::max(1, delayFrames));
        av_dict_set(&raw, "x265-params", params.constData(), 0);
    }
    const int opened = avcodec_open2(context, codec, &raw);
    const DictionaryPtr unused(raw);
    if (opened < 0)
        return fail(avError(opened, doing));

    input->m_frame.reset(av_frame_alloc());
    if (!input->m_frame)
        return fail(avError(AVERROR(ENOMEM), doing));
    input->m_frame->format = AV_PIX_FMT_YUV420P;
    input->m_frame->width = settings.width;
    input->m_frame->height = settings.height;
    input->m_frame->color_range = AVCOL_RANGE_MPEG;
    input->m_frame->colorspace = AVCOL_SPC_BT709;
    input->m_frame->color_primaries = AVCOL_PRI_BT709;
    input->m_frame->color_trc = AVCOL_TRC_BT709;
    if (const int ret = av_frame_get_buffer(input->m_frame.get(), 0); ret < 0)
        return fail(avError(ret, doing));
    return input;
}

Result<void> VideoWriterInput::open(AVFormatContext* format) {
    AVStream* stream = format->streams[m_streamIndex];
    if (const int ret = avcodec_parameters_from_context(stream->codecpar, m_codec.get()); ret < 0)
        return fail(avError(ret, QStringLiteral("adding a video track")));
    stream->time_base = m_codec->time_base;
    stream->avg_frame_rate = m_codec->framerate;
    m_packetDuration = av_rescale_q(1, av_inv_q(m_codec->framerate), m_codec->time_base);
    if (m_settings.codec == VideoCodec::hevc)
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    setTrackTitle(stream, m_settings.title);
    return {};
}

void VideoWriterInput::stampFrame(AVFrame* frame, std::int64_t sinceSessionNs) {
    frame->pts = ticks(sinceSessionNs);
    // The encoder counts frames only; when frames come slower than expected the movie
    // time between keyframes, and so between fragments, would grow with it.
    const std::int64_t limitNs = m_settings.maxKeyFrameDuration.count();
    const bool due = !m_lastKeyNs || m_framesSinceKey >= m_settings.maxKeyFrameInterval ||
                     (limitNs > 0 && sinceSessionNs - *m_lastKeyNs >= limitNs);
    if (due) {
        frame->pict_type = AV_PICTURE_TYPE_I;
        m_lastKeyNs = sinceSessionNs;
        m_framesSinceKey = 1;
    } else {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        ++m_framesSinceKey;
    }
}

Result<void> VideoWriterInput::encodePicture(const YuvPicture& picture, std::int64_t sinceSessionNs) {
    const AVFrame* source = picture.frame();
    if (source->width == m_settings.width && source->height == m_settings.height) {
        // The encoder copies the planes in as it takes the frame: a reference will do.
        auto frame = referenceFrame(source);
        if (!frame)
            return fail(frame.error());
        (*frame)->color_range = AVCOL_RANGE_MPEG;
        (*frame)->colorspace = AVCOL_SPC_BT709;
        (*frame)->color_primaries = AVCOL_PRI_BT709;
        (*frame)->color_trc = AVCOL_TRC_BT709;
        (*frame)->sample_aspect_ratio = AVRational{0, 1};
        // What the source carried beside its picture (captions, regions) is not ours to encode.
        while ((*frame)->nb_side_data > 0)
            av_frame_remove_side_data(frame->get(), (*frame)->side_data[0]->type);
        stampFrame(frame->get(), sinceSessionNs);
        return sendAndDrain(frame->get());
    }
    if (const int ret = av_frame_make_writable(m_frame.get()); ret < 0)
        return fail(avError(ret, QStringLiteral("preparing a video frame")));
    const QSize size(source->width, source->height);
    if (!m_scaler || m_scalerSource != size || m_scalerFormat != AV_PIX_FMT_YUV420P) {
        m_scaler.reset(sws_getContext(size.width(), size.height(), AV_PIX_FMT_YUV420P, m_settings.width, m_settings.height,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_scaler)
            return fail(avError(AVERROR(EINVAL), QStringLiteral("scaling a %1x%2 frame").arg(size.width()).arg(size.height())));
        m_scalerSource = size;
        m_scalerFormat = AV_PIX_FMT_YUV420P;
    }
    sws_scale(m_scaler.get(), source->data, source->linesize, 0, size.height(), m_frame->data, m_frame->linesize);
    stampFrame(m_frame.get(), sinceSessionNs);
    return sendAndDrain(m_frame.get());
}

Result<void> VideoWriterInput::encode(QueuedSample& sample) {
    if (!sample.picture.isNull()) {
        const YuvPicture picture = std::move(sample.picture);
        return encodePicture(picture, sample.sourceTimeNs - m_core.sessionStartNs.load());
    }
    QImage image = std::move(sample.image);
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    // The encoder may still hold the previous frame's pictures.
    if (const int ret = av_frame_make_writable(m_frame.get()); ret < 0)
        return fail(avError(ret, QStringLiteral("preparing a video frame")));
    if (image.width() == m_settings.width && image.height() == m_settings.height) {
        // Nothing to scale: the fast conversion alone, in bands of row pairs on several
        // threads. On a big picture it is this thread's longest step, and the encoder's
        // threads wait for what it hands them.
        const std::uint8_t* bgra = image.constBits();
        const qsizetype stride = image.bytesPerLine();
        const int width = image.width();
        AVFrame* out = m_frame.get();
        ImageBands::forEach(image.height() / 2, 2 * stride, [&](int firstPair, int endPair) {
            const std::size_t row = std::size_t(firstPair) * 2;
            convertBgraToYuv420Bt709(bgra + row * std::size_t(stride), int(stride), width, (endPair - firstPair) * 2,
                                     out->data[0] + row * std::size_t(out->linesize[0]), out->linesize[0],
                                     out->data[1] + std::size_t(firstPair) * std::size_t(out->linesize[1]), out->linesize[1],
                                     out->data[2] + std::size_t(firstPair) * std::size_t(out->linesize[2]), out->linesize[2]);
        });
        image = QImage();
        stampFrame(m_frame.get(), sample.sourceTimeNs - m_core.sessionStartNs.load());
        return sendAndDrain(m_frame.get());
    }
    // Screen pixels are opaque: the alpha byte is ignored either way.
    const AVPixelFormat sourceFormat = AV_PIX_FMT_BGRA;
    if (!m_scaler || m_scalerSource != image.size() || m_scalerFormat != sourceFormat) {
        m_scaler.reset(sws_getContext(image.width(), image.height(), sourceFormat, m_settings.width, m_settings.height,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_scaler)
            return fail(avError(AVERROR(EINVAL), QStringLiteral("converting a %1x%2 frame").arg(image.width()).arg(image.height())));
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(m_scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_scalerSource = image.size();
        m_scalerFormat = sourceFormat;
    }
    const std::uint8_t* planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scaler.get(), planes, strides, 0, image.height(), m_frame->data, m_frame->linesize);
    // The source's pixels are read: let its buffer go now, not after the encoder (a
    // recording's frame buffer goes back to its ring here).
    image = QImage();
    stampFrame(m_frame.get(), sample.sourceTimeNs - m_core.sessionStartNs.load());
    return sendAndDrain(m_frame.get());
}

} // namespace vesk::media
