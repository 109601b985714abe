/*
 * Scrolls and zooms a canvas that is itself the viewport, leaving the arithmetic of each direction
 * to ScrollAxis. The scroll bars hold the position: a user's scroll arrives in scrollContentsBy,
 * which moves the pixels on screen, while a zoom goes through updateScrollBars and
 * scrollDocumentPointTo, which repaint the canvas. m_adjusting is set around bar changes made by
 * those two, so that they do not also run the pixel-moving path.
 */
#include "editor/canvas/CanvasScrollArea.h"

#include "editor/canvas/CanvasView.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vesk {

CanvasScrollArea::CanvasScrollArea(QWidget* parent) : QAbstractScrollArea(parent) {
    // No frame: the viewport starts at the area's corner, on a whole device pixel.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void CanvasScrollArea::setCanvas(CanvasView* canvas) {
    m_canvas = canvas;
    if (canvas) {
        setViewport(canvas);
        // The canvas itself takes the keyboard (a scroll area hands its viewport's focus
        // to itself): its keys, and the commands that walk up from the focus widget.
        canvas->setFocusProxy(nullptr);
        setFocusProxy(canvas);
        connect(canvas, &CanvasView::documentSizeChanged, this, &CanvasScrollArea::updateScrollBars);
    } else {
        setFocusProxy(nullptr);
        setViewport(nullptr);
    }
    updateScrollBars();
}

ScrollAxis CanvasScrollArea::axis(Qt::Orientation orientation) const {
    const QSizeF document = m_canvas ? m_canvas->documentSize() : QSizeF();
    const QSize view = viewport()->size();
    if (orientation == Qt::Horizontal)
        return {document.width(), double(view.width()), m_magnification};
    return {document.height(), double(view.height()), m_magnification};
}

QPointF CanvasScrollArea::scrollOffset() const {
    return QPointF(axis(Qt::Horizontal).offset(horizontalScrollBar()->value()),
                   axis(Qt::Vertical).offset(verticalScrollBar()->value()));
}

QRectF CanvasScrollArea::visibleDocumentRect() const {
    const QPointF offset = scrollOffset();
    const QSizeF view = viewport()->size();
    return QRectF(offset / m_magnification, view / m_magnification);
}

void CanvasScrollArea::updateScrollBars() {
    // The old value is put back rather than false, since setMagnification calls this with the flag
    // already set. A narrower range can move a bar's value, which without the flag would scroll
    // the pixels as well.
    const bool adjusting = m_adjusting;
    m_adjusting = true;
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
        const ScrollAxis a = axis(orientation);
        bar->setPageStep(int(a.viewportLength));
        bar->setRange(0, a.maximum());
    }
    m_adjusting = adjusting;
    if (m_canvas)
        m_canvas->update();
}

void CanvasScrollArea::scrollDocumentPointTo(QPointF documentPoint, QPointF viewportPosition) {
    const bool adjusting = m_adjusting;
    m_adjusting = true;
    horizontalScrollBar()->setValue(axis(Qt::Horizontal).valueKeeping(documentPoint.x(), viewportPosition.x()));
    verticalScrollBar()->setValue(axis(Qt::Vertical).valueKeeping(documentPoint.y(), viewportPosition.y()));
    m_adjusting = adjusting;
    if (m_canvas) {
        m_canvas->update();
        // scrollContentsBy returned early for both bars, so its follow-up is done here, once for
        // both axes.
        m_canvas->syncNow();
        m_canvas->repositionArrowPanelIfVisible();
    }
    emit scrolled();
}

void CanvasScrollArea::setMagnification(double magnification, QPointF documentPoint) {
    // An infinite value is ignored too, not taken as the nearest limit.
    if (!std::isfinite(magnification))
        return;
    const double m = std::clamp(magnification, kMinMagnification, kMaxMagnification);
    // The point's viewport position at the old magnification, so it has to be taken before
    // m_magnification changes. Point 100 at magnification 1 and offset 20 lies at 80; at
    // magnification 2 the bar then wants 100 * 2 - 80 = 120.
    const QPointF anchored = documentPoint * m_magnification - scrollOffset();
    m_magnification = m;
    const bool adjusting = m_adjusting;
    m_adjusting = true;
    // The ranges come first, as setValue would cut the new position to the old range.
    updateScrollBars();
    m_adjusting = adjusting;
    scrollDocumentPointTo(documentPoint, anchored);
    emit magnificationChanged(m);
}

void CanvasScrollArea::setMagnification(double magnification) {
    setMagnification(magnification, visibleDocumentRect().center());
}

bool CanvasScrollArea::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        updateScrollBars();
        return false; // the canvas sees its resize too
    case QEvent::Wheel:
        return QAbstractScrollArea::viewportEvent(event);
    default:
        // Paint, pointer, keys, menus: the canvas handles its own events.
        return false;
    }
}

void CanvasScrollArea::scrollContentsBy(int dx, int dy) {
    if (m_adjusting || !m_canvas)
        return;
    // The bars already hold their new values here, so syncNow and the arrow panel work with the
    // new offset.
    m_canvas->scroll(dx, dy);
    m_canvas->syncNow();
    m_canvas->repositionArrowPanelIfVisible();
    emit scrolled();
}

} // namespace vesk

#include "moc_CanvasScrollArea.cpp"
