#pragma once

#include "editor/EditorSnapshot.h"

#include <QImage>

#include <vector>

// Documents of the canvas's window tests.
namespace vesk::test {

// A desktop-like screenshot: panels, windows and rows of "text".
QImage screenshotLike(int width, int height);

// A busy document over an 1800 x 1200 screenshot, its layers named for the edits the
// tests make: a box under a Gaussian blur, a box inside what a loupe enlarges, a
// pixelating mosaic, a spotlight, an outlined text, an ellipse and, on top, an arrow.
struct BusyDocument {
    QImage base;
    LayerPtr boxUnderBlur, blur, boxInLoupeSource, lens, pixelate, spotlight, text, ellipse, topArrow;
    LayerList layers() const;
};
BusyDocument busyDocument();

} // namespace vesk::test
