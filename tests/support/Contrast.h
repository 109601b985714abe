#pragma once

#include <QColor>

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

} // namespace vesk::test
