#pragma once

#include <QApplication>
#include <QFont>

namespace vesk {

// The application's font at `pixels` logical pixels and `weight`, for the overlays of
// the canvas and its container, whose boxes have fixed sizes in logical pixels and so
// size their text the same way, whatever the screen's dots per inch.
inline QFont overlayFont(int pixels, QFont::Weight weight, const QFont& base = QApplication::font()) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace vesk
