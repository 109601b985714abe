#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace vesk {

// The one mapping between the canvas's three coordinate spaces:
//  - image coordinates: pixels of the base image, y down (layers, the canvas rectangle);
//  - document coordinates: the unzoomed surface the canvas lays out, image point (0, 0)
//    at `drawOrigin` (24 in from the top-left, further in by a canvas grown to the left
//    or top);
//  - viewport coordinates: the logical pixels of the visible area, the document scaled
//    by the magnification m and moved by `scroll` (the viewport position of document
//    point (0, 0), negated; negative while a small document is centred).
// Device pixels are viewport pixels times the device pixel ratio, which is never rounded.
struct CanvasTransform {
    double magnification = 1;
    QPointF scroll;
    QPointF drawOrigin;

    QPointF toViewport(QPointF imagePoint) const { return (imagePoint + drawOrigin) * magnification - scroll; }
    QPointF toImage(QPointF viewportPoint) const { return (viewportPoint + scroll) / magnification - drawOrigin; }
    QPointF documentToViewport(QPointF documentPoint) const { return documentPoint * magnification - scroll; }
    QPointF viewportToDocument(QPointF viewportPoint) const { return (viewportPoint + scroll) / magnification; }
    QRectF toViewport(const QRectF& imageRect) const;
    QRectF toImage(const QRectF& viewportRect) const;
    // For a painter in viewport coordinates: draws in image coordinates.
    QTransform imageToViewport() const;
};

// One axis of the scroll view: a document of `documentLength` (document units) shown in
// `viewportLength` viewport pixels at magnification m. The document scrolls by whole
// viewport pixels where it is longer than the viewport, and sits centred where it is
// shorter: its first visible document unit is then floor((document - visible) / 2), with
// visible = viewport / m, a negative number.
struct ScrollAxis {
    double documentLength = 0;
    double viewportLength = 0;
    double magnification = 1;

    bool centred() const { return documentLength * magnification < viewportLength; }
    // The largest scroll bar value (0 while centred).
    int maximum() const;
    // The viewport position of document point 0, negated, for a scroll bar value.
    double offset(int value) const;
    // The scroll bar value that shows document point `documentPoint` at viewport position
    // `viewportPosition`, as near as whole pixels and the range allow.
    int valueKeeping(double documentPoint, double viewportPosition) const;
};

} // namespace vesk
