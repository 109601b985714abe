#include "capture/scroll/stitch/GrayFrame.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vesk {

QImage asStitchFormat(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

GrayFrame grayFrame(const QImage& image) {
    GrayFrame gray;
    if (image.isNull())
        return gray;
    gray.width = image.width();
    gray.height = image.height();
    gray.pixels.assign(static_cast<std::size_t>(gray.width) * static_cast<std::size_t>(gray.height), 0);
    const QImage source = asStitchFormat(image);
    if (source.isNull() || source.depth() != 32)
        return gray;
    // The 32-bit formats lie in memory as B, G, R, A on the little-endian machines we
    // build for, which is OpenCV's BGRA order; the header reads the image's own bits.
    const cv::Mat bgra(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                       static_cast<std::size_t>(source.bytesPerLine()));
    cv::Mat out(gray.height, gray.width, CV_8UC1, gray.pixels.data(), static_cast<std::size_t>(gray.width));
    try {
        cv::cvtColor(bgra, out, cv::COLOR_BGRA2GRAY);
    } catch (const cv::Exception&) {
        std::fill(gray.pixels.begin(), gray.pixels.end(), std::uint8_t{0});
    }
    return gray;
}

} // namespace vesk
