// The content scan behind Trim Borders. Tall scroll captures are its usual input, so it
// reads rows in place, stops each scan at the first content pixel, and looks for the
// left and right edges row by row (cache-friendly) rather than column by column, which
// gives the same box.

#include "editor/ContentBounds.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdint>

namespace vesk {
namespace {

constexpr int kNear = 250; // a byte at least this high is "near white"

// A 32-bit pixel loaded as a native word: every byte at least 250 is tested at once.
// (byte & 0x7F) + 6 reaches the high bit exactly when the byte's low seven bits are at
// least 122; together with the byte's own high bit that is byte >= 250. No carry crosses
// into the next byte because 0x7F + 6 < 0x100.
inline bool isBackgroundWord(std::uint32_t w, std::uint32_t alphaMask) {
    const std::uint32_t high = ((w & 0x7F7F7F7Fu) + 0x06060606u) & w & 0x80808080u;
    return high == 0x80808080u || (w & alphaMask) == 0;
}

struct Pixels32 {
    std::uint32_t alphaMask;
    const std::uint32_t* row(const QImage& image, int y) const {
        return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    }
    // The first content pixel in [from, to), or -1.
    int first(const std::uint32_t* p, int from, int to) const {
        int x = from;
        // Blocks of eight that are all background are passed over without a branch per
        // pixel; the compiler turns the fixed loop into vector compares.
        for (; x + 8 <= to; x += 8) {
            bool background = true;
            for (int k = 0; k < 8; ++k)
                background &= isBackgroundWord(p[x + k], alphaMask);
            if (!background)
                break;
        }
        for (; x < to; ++x)
            if (!isBackgroundWord(p[x], alphaMask))
                return x;
        return -1;
    }
    // The last content pixel in [from, to), or -1.
    int last(const std::uint32_t* p, int from, int to) const {
        int x = to;
        for (; x - 8 >= from; x -= 8) {
            bool background = true;
            for (int k = 1; k <= 8; ++k)
                background &= isBackgroundWord(p[x - k], alphaMask);
            if (!background)
                break;
        }
        for (; x > from; --x)
            if (!isBackgroundWord(p[x - 1], alphaMask))
                return x - 1;
        return -1;
    }
};

struct Pixels24 {
    const uchar* row(const QImage& image, int y) const { return image.constScanLine(y); }
    static bool isBackground(const uchar* p) { return p[0] >= kNear && p[1] >= kNear && p[2] >= kNear; }
    int first(const uchar* p, int from, int to) const {
        for (int x = from; x < to; ++x)
            if (!isBackground(p + 3 * x))
                return x;
        return -1;
    }
    int last(const uchar* p, int from, int to) const {
        for (int x = to; x > from; --x)
            if (!isBackground(p + 3 * (x - 1)))
                return x - 1;
        return -1;
    }
};

template <typename Pixels>
QRect scan(const QImage& image, const Pixels& pixels) {
    const int width = image.width(), height = image.height();
    const QRect whole(0, 0, width, height);

    int top = -1, topFirst = -1;
    for (int y = 0; y < height && top < 0; ++y)
        if ((topFirst = pixels.first(pixels.row(image, y), 0, width)) >= 0)
            top = y;
    if (top < 0)
        return whole; // no content: nothing to trim

    int bottom = top, bottomFirst = topFirst;
    for (int y = height - 1; y > top; --y)
        if ((bottomFirst = pixels.first(pixels.row(image, y), 0, width)) >= 0) {
            bottom = y;
            break;
        }
    if (bottom == top)
        bottomFirst = topFirst;

    // Left: the smallest first-content column of the rows top…bottom. Each row only
    // needs looking at left of the best column found so far.
    int left = std::min(topFirst, bottomFirst);
    for (int y = top + 1; y < bottom && left > 0; ++y)
        if (const int x = pixels.first(pixels.row(image, y), 0, left); x >= 0)
            left = x;

    // Right: the largest last-content column, looked for right of the best so far.
    int right = std::max(pixels.last(pixels.row(image, top), left, width),
                         pixels.last(pixels.row(image, bottom), left, width));
    for (int y = top + 1; y < bottom && right < width - 1; ++y)
        if (const int x = pixels.last(pixels.row(image, y), right + 1, width); x >= 0)
            right = x;

    return QRect(left, top, right - left + 1, bottom - top + 1);
}

// The 32-bit formats of 8-bit channels whose alpha (or filler) byte the scan knows: the
// ARGB32 family keeps it in the word's high byte on every byte order, the RGBA8888
// family in the last byte in memory.
std::optional<std::uint32_t> alphaMaskOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return 0xFF000000u;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0xFF000000u : 0x000000FFu;
    default:
        return std::nullopt;
    }
}

} // namespace

QRect contentBounds(const QImage& image) {
    const QRect whole(0, 0, image.width(), image.height());
    if (image.width() <= 0 || image.height() <= 0 || !image.constBits())
        return whole;
    if (const auto mask = alphaMaskOf(image.format()))
        return scan(image, Pixels32{*mask});
    if (image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_BGR888)
        return scan(image, Pixels24{});
    // Other layouts (palettes, 16-bit, wide channels) never come from the editor's
    // composite; they are read through a converted copy.
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull() || converted.size() != image.size())
        return whole;
    return scan(converted, Pixels32{0xFF000000u});
}

namespace {

// A read-only view of `rect` inside `image` that shares its pixels (a tall capture is
// hundreds of megabytes; the cut would otherwise copy nearly all of it). The view keeps
// the image alive; writing to the view detaches it first, as with any shared QImage.
QImage sharedCut(const QImage& image, const QRect& rect) {
    auto* holder = new QImage(image);
    const uchar* first = holder->constBits() + qsizetype(rect.top()) * holder->bytesPerLine() + qsizetype(rect.left()) * 4;
    QImage view(
        first, rect.width(), rect.height(), holder->bytesPerLine(), holder->format(),
        [](void* held) { delete static_cast<QImage*>(held); }, holder);
    view.setColorSpace(image.colorSpace());
    view.setDevicePixelRatio(image.devicePixelRatio());
    view.setDotsPerMeterX(image.dotsPerMeterX());
    view.setDotsPerMeterY(image.dotsPerMeterY());
    return view;
}

} // namespace

std::optional<QImage> trimmedToContent(const QImage& image) {
    const QRect bounds = contentBounds(image);
    if (bounds == QRect(0, 0, image.width(), image.height()))
        return std::nullopt;
    // Views keep 32-bit rows aligned; other layouts are copied.
    QImage cut = image.depth() == 32 ? sharedCut(image, bounds) : image.copy(bounds);
    if (cut.isNull())
        return std::nullopt;
    return cut;
}

} // namespace vesk
