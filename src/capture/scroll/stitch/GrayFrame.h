#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace vesk {

namespace graybuffer {
// Frame-sized gray buffers are taken and dropped several times per registered frame; each
// thread keeps a few of them for reuse, so their pages are not faulted in afresh each time.
void* takeGrayBlock(std::size_t bytes);
void giveGrayBlock(void* block, std::size_t bytes) noexcept;

template <typename T>
struct GrayAllocator {
    using value_type = T;
    GrayAllocator() = default;
    template <typename U>
    GrayAllocator(const GrayAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeGrayBlock(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { giveGrayBlock(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const GrayAllocator<U>&) const {
        return true;
    }
};
} // namespace graybuffer

// A frame reduced to 8-bit gray, one byte per pixel, row-major with the stride equal to the
// width: what every comparison of the stitcher reads.
struct GrayFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t, graybuffer::GrayAllocator<std::uint8_t>> pixels;

    // True when the buffer holds exactly width x height bytes for these dimensions.
    bool hasSize(int w, int h) const {
        return width == w && height == h && w >= 0 && h >= 0 &&
               pixels.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    }
    bool isValid() const { return hasSize(width, height); }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The gray rendering of `image` at its full size. A 32-bit image is read in place; any
// other format is converted once first. A frame whose rendering cannot be made (a null
// image, a failed conversion) keeps a zero-filled buffer, so it registers as blank.
GrayFrame grayFrame(const QImage& image);

// `image` in a 32-bit format the stitcher reads directly (RGB32, ARGB32 or premultiplied
// ARGB32 pass as they are; anything else is converted to premultiplied ARGB32).
QImage asStitchFormat(const QImage& image);

} // namespace vesk
