#pragma once

#include <QColor>

namespace vesk::panel {

// The desktop has no named system red, yellow or orange; the panel uses these fixed sRGB
// values in light and dark alike, as the buttons and dots are meant to read the same in
// both.
struct SystemColors {
    static QColor red() { return QColor::fromRgbF(1.0f, 0.231f, 0.188f); }
    static QColor yellow() { return QColor::fromRgbF(1.0f, 0.8f, 0.0f); }
    static QColor orange() { return QColor::fromRgbF(1.0f, 0.584f, 0.0f); }
    static QColor green() { return QColor::fromRgbF(0.204f, 0.78f, 0.349f); }
};

} // namespace vesk::panel
