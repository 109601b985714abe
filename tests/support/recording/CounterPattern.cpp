/*
 * Reads the counter picture back from a recorded image by averaging the grey of small patches.
 * Both public functions first bring the image to a 32-bit format, since the averaging walks its
 * rows as QRgb, then compare the means with thresholds. A patch wholly outside the image gives -1,
 * which decode() refuses and isFlash() takes as no flash.
 */
#include "CounterPattern.h"

#include <cmath>

namespace vesk::test::counter {
namespace {

// Mean brightness (0..255) of the middle of `rect`, scaled into the picture.
double meanBrightness(const QImage& image, QPoint origin, const QRect& rect, double scale) {
    // Cutting a quarter off each side keeps blended edge pixels out of the mean: block 0 spans 8
    // to 31, its middle 14 to 25, which at scale 0.5 is pixels 7 to 12.
    const QRect inner = rect.adjusted(rect.width() / 4, rect.height() / 4, -rect.width() / 4, -rect.height() / 4);
    const int x0 = origin.x() + int(std::lround(inner.left() * scale));
    const int y0 = origin.y() + int(std::lround(inner.top() * scale));
    const int x1 = origin.x() + int(std::lround((inner.right() + 1) * scale));
    const int y1 = origin.y() + int(std::lround((inner.bottom() + 1) * scale));
    double sum = 0;
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
            sum += qGray(row[x]);
            ++count;
        }
    }
    return count ? sum / count : -1;
}

} // namespace

std::optional<int> decode(const QImage& source, QPoint origin, double scale) {
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    int value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const double mean = meanBrightness(image, origin, blockRect(bit), scale);
        if (mean < 0 || (mean > 80 && mean < 176))
            return std::nullopt;
        // Earlier bits move up as each arrives, so a run ending 1, 0, 1 after zeros gives 5.
        value = (value << 1) | (mean >= 176 ? 1 : 0);
    }
    return value;
}

bool isFlash(const QImage& source, QPoint origin, QSize window, double scale) {
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    return meanBrightness(image, origin, flashProbe(window), scale) > 200;
}

} // namespace vesk::test::counter
