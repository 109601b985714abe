/*
 * Converts packed camera frames to 32-bit images through libswscale. Each call first checks that
 * the data covers the stated size and stride, then reuses or rebuilds the scaler, then writes into
 * a new image. Any step that fails gives a null image.
 */
#include "platform/v4l2/V4l2FrameConverter.h"

#include <linux/videodev2.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vesk::v4l2 {

void V4l2FrameConverter::Deleter::operator()(SwsContext* context) const { sws_freeContext(context); }

V4l2FrameConverter::V4l2FrameConverter() = default;
V4l2FrameConverter::~V4l2FrameConverter() = default;

std::optional<V4l2FrameConverter::Format> V4l2FrameConverter::formatOf(std::uint32_t fourcc) {
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
        return Format::yuyv;
    case V4L2_PIX_FMT_RGB24:
        return Format::rgb24;
    default:
        return std::nullopt;
    }
}

QImage V4l2FrameConverter::convert(std::span<const std::uint8_t> data, Format format, QSize size, int bytesPerLine) {
    if (size.isEmpty())
        return {};
    const int packed = format == Format::yuyv ? 2 * size.width() : 3 * size.width();
    // The last row needs only its pixels, not the padding after them. YUYV at 640x480 with a
    // stride of 1344 needs 1344 * 479 + 1280 = 645056 bytes.
    if (bytesPerLine < packed || data.size() < std::size_t(bytesPerLine) * std::size_t(size.height() - 1) + std::size_t(packed))
        return {};
    // The stride is not compared, because it is handed to sws_scale with each frame and the scaler
    // does not depend on it.
    if (!m_scaler || m_size != size || m_format != format) {
        // The same size out as in: only the colour conversion, no scaling to speak of.
        m_scaler.reset(sws_getContext(size.width(), size.height(), format == Format::yuyv ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_RGB24,
                                      size.width(), size.height(), AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
        // A failed rebuild leaves the pointer null, so the next frame tries again.
        if (!m_scaler)
            return {};
        m_size = size;
        m_format = format;
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const std::uint8_t* sources[4] = {data.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {bytesPerLine, 0, 0, 0};
    std::uint8_t* targets[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scaler.get(), sources, sourceStrides, 0, size.height(), targets, targetStrides);
    return image;
}

} // namespace vesk::v4l2
