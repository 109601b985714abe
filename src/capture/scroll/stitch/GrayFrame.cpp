#include "capture/scroll/stitch/GrayFrame.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace vesk {

namespace graybuffer {

namespace {
// Blocks below this size come and go through the allocator as usual.
constexpr std::size_t kRecycledBytes = 256 * 1024;
constexpr std::size_t kKeptBlocks = 4;

struct BlockCache {
    BlockCache() { blocks.reserve(kKeptBlocks); } // so that keeping a block never allocates
    std::vector<std::pair<void*, std::size_t>> blocks;
    ~BlockCache() {
        for (const auto& [block, bytes] : blocks)
            ::operator delete(block, bytes);
    }
};
thread_local BlockCache t_cache;
} // namespace

void* takeGrayBlock(std::size_t bytes) {
    if (bytes >= kRecycledBytes)
        for (auto it = t_cache.blocks.begin(); it != t_cache.blocks.end(); ++it)
            if (it->second == bytes) {
                void* block = it->first;
                t_cache.blocks.erase(it);
                return block;
            }
    return ::operator new(bytes);
}

void giveGrayBlock(void* block, std::size_t bytes) noexcept {
    if (bytes >= kRecycledBytes && t_cache.blocks.size() < kKeptBlocks) {
        t_cache.blocks.emplace_back(block, bytes);
        return;
    }
    ::operator delete(block, bytes);
}

} // namespace graybuffer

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
    // OpenCV's failures are cv::Exception, a std::exception; caught by their own name they
    // would tie the program to OpenCV's type data, which it loads only on first use.
    try {
        cv::cvtColor(bgra, out, cv::COLOR_BGRA2GRAY);
    } catch (const std::exception&) {
        std::fill(gray.pixels.begin(), gray.pixels.end(), std::uint8_t{0});
    }
    return gray;
}

} // namespace vesk
