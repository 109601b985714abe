#pragma once

#include <QColor>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace vesk::test {

// The relative luminance of an sRGB colour, as the WCAG contrast ratio measures it.
inline double relativeLuminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// `foreground` (with its alpha, over `background`) against `background`: 1 to 21.
inline double contrastRatio(const QColor& foreground, const QColor& background) {
    const double a = foreground.alphaF();
    const QColor over = QColor::fromRgbF(float(foreground.redF() * a + background.redF() * (1 - a)),
                                         float(foreground.greenF() * a + background.greenF() * (1 - a)),
                                         float(foreground.blueF() * a + background.blueF() * (1 - a)));
    const double l1 = relativeLuminance(over);
    const double l2 = relativeLuminance(background);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

namespace detail {
inline QHash<QRgb, int> colourCounts(const QImage& grabbed) {
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return counts;
}
inline QRgb mostCommon(const QHash<QRgb, int>& counts) {
    QRgb found = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            found = it.key();
        }
    return found;
}
} // namespace detail

// The colour that covers most of `grabbed`: a control's fill, a text's background.
inline QColor dominantColour(const QImage& grabbed) { return QColor(detail::mostCommon(detail::colourCounts(grabbed))); }

// The strongest contrast in `grabbed` against its most common colour (its background):
// that of the text's own colour, which the stems of the glyphs cover whole pixels with.
// Measure a text's box without rounded corners, where what lies under the box shows.
inline double textContrast(const QImage& grabbed) {
    const QHash<QRgb, int> counts = detail::colourCounts(grabbed);
    const QRgb background = detail::mostCommon(counts);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

} // namespace vesk::test
