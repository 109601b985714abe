#include "layers/FloodFill.h"

#include "foundation/AppLogger.h"
#include "foundation/InputLimits.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vesk {
namespace {

constexpr qint64 kLargeImagePixels = 4'000'000;

// The pixels as premultiplied 32-bit sRGB words, shared with the image when it is
// already in that form.
QImage readablePixels(const QImage& image) {
    if (image.isNull())
        return {};
    QImage pixels = image;
    if (pixels.format() != QImage::Format_ARGB32_Premultiplied && pixels.format() != QImage::Format_RGB32)
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QColorSpace space = pixels.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        pixels = pixels.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    return pixels;
}

struct Reference {
    int r = 0, g = 0, b = 0, threshold = 0;
    bool matches(QRgb p) const {
        return std::abs(qRed(p) - r) <= threshold && std::abs(qGreen(p) - g) <= threshold &&
               std::abs(qBlue(p) - b) <= threshold;
    }
};

struct SeedPixel {
    int x = 0, y = 0;
};

// The seed rule shared by both fills: refused when negative or beyond the right or bottom
// edge; a seed exactly on that edge moves onto the last column or row.
std::optional<SeedPixel> seedPixel(QPointF seed, int width, int height, const char* prefix) {
    const double sx = std::floor(seed.x()), sy = std::floor(seed.y());
    const bool usable = std::isfinite(sx) && std::isfinite(sy) && sx >= 0 && sy >= 0 && sx <= width && sy <= height;
    if (!usable) {
        AppLogger::log(QStringLiteral("[FloodFill] %1Seed is outside baseImage bounds: (%2,%3) size=%4x%5")
                           .arg(QLatin1StringView(prefix), QString::number(sx), QString::number(sy))
                           .arg(width)
                           .arg(height),
                       LogLevel::warning);
        return std::nullopt;
    }
    return SeedPixel{std::min(static_cast<int>(sx), width - 1), std::min(static_cast<int>(sy), height - 1)};
}

void announceLargeImage(int width, int height, const char* kind) {
    const qint64 count = static_cast<qint64>(width) * height;
    if (count > kLargeImagePixels)
        AppLogger::log(QStringLiteral("[FloodFill] Large image (%1x%2 = %3 px) %4; processing may take longer")
                           .arg(width)
                           .arg(height)
                           .arg(count)
                           .arg(QLatin1StringView(kind)),
                       LogLevel::info);
}

// Where the fills start: the seed, the image's readable pixels and the reference colour.
struct Setup {
    QImage pixels;
    SeedPixel seed;
    Reference reference;
};

std::optional<Setup> prepare(const QImage& image, QPointF seed, double tolerance, bool global) {
    const int width = image.width(), height = image.height();
    const auto pixel = seedPixel(seed, width, height, global ? "global " : "");
    if (!pixel)
        return std::nullopt;
    announceLargeImage(width, height, global ? "global fill" : "flood fill");
    const int threshold = fillThreshold(tolerance);
    QImage pixels = readablePixels(image);
    if (pixels.isNull() || width < 1 || height < 1) {
        AppLogger::log(QStringLiteral("[FloodFill] Failed to convert baseImage to RGBA8"), LogLevel::error);
        return std::nullopt;
    }
    const QRgb p = reinterpret_cast<const QRgb*>(pixels.constScanLine(pixel->y))[pixel->x];
    return Setup{std::move(pixels), *pixel, Reference{qRed(p), qGreen(p), qBlue(p), threshold}};
}

// An 8-bit grey image for a mask, through the pixel-size guard. Its pixels are left for
// the caller to write, every one of them.
QImage maskImage(int width, int height) {
    if (!checkedPixelSize(width, height))
        return {};
    return QImage(width, height, QImage::Format_Grayscale8);
}

// One bit per pixel: which pixels the flood fill has taken. Rows start on whole words so
// that a row's bits are found with one multiplication and a run is set a word at a time.
class PixelBits {
public:
    PixelBits(int width, int height)
        : m_stride((static_cast<std::size_t>(width) + 63) / 64), m_words(m_stride * static_cast<std::size_t>(height)) {}
    const std::uint64_t* row(int y) const { return m_words.data() + static_cast<std::size_t>(y) * m_stride; }
    static bool test(const std::uint64_t* row, int x) { return (row[x >> 6] >> (x & 63)) & 1u; }
    // Sets the bits of x0 … x1 (inclusive) of row y.
    void setRun(int y, int x0, int x1) {
        std::uint64_t* r = m_words.data() + static_cast<std::size_t>(y) * m_stride;
        const int first = x0 >> 6, last = x1 >> 6;
        const std::uint64_t head = ~std::uint64_t{0} << (x0 & 63);
        const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (x1 & 63));
        if (first == last) {
            r[first] |= head & tail;
            return;
        }
        r[first] |= head;
        for (int w = first + 1; w < last; ++w)
            r[w] = ~std::uint64_t{0};
        r[last] |= tail;
    }

private:
    std::size_t m_stride;
    std::vector<std::uint64_t> m_words;
};

struct Box {
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    void add(int x0, int x1, int y) {
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    QRect rect() const { return QRect(QPoint(minX, minY), QPoint(maxX, maxY)); }
};

} // namespace

int fillThreshold(double tolerance) {
    const double scaled = std::round(tolerance * 2.55); // halves away from zero
    if (!(scaled >= 1))
        return 0;
    return static_cast<int>(std::min(scaled, 255.0));
}

