/*
 * Fills, copies, blends and scales planar 4:2:0 pictures in integer fixed point, without going
 * through RGB. Luma is handled per pixel and each chroma sample stands for a 2 x 2 block, which is
 * why fill and copy need even coordinates while blendOver works out partly covered blocks itself.
 * fill and copy write bytes as they are, blendOver mixes through two weight tables built on first
 * use, and resize leaves the scaling to OpenCV. fill, copy and blendOver clip to the picture
 * before they touch memory.
 */
#include "export/video/YuvDrawing.h"

#include "media/Bt709Coefficients.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstring>

namespace vesk::YuvDrawing {

namespace {

namespace k = media::bt709;

// x * 2^15 / 255, and x * 2^17 / 1020 (the same factor, for sums over a 2 x 2 block),
// rounded: the weight of an alpha (or of what it leaves) in the conversion's fixed point.
const std::array<int, 256>& alphaWeights() {
    static const std::array<int, 256> weights = [] {
        std::array<int, 256> w{};
        // Adding 127 before dividing rounds to nearest. Since 255 is odd there are no ties, so the
        // weights of a and 255 - a add up to exactly 1 << kShift and blending neither brightens
        // nor darkens. The ends are exact: 0 gives 0 and 255 gives the full weight.
        for (int x = 0; x < 256; ++x)
            w[std::size_t(x)] = (x * (1 << k::kShift) + 127) / 255;
        return w;
    }();
    return weights;
}

const std::array<int, 1021>& blockWeights() {
    static const std::array<int, 1021> weights = [] {
        std::array<int, 1021> w{};
        // The index is the sum of four alphas, 0 to 4 * 255 = 1020, both ends included. The two
        // extra bits of shift take the place of dividing that sum by four.
        for (int x = 0; x <= 1020; ++x)
            w[std::size_t(x)] = (x * (1 << (k::kShift + 2)) + 510) / 1020;
        return w;
    }();
    return weights;
}

std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// A plane as OpenCV sees it; read only unless the picture is writable.
cv::Mat planeOf(const media::YuvPicture& picture, int index) {
    const QSize size = picture.size();
    const int w = index == 0 ? size.width() : size.width() / 2;
    const int h = index == 0 ? size.height() : size.height() / 2;
    // The Mat only wraps the picture's memory and does not own it, so the picture must outlive it.
    // The stride is passed because rows may be longer than the visible width.
    return cv::Mat(h, w, CV_8UC1, const_cast<std::uint8_t*>(picture.plane(index)), std::size_t(picture.stride(index)));
}

} // namespace

Yuv yuvOf(QColor color) {
    const int r = color.red(), g = color.green(), b = color.blue();
    // 16 is the black level of limited range, and the last term is one half, to round the shift.
    // Black gives 16 and, below, 128 for both chroma values.
    const int y = (k::kYR * r + k::kYG * g + k::kYB * b + (16 << k::kShift) + (1 << (k::kShift - 1))) >> k::kShift;
    // As the conversion does it: from four equal pixels.
    const int offset = (512 << k::kShift) + (1 << (k::kShift + 1));
    const int u = (k::kUR * 4 * r + k::kUG * 4 * g + k::kUB * 4 * b + offset) >> (k::kShift + 2);
    const int v = (k::kVR * 4 * r + k::kVG * 4 * g + k::kVB * 4 * b + offset) >> (k::kShift + 2);
    return Yuv{clampByte(y), clampByte(u), clampByte(v)};
}

void fill(media::YuvPicture& picture, const QRect& rect, Yuv color) {
    // Clipping comes first, since the memset calls below have no bounds check of their own.
    const QRect area = rect.intersected(QRect(QPoint(0, 0), picture.size()));
    if (area.isEmpty())
        return;
    for (int row = area.top(); row <= area.bottom(); ++row)
        std::memset(picture.writablePlane(0) + std::size_t(row) * picture.stride(0) + area.left(), color.y, std::size_t(area.width()));
    const int left = area.left() / 2, width = (area.width() + 1) / 2;
    // QRect::bottom() is the last row inside, not one past it. For rows 0 to 3 bottom is 3 and (3
    // + 2) / 2 = 2, so chroma rows 0 and 1 are filled.
    for (int row = area.top() / 2; row < (area.bottom() + 2) / 2; ++row) {
        std::memset(picture.writablePlane(1) + std::size_t(row) * picture.stride(1) + left, color.u, std::size_t(width));
        std::memset(picture.writablePlane(2) + std::size_t(row) * picture.stride(2) + left, color.v, std::size_t(width));
    }
}

void copy(const media::YuvPicture& source, media::YuvPicture& target, QPoint at) {
    const QRect area = QRect(at, source.size()).intersected(QRect(QPoint(0, 0), target.size()));
    if (area.isEmpty())
        return;
    // Where the visible part starts in the source. With `at` at (-4, 0) the area begins at target
    // column 0 and sx is 4, so the first four source columns are skipped. Both are halved for
    // chroma, which needs even values to keep colour and luma aligned.
    const int sx = area.left() - at.x(), sy = area.top() - at.y();
    for (int row = 0; row < area.height(); ++row)
        std::memcpy(target.writablePlane(0) + std::size_t(area.top() + row) * target.stride(0) + area.left(),
                    source.plane(0) + std::size_t(sy + row) * source.stride(0) + sx, std::size_t(area.width()));
    for (int c = 1; c <= 2; ++c)
        for (int row = 0; row < area.height() / 2; ++row)
            std::memcpy(target.writablePlane(c) + std::size_t(area.top() / 2 + row) * target.stride(c) + area.left() / 2,
                        source.plane(c) + std::size_t(sy / 2 + row) * source.stride(c) + sx / 2, std::size_t(area.width() / 2));
}

void blendOver(media::YuvPicture& picture, const QImage& overlay, QPoint at) {
    if (overlay.isNull())
        return;
    QImage converted;
    const QImage* image = &overlay;
    // The loops read four bytes per pixel with colour already multiplied by alpha, so other
    // formats are converted first. The two accepted ones are read in place without a copy.
    if (overlay.format() != QImage::Format_ARGB32_Premultiplied && overlay.format() != QImage::Format_RGB32) {
        converted = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = &converted;
    }
    const bool opaque = image->format() == QImage::Format_RGB32;
    const QRect area = QRect(at, image->size()).intersected(QRect(QPoint(0, 0), picture.size()));
    if (area.isEmpty())
        return;
    const auto& wa = alphaWeights();
    const auto& wb = blockWeights();
    // The overlay's pixel at picture coordinates (x, y): B, G, R premultiplied and alpha.
    const auto pixel = [&](int x, int y) -> const std::uint8_t* {
        return image->constScanLine(y - at.y()) + std::size_t(x - at.x()) * 4;
    };

    std::uint8_t* luma = picture.writablePlane(0);
    const int lumaStride = picture.stride(0);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::uint8_t* row = luma + std::size_t(y) * lumaStride;
        for (int x = area.left(); x <= area.right(); ++x) {
            const std::uint8_t* p = pixel(x, y);
            // The fourth byte of an RGB32 pixel is not read; such a pixel counts as opaque.
            const int a = opaque ? 255 : p[3];
            if (a == 0)
                continue;
            const int lit = k::kYR * p[2] + k::kYG * p[1] + k::kYB * p[0];
            // The old value already carries its black offset of 16, so the overlay adds only its
            // own share of 16, by alpha. The colour is premultiplied and must not be weighted
            // again. Black at alpha 128 over luma 235 gives 235 * 127/255 + 16 * 128/255, about
            // 125. At alpha 255 the old value's weight is 0 and the result equals yuvOf's.
            row[x] = clampByte((row[x] * wa[std::size_t(255 - a)] + 16 * wa[std::size_t(a)] + lit + (1 << (k::kShift - 1))) >>
                               k::kShift);
        }
    }

