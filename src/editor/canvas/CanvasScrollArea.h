#pragma once

#include "editor/canvas/CanvasTransform.h"

#include <QAbstractScrollArea>
#include <QPointF>
#include <QPointer>
#include <QRectF>

namespace vesk {

class CanvasView;

// The zooming, centring scroll view the canvas lives in. Its viewport is the CanvasView
// itself: the document (CanvasView::documentSize) is shown at a magnification of 0.1 to
// 8, scrolled by whole viewport pixels where it is larger than the viewport and centred
// where it is smaller (the first visible document unit is floor((document - visible) /
// 2)). Scrolling moves the pixels already on screen (QWidget::scroll), so only the
// uncovered strip is painted.
class CanvasScrollArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kMinMagnification = 0.1;
    static constexpr double kMaxMagnification = 8;

    explicit CanvasScrollArea(QWidget* parent = nullptr);

    // Shows `canvas` (the area takes it over as its viewport; the previous canvas is
    // deleted). Null shows nothing.
    void setCanvas(CanvasView* canvas);
    CanvasView* canvas() const { return m_canvas; }

    double magnification() const { return m_magnification; }
    // Zooms to `magnification` (clamped to 0.1…8), keeping document point
    // `documentPoint` under the same viewport pixel as far as the scroll range allows.
    void setMagnification(double magnification, QPointF documentPoint);
    // Zooms about the centre of the visible area.
    void setMagnification(double magnification);

    // The viewport position of document point (0, 0), negated.
    QPointF scrollOffset() const;
    // The visible part of the document (document coordinates; it reaches below zero on
    // an axis where the document is centred).
    QRectF visibleDocumentRect() const;
    // Scrolls so that `documentPoint` lies at viewport position `viewportPosition`.
    void scrollDocumentPointTo(QPointF documentPoint, QPointF viewportPosition);

signals:
    void magnificationChanged(double magnification);
    void scrolled();

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    ScrollAxis axis(Qt::Orientation orientation) const;
    void updateScrollBars();

    QPointer<CanvasView> m_canvas;
    double m_magnification = 1;
    bool m_adjusting = false;
};

} // namespace vesk
