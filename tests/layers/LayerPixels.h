#pragma once

#include "layers/DrawingLayer.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

// Small offscreen canvases for drawing layers and probing single pixels.
namespace vesk::test {

inline QImage blankCanvas(int width, int height, QColor fill = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

inline QImage drawn(const DrawingLayer& layer, int width, int height, QColor fill = Qt::transparent) {
    QImage canvas = blankCanvas(width, height, fill);
    const QImage base = blankCanvas(width, height, Qt::white);
    QPainter painter(&canvas);
    layer.draw(painter, base);
    return canvas;
}

inline QImage painted(int width, int height, const std::function<void(QPainter&)>& paint,
                      QColor fill = Qt::transparent) {
    QImage canvas = blankCanvas(width, height, fill);
    QPainter painter(&canvas);
    paint(painter);
    return canvas;
}

inline int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// The unpremultiplied colour at a pixel.
inline QColor colorAt(const QImage& image, int x, int y) { return image.pixelColor(x, y).toRgb(); }

// Number of pixels with any alpha.
inline int coveredPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// The layer drawn on an image of `paper` that shows `window` of the plane.
inline QImage drawnInWindow(const DrawingLayer& layer, QRect window, QColor paper) {
    QImage image = blankCanvas(window.width(), window.height(), paper);
    QPainter p(&image);
    p.translate(-window.topLeft());
    layer.draw(p, QImage());
    return image;
}

// The layer drawn on a sheet of `paper` large enough to hold all of it, once through a
// clip to `window` (the painter then draws only what reaches the window) and once whole,
// both cut to the window. The sheet keeps every glyph and edge at the same device
// position in both, which Qt's text drawing needs to give the same pixels.
inline std::pair<QImage, QImage> clippedAndWhole(const DrawingLayer& layer, QRect window, QRect sheet, QColor paper) {
    const auto drawn = [&](bool clipped) {
        QImage image = blankCanvas(sheet.width(), sheet.height(), paper);
        QPainter p(&image);
        p.translate(-sheet.topLeft());
        if (clipped)
            p.setClipRect(window);
        layer.draw(p, QImage());
        p.end();
        return image.copy(window.translated(-sheet.topLeft()));
    };
    // Qt draws a glyph that is not in its glyph cache yet a shade differently from later
    // draws of it; a first draw puts the glyphs that reach the window there.
    drawn(true);
    return {drawn(true), drawn(false)};
}

// The largest difference of any channel between two images of one size (premultiplied
// values as stored); 256 when the sizes differ.
inline int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

} // namespace vesk::test