std::optional<FloodFillResult> floodFill(const QImage& image, QPointF seed, double tolerance, std::stop_token stop) {
    auto setup = prepare(image, seed, tolerance, false);
    if (!setup)
        return std::nullopt;
    const QImage& pixels = setup->pixels;
    const int width = pixels.width(), height = pixels.height();
    const Reference& ref = setup->reference;
    auto row = [&pixels](int y) { return reinterpret_cast<const QRgb*>(pixels.constScanLine(y)); };

    // Scanline fill: each popped seed grows into the whole run of matching pixels of its
    // row, and the rows above and below get one seed per run of matching pixels that
    // touches it. It selects exactly the 4-connected area a pixel-by-pixel search would,
    // with a fraction of the memory.
    PixelBits taken(width, height);
    std::vector<SeedPixel> pending{setup->seed};
    Box box;
    qint64 count = 0;
    std::size_t steps = 0;
    while (!pending.empty()) {
        if ((++steps & 0xFFF) == 0 && stop.stop_requested())
            return std::nullopt;
        const SeedPixel s = pending.back();
        pending.pop_back();
        const QRgb* line = row(s.y);
        const std::uint64_t* bits = taken.row(s.y);
        if (PixelBits::test(bits, s.x) || !ref.matches(line[s.x]))
            continue;
        // Runs of matching pixels are always taken whole, so a matching neighbour of an
        // untaken pixel is untaken too: growing the run needs no bit tests.
        int left = s.x, right = s.x;
        while (left > 0 && ref.matches(line[left - 1]))
            --left;
        while (right < width - 1 && ref.matches(line[right + 1]))
            ++right;
        taken.setRun(s.y, left, right);
        count += right - left + 1;
        box.add(left, right, s.y);
        for (int ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height)
                continue;
            const QRgb* next = row(ny);
            const std::uint64_t* nextBits = taken.row(ny);
            for (int x = left; x <= right; ++x) {
                if (!ref.matches(next[x]))
                    continue;
                // One seed per run of matching pixels touching this one; a taken run is
                // skipped whole.
                const bool fresh = !PixelBits::test(nextBits, x);
                if (fresh)
                    pending.push_back({x, ny});
                while (x + 1 <= right && ref.matches(next[x + 1]))
                    ++x;
            }
        }
    }
    if (stop.stop_requested())
        return std::nullopt;
    if (count == 0) {
        AppLogger::log(QStringLiteral("[FloodFill] Zero pixels selected (tolerance may be too low); no layer added"),
                       LogLevel::warning);
        return std::nullopt;
    }
    const QRect rect = box.rect();
    QImage mask = maskImage(rect.width(), rect.height());
    if (mask.isNull()) {
        AppLogger::log(QStringLiteral("[FloodFill] Failed to create the grayscale mask CGImage"), LogLevel::error);
        return std::nullopt;
    }
    for (int y = 0; y < rect.height(); ++y) {
        uchar* out = mask.scanLine(y);
        const std::uint64_t* bits = taken.row(rect.y() + y);
        for (int x = 0; x < rect.width(); ++x)
            out[x] = PixelBits::test(bits, rect.x() + x) ? 255 : 0;
    }
    return FloodFillResult{std::move(mask), rect, count};
}

std::optional<FloodFillResult> globalFill(const QImage& image, QPointF seed, double tolerance, std::stop_token stop) {
    auto setup = prepare(image, seed, tolerance, true);
    if (!setup)
        return std::nullopt;
    const QImage& pixels = setup->pixels;
    const int width = pixels.width(), height = pixels.height();
    const Reference& ref = setup->reference;

    // First the count and the box, then the mask over the box alone: nothing image-sized
    // is held besides the pixels themselves.
    Box box;
    qint64 count = 0;
    for (int y = 0; y < height; ++y) {
        if (stop.stop_requested())
            return std::nullopt;
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (ref.matches(line[x])) {
                if (first < 0)
                    first = x;
                last = x;
                ++count;
            }
        }
        if (first >= 0)
            box.add(first, last, y);
    }
    if (count == 0) {
        AppLogger::log(QStringLiteral("[FloodFill] Global fill selected zero pixels (tolerance may be too low); "
                                      "no layer added"),
                       LogLevel::warning);
        return std::nullopt;
    }
    const QRect rect = box.rect();
    QImage mask = maskImage(rect.width(), rect.height());
    if (mask.isNull()) {
        AppLogger::log(QStringLiteral("[FloodFill] Failed to create the global grayscale mask CGImage"),
                       LogLevel::error);
        return std::nullopt;
    }
    for (int y = 0; y < rect.height(); ++y) {
        if (stop.stop_requested())
            return std::nullopt;
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(rect.y() + y)) + rect.x();
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < rect.width(); ++x)
            out[x] = ref.matches(line[x]) ? 255 : 0;
    }
    return FloodFillResult{std::move(mask), rect, count};
}

std::optional<QByteArray> rgba8Pixels(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QColorSpace space = pixels.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        pixels = pixels.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    if (pixels.isNull())
        return std::nullopt;
    const qsizetype rowBytes = static_cast<qsizetype>(pixels.width()) * 4;
    QByteArray bytes(rowBytes * pixels.height(), Qt::Uninitialized);
    for (int y = 0; y < pixels.height(); ++y)
        std::copy_n(pixels.constScanLine(y), rowBytes, bytes.data() + y * rowBytes);
    return bytes;
}

std::optional<QImage> makeGrayMaskImage(std::span<const uchar> bytes, int width, int height) {
    if (width < 1 || height < 1 || !checkedPixelSize(width, height) ||
        bytes.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return std::nullopt;
    QImage mask(width, height, QImage::Format_Grayscale8);
    if (mask.isNull())
        return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::copy_n(bytes.data() + static_cast<std::size_t>(y) * width, width, mask.scanLine(y));
    return mask;
}

} // namespace vesk
