#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct SwsContext;

namespace vesk::v4l2 {

// Turns a camera's raw frame (packed YUYV, or RGB24 as libv4l2 gives it for cameras
// that speak MJPEG or a vendor format) into a 32-bit image (QImage::Format_RGB32, which
// is BGRA in memory). Keeps its scaler between frames of the same size; one thread at a
// time.
class V4l2FrameConverter {
public:
    enum class Format { yuyv, rgb24 };

    V4l2FrameConverter();
    ~V4l2FrameConverter();
    V4l2FrameConverter(const V4l2FrameConverter&) = delete;
    V4l2FrameConverter& operator=(const V4l2FrameConverter&) = delete;

    // The V4L2 pixel format code as one we read; none for any other.
    static std::optional<Format> formatOf(std::uint32_t fourcc);

    // A null image when `data` is too short for the size and stride (a frame the
    // driver cut short) or the size is empty.
    QImage convert(std::span<const std::uint8_t> data, Format format, QSize size, int bytesPerLine);

private:
    struct Deleter {
        void operator()(SwsContext* context) const;
    };
    std::unique_ptr<SwsContext, Deleter> m_scaler;
    Format m_format = Format::yuyv;
    QSize m_size;
};

} // namespace vesk::v4l2
