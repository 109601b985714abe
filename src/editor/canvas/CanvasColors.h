#pragma once

#include <QColor>

namespace vesk::CanvasColors {

// The canvas chrome's colours. They are fixed, not taken from the widget palette, so the
// handles and outlines look the same in the light and the dark appearance.
inline QColor systemBlue(double alpha = 1) { return QColor::fromRgbF(0.0, 0.478, 1.0, float(alpha)); }
inline QColor systemYellow(double alpha = 1) { return QColor::fromRgbF(1.0, 0.8, 0.0, float(alpha)); }
inline QColor systemPurple(double alpha = 1) { return QColor::fromRgbF(0.686, 0.322, 0.871, float(alpha)); }
inline QColor systemOrange(double alpha = 1) { return QColor::fromRgbF(1.0, 0.584, 0.0, float(alpha)); }
inline QColor systemGreen(double alpha = 1) { return QColor::fromRgbF(0.157, 0.804, 0.255, float(alpha)); }
inline QColor systemRed(double alpha = 1) { return QColor::fromRgbF(1.0, 0.231, 0.188, float(alpha)); }
inline QColor white(double level = 1, double alpha = 1) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}
inline QColor black(double alpha = 1) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

// Handle dots: white inside a dark grey ring.
inline QColor dotFill() { return white(); }
inline QColor dotStroke() { return white(0.25); }
// The yellow and orange of the arrow's bend handles and the loupe's source handle.
inline QColor handleYellow() { return QColor::fromRgbF(1.0, 0.84, 0.0); }
inline QColor handleOrange() { return QColor::fromRgbF(1.0, 0.55, 0.0); }
inline QColor calloutTail() { return QColor::fromRgbF(0.22, 0.8, 0.9); }
// The canvas resize chrome's outline and rings.
inline QColor resizeChrome() { return white(0.82); }

} // namespace vesk::CanvasColors
