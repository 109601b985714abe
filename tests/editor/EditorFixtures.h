/*
 * Builds the images and layers that the editor tests start from, each with a few arguments and
 * fixed values for the rest. The layer helpers fill a Fields struct and pass it to the type's make
 * function, which returns a shared pointer to a const layer. Images share one premultiplied
 * format, so those of the same size can be compared directly.
 */
#pragma once

#include "editor/EditorVM.h"
#include "layers/ArrowLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/RectLayer.h"

#include <QColor>
#include <QImage>
#include <QPainter>

// Small documents for the editor model's tests.
namespace vesk::test {

// Counts every published change of a model.
struct ChangeCounter {
    // The lambda holds the counter's address and the connection has no receiver to end it, so the
    // counter must neither move nor die while the model can still emit.
    explicit ChangeCounter(EditorVM& vm) { QObject::connect(&vm, &EditorVM::changed, [this] { ++count; }); }
    int count = 0;
};

inline QImage filledImage(int width, int height, QColor color = Qt::white) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// An image left of `split` in `left`, the rest in `right`: a sharp edge that blurs show.
inline QImage splitImage(int width, int height, int split, QColor left, QColor right) {
    QImage image = filledImage(width, height, right);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when it is returned.
    QPainter(&image).fillRect(0, 0, split, height, left);
    return image;
}

// A filled, unstroked box: easy to probe.
inline LayerPtr box(QRectF rect, QColor color = Qt::red) {
    RectLayer::Fields f;
    f.rect = rect;
    f.color = CodableColor::fromQColor(color);
    // Without a stroke, nothing is painted outside the rectangle.
    f.strokeWidth = 0;
    f.fillColor = f.color;
    return RectLayer::make(f);
}

inline std::shared_ptr<const ArrowLayer> arrow(QPointF start, QPointF end, double width = 4) {
    ArrowLayer::Fields f;
    f.start = start;
    f.end = end;
    f.color = CodableColor{1, 0, 0, 1};
    f.strokeWidth = width;
    return ArrowLayer::make(f);
}

inline std::shared_ptr<const MosaicLayer> mosaic(QRectF rect, MosaicStyle style, double intensity) {
    MosaicLayer::Fields f;
    f.rect = rect;
    f.style = style;
    f.intensity = intensity;
    f.solidColor = CodableColor{0, 0, 0, 1};
    return MosaicLayer::make(f);
}

// Kept apart from loupe so that a test can change single fields before making the layer.
inline MagnifyLayer::Fields loupeFields(QPointF center, QSizeF size, double zoom, QSizeF sourceOffset) {
    MagnifyLayer::Fields f;
    f.center = center;
    f.size = size;
    f.zoomLevel = zoom;
    f.shape = MagnifyShape::rect;
    f.sourceOffset = sourceOffset;
    return f;
}

inline std::shared_ptr<const MagnifyLayer> loupe(QPointF center, QSizeF size, double zoom, QSizeF sourceOffset) {
    return MagnifyLayer::make(loupeFields(center, size, zoom, sourceOffset));
}

inline LayerPtr eraser(std::vector<QPointF> points, double width) {
    EraserStrokeLayer::Fields f;
    f.points = std::move(points);
    f.width = width;
    return EraserStrokeLayer::make(f);
}

// QColor equality also compares the colour spec, so the result is converted to RGB.
inline QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y).toRgb(); }

} // namespace vesk::test
