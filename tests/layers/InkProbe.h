#pragma once

#include "layers/DrawingLayer.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>

// Where a colour landed on a rendered layer: for text and stamp pictures whose exact
// pixels depend on antialiasing, tests compare the extent of a colour, not single pixels.
namespace vesk::test {

// The layer drawn on a white canvas.
inline QImage renderOnWhite(const DrawingLayer& layer, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.draw(painter, image);
    return image;
}

inline bool isNear(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

// Pixels of `area` (the whole image when null) within `tolerance` of `color` per channel.
inline int countNear(const QImage& image, QColor color, QRect area = {}, int tolerance = 40) {
    const QRect r = area.isNull() ? image.rect() : area & image.rect();
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += isNear(image.pixelColor(x, y), color, tolerance);
    return count;
}

// The bounding box of the pixels near `color`.
inline QRect inkOf(const QImage& image, QColor color, int tolerance = 60) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isNear(image.pixelColor(x, y), color, tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace vesk::test
