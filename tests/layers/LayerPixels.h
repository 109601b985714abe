#pragma once

#include "layers/DrawingLayer.h"

#include <QImage>
#include <QPainter>

#include <functional>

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

} // namespace vesk::test
