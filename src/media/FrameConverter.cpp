/*
 * Converts decoded frames to 32-bit images with one cached scaler and a small pool of reusable
 * images. convert fetches the scaler for the frame's shape, sets the colour matrix and range from
 * its tags, and scales into an image from recycledImage. The pool relies on QImage's reference
 * count: an image is written again only once the pool is its sole holder.
 */
#include "media/FrameConverter.h"

#include "media/MediaError.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vesk::media {
namespace {

int swsColorspace(const AVFrame* frame) {
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    // Judged by the decoded height, not the target's, so shrinking a frame does not change its
    // colours.
    default: return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRange(const AVFrame* frame) {
    if (frame->color_range == AVCOL_RANGE_JPEG)
        return true;
    // The JPEG flavours of YUV are full range by definition.
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P: return true;
    default: return false;
    }
}

} // namespace

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() = default;

QImage makeAlignedImage(QSize size, QImage::Format format) {
    const int width = std::max(1, size.width());
    const int height = std::max(1, size.height());
    // Rounds up to a multiple of 64: a width of 101 needs 404 bytes and gets 448.
    const qsizetype stride = (static_cast<qsizetype>(width) * 4 + 63) & ~qsizetype(63);
    auto* data = static_cast<uchar*>(av_malloc(static_cast<size_t>(stride * height)));
    if (!data)
        return {};
    // The cleanup function frees the pixels when the last QImage sharing them goes.
    return QImage(data, width, height, stride, format, [](void* p) { av_free(p); }, data);
}

// The pointer leads into m_recent and holds only until the next call, which may add or erase
// entries.
QImage* FrameConverter::recycledImage(QSize size) {
    constexpr std::size_t kKept = 8;
    for (QImage& kept : m_recent)
        if (kept.size() == size && kept.isDetached())
            return &kept;
    QImage image = makeAlignedImage(size);
    if (image.isNull())
        return nullptr;
    // Drops the oldest entry; anyone still showing that image keeps its pixels alive.
    if (m_recent.size() == kKept)
        m_recent.erase(m_recent.begin());
    m_recent.push_back(std::move(image));
    return &m_recent.back();
}

Result<QImage> FrameConverter::convert(const AVFrame* frame, QSize size) {
    const QSize target(std::max(1, size.width()), std::max(1, size.height()));
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // sws_getCachedContext reuses the context passed in or frees it and makes another, so
    // ownership is released to it first.
    m_context.reset(sws_getCachedContext(m_context.release(), frame->width, frame->height, format, target.width(),
                                         target.height(), AV_PIX_FMT_BGRA, m_fast ? SWS_AREA : SWS_AREA | SWS_ACCURATE_RND, nullptr,
                                         nullptr, nullptr));
    if (!m_context)
        return fail(avError(AVERROR(EINVAL), QStringLiteral("converting a %1 frame of %2x%3")
                                                 .arg(QString::fromLatin1(av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "unknown"))
                                                 .arg(frame->width)
                                                 .arg(frame->height)));
    const int* coefficients = sws_getCoefficients(swsColorspace(frame));
    // Set for each frame, because the matrix and range may change while the size and format that
    // select the cached context do not.
    sws_setColorspaceDetails(m_context.get(), coefficients, isFullRange(frame) ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                             1, 0, 1 << 16, 1 << 16);
    QImage* image = recycledImage(target);
    if (!image)
        return fail(avError(AVERROR(ENOMEM), QStringLiteral("allocating a %1x%2 image").arg(target.width()).arg(target.height())));
    // bits() would copy a shared image; this one has no other holder, so the pool's own pixels are
    // written.
    std::uint8_t* planes[4] = {image->bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image->bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(m_context.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    if (rows <= 0)
        return fail(avError(rows < 0 ? rows : AVERROR(EINVAL), QStringLiteral("scaling a video frame")));
    // The copy shares the pixels, which keeps this entry out of reuse until the caller lets go.
    return *image;
}

} // namespace vesk::media
