/*
 * Opens FFmpeg decoders and works out the size at which decoded pictures are shown. The
 * orientation from streamOrientation goes into uprightDisplaySize, which widens or narrows the
 * coded size for non-square pixels before turning it. fitWithin is independent of any stream and
 * scales a size down to a limit. No state is kept between calls.
 */
#include "media/VideoDecoding.h"

#include "media/MediaError.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace vesk::media {

Result<CodecContextPtr> openDecoder(const AVStream* stream, DecoderThreads threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(avError(AVERROR_DECODER_NOT_FOUND,
                            QStringLiteral("finding a decoder for '%1'").arg(QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id)))));
    const QString doing = QStringLiteral("opening decoder '%1'").arg(QString::fromLatin1(codec->name));
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return fail(avError(AVERROR(ENOMEM), doing));
    // Copies the stream's parameters, including codec extradata, into the context. This and the
    // thread settings must come before avcodec_open2, which acts on them.
    if (const int ret = avcodec_parameters_to_context(context.get(), stream->codecpar); ret < 0)
        return fail(avError(ret, doing));
    context->pkt_timebase = stream->time_base;
    // Zero lets FFmpeg choose the number of threads.
    context->thread_count = 0;
    // Frame threads decode several pictures at once and hold back output to do so, hence slices
    // alone for low latency.
    context->thread_type = threads == DecoderThreads::lowLatency ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (const int ret = avcodec_open2(context.get(), codec, nullptr); ret < 0)
        return fail(avError(ret, doing));
    return context;
}

DisplayOrientation streamOrientation(const AVStream* stream) {
    size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers, 36 bytes. Missing or shorter side data gives a default
    // orientation.
    if (!data || size < 9 * sizeof(std::int32_t))
        return {};
    return DisplayOrientation::fromDisplayMatrix(reinterpret_cast<const std::int32_t*>(data));
}

QSize uprightDisplaySize(const AVStream* stream, QSize coded, const DisplayOrientation& orientation) {
    QSize display = coded;
    // The container's ratio wins over the codec's; a numerator of 0 means it is unknown.
    AVRational aspect = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : stream->codecpar->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
        // Only the width is corrected: 720 x 576 with 16:15 pixels becomes 768 x 576. A result
        // outside 1 to 16384 is ignored and the coded width stays.
        const double width = std::round(coded.width() * av_q2d(aspect));
        if (width >= 1 && width <= 16384)
            display.setWidth(static_cast<int>(width));
    }
    return orientation.uprightSize(display);
}

// The tighter side decides the scale for both: 1920 x 1080 within 1280 x 1280 gives 1280 x 720.
QSize fitWithin(QSize size, QSize limit) {
    double scale = 1.0;
    if (limit.width() > 0 && size.width() > limit.width())
        scale = std::min(scale, double(limit.width()) / size.width());
    if (limit.height() > 0 && size.height() > limit.height())
        scale = std::min(scale, double(limit.height()) / size.height());
    if (scale >= 1.0)
        return size.expandedTo(QSize(1, 1));
    // A thin picture can round to nothing: 4000 x 10 at a width limit of 100 has a height of 0.25,
    // which is raised to 1.
    return QSize(std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
}

} // namespace vesk::media
