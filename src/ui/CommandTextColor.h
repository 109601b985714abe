#pragma once

#include <QColor>
#include <QPalette>

namespace vesk {

// The brown of a shell command shown for copying (the capture commands of the settings
// window): dark on a light window, light on a dark one, over 4.5 : 1 on the faint box the
// command sits in, in either.
inline QColor commandTextColor(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? QColor::fromRgbF(0.85f, 0.68f, 0.48f)
                                                             : QColor::fromRgbF(0.45f, 0.31f, 0.17f);
}

} // namespace vesk