    // Chroma: each sample from its 2 x 2 block, the pixels the overlay leaves out counting
    // as fully transparent.
    std::uint8_t* planeU = picture.writablePlane(1);
    std::uint8_t* planeV = picture.writablePlane(2);
    const int chromaStride = picture.stride(1);
    // The bounds are inclusive and halved downwards, so a block that is only partly under the
    // overlay is visited too. An area starting at column 3 begins with block 1, of which only
    // column 3 counts.
    for (int by = area.top() / 2; by <= area.bottom() / 2; ++by) {
        for (int bx = area.left() / 2; bx <= area.right() / 2; ++bx) {
            int alpha = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = 2 * bx + dx, y = 2 * by + dy;
                    if (!area.contains(x, y))
                        continue;
                    const std::uint8_t* p = pixel(x, y);
                    alpha += opaque ? 255 : p[3];
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
            if (alpha == 0)
                continue;
            // The weights come from the alpha sum of the block. One opaque pixel out of four gives
            // 255, so wb[765] keeps three quarters of the old chroma. The neutral value 128 is
            // weighted like the 16 in luma, and r, g and b stay plain sums because the final shift
            // is two bits longer.
            const int keep = wb[std::size_t(1020 - alpha)];
            const int grey = 128 * wb[std::size_t(alpha)];
            const int half = 1 << (k::kShift + 1);
            std::uint8_t& u = planeU[std::size_t(by) * chromaStride + bx];
            std::uint8_t& v = planeV[std::size_t(by) * chromaStride + bx];
            u = clampByte((u * keep + grey + k::kUR * r + k::kUG * g + k::kUB * b + half) >> (k::kShift + 2));
            v = clampByte((v * keep + grey + k::kVR * r + k::kVG * g + k::kVB * b + half) >> (k::kShift + 2));
        }
    }
}

void resize(const media::YuvPicture& source, media::YuvPicture& target) {
    // Shrinking in one direction is enough to choose area averaging for both.
    const bool shrinking = target.size().width() < source.size().width() || target.size().height() < source.size().height();
    const int interpolation = shrinking ? cv::INTER_AREA : cv::INTER_LINEAR;
    for (int c = 0; c < 3; ++c) {
        cv::Mat to = planeOf(target, c);
        // `to` already has the requested size and type, so OpenCV writes into the target's own
        // memory instead of allocating a new Mat.
        cv::resize(planeOf(source, c), to, to.size(), 0, 0, interpolation);
    }
}

} // namespace vesk::YuvDrawing
