/*
 * Hosts the lightweight spans of a timeline row: one widget that paints them, finds the one under
 * the pointer and forwards mouse, menu and tooltip events to it. The order of m_spans is the
 * stacking order, painted from the front of the list and hit-tested from its end. Painting goes
 * through a cached picture with a region of stale parts, so a change to a span must reach
 * invalidate() to become visible. A press may pick a grabbed span, which gets the moves and the
 * release until it is removed or the drag is ended; otherwise the pointer scrubs through onScrub.
 */
#include "video/view/timeline/DragThroughView.h"

#include "video/model/VideoEditorVM.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/timeline/RowView.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <cstring>
#include <cmath>

namespace vesk {

// Null for a span not yet attached, and when the container's direct parent is not a RowView.
RowView* SpanItem::row() const { return m_container ? qobject_cast<RowView*>(m_container->parentWidget()) : nullptr; }

void SpanItem::setFrame(const QRectF& frame) {
    if (frame == m_frame)
        return;
    // Called on both sides of the assignment, since update() covers only the current frame: first
    // the place being left, then the new one.
    update();
    m_frame = frame;
    update();
}

void SpanItem::update() const {
    // Rounded outwards and grown by a pixel, so antialiased edges that spill over the frame are
    // repainted too.
    if (m_container && m_frame.isValid())
        m_container->invalidate(m_frame.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Takes a point relative to the span's top left corner, unlike press, drag and release, which get
// the view's coordinates.
SpanItem::Part SpanItem::hitTest(QPointF local) const {
    return QRectF(QPointF(0, 0), m_frame.size()).contains(local) ? Part::body : Part::none;
}

Qt::CursorShape SpanItem::cursorFor(Part part) const {
    switch (part) {
    case Part::leftHandle:
    case Part::rightHandle: return Qt::SizeHorCursor;
    case Part::body:
    case Part::none: break;
    }
    return Qt::PointingHandCursor;
}

// At least 1, also without a container, so that the time conversions never work with a zero width.
double SpanItem::contentWidth() const { return m_container ? std::max(m_container->timelineContentWidth(), 1.0) : 1.0; }

double SpanItem::scrollX() const { return m_container ? m_container->timelineScrollX() : 0.0; }

double SpanItem::trackWidth() const { return std::max(contentWidth() - TimelineGeometry::kTrailingPad, 1.0); }

std::optional<double> SpanItem::timeAt(QPointF at) const {
    if (!m_container)
        return std::nullopt;
    const double c = contentWidth();
    double x = at.x() + scrollX();
    // Clamped so that a pointer dragged outside the content gives its first or last time. NaN is
    // caught separately because std::clamp would let it through.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, c);
    return timelineTime(x, m_vm->duration(), c);
}

double SpanItem::xForTime(double time) const { return timelineX(time, m_vm->duration(), contentWidth()) - scrollX(); }

DragThroughView::DragThroughView(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a button is down, and hover and cursor shape
    // would not follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

DragThroughView::~DragThroughView() = default;

// Must learn of each zoom and scroll change. A new width redraws the picture; a scroll alone can
// shift the cached pixels and repaint just the strip that comes into view.
void DragThroughView::setTimelineGeometry(double contentWidth, double scrollX) {
    if (contentWidth != m_contentWidth) {
        invalidateAll();
    } else if (scrollX != m_scrollX && m_pictureValid) {
        // Content moves left as the scroll grows. Only a move by whole device pixels
        // keeps every span's antialiased edges where a fresh paint puts them.
        const double dpr = m_picture.devicePixelRatio();
        // Scrolling from 10 to 14 at a ratio of 2 gives logical = -4 and dx = -8, so pixels move 8
        // to the left. At a ratio of 1.5, one logical pixel is 1.5 device pixels, which is not
        // whole, and everything is redrawn.
        const double logical = m_scrollX - scrollX;
        const int logicalShift = static_cast<int>(std::lround(logical));
        const double shift = logical * dpr;
        const int dx = static_cast<int>(std::lround(shift));
        // The logical shift must be whole as well, because the stale region is kept in integer
        // logical coordinates. A shift as wide as the picture leaves nothing to keep.
        if (std::abs(logical - logicalShift) > 1e-6 || std::abs(shift - dx) > 1e-6 ||
            std::abs(dx) >= m_picture.width() || dx == 0) {
            invalidateAll();
        } else {
            const int w = m_picture.width();
            const int keep = w - std::abs(dx);
            for (int y = 0; y < m_picture.height(); ++y) {
                // One quint32 per pixel matches the 32-bit format chosen in paintEvent. Source and
                // target overlap within the row, hence memmove and not memcpy.
                auto* row = reinterpret_cast<quint32*>(m_picture.scanLine(y));
                if (dx > 0)
                    std::memmove(row + dx, row, static_cast<std::size_t>(keep) * sizeof(quint32));
                else
                    std::memmove(row, row - dx, static_cast<std::size_t>(keep) * sizeof(quint32));
            }
            // Areas already waiting for a repaint moved along with the pixels. The uncovered strip
            // is added next: on the left for a positive shift, on the right for a negative one.
            m_stale.translate(logicalShift, 0);
            m_stale += dx > 0 ? QRect(0, 0, logicalShift, height())
                              : QRect(width() + logicalShift, 0, -logicalShift, height());
            update();
        }
    }
    m_contentWidth = contentWidth;
    m_scrollX = scrollX;
}

void DragThroughView::invalidate(const QRect& rect) {
    const QRect r = rect & this->rect();
    if (r.isEmpty())
        return;
    // An invalid picture is redrawn whole at the next paint, so noting single areas for it is
    // pointless.
    if (m_pictureValid)
        m_stale += r;
    update(r);
}

void DragThroughView::invalidateAll() {
    m_pictureValid = false;
    m_stale = QRegion();
    update();
}

void DragThroughView::resizeEvent(QResizeEvent* event) {
    invalidateAll();
    QWidget::resizeEvent(event);
}

void DragThroughView::changeEvent(QEvent* event) {
    // Spans paint in the widget's font and palette.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        invalidateAll();
    QWidget::changeEvent(event);
}

void DragThroughView::attach(SpanItem& span) {
    span.m_container = this;
    span.update();
}

SpanItem* DragThroughView::addSpan(std::unique_ptr<SpanItem> span) {
    SpanItem* raw = span.get();
    m_spans.push_back(std::move(span));
    attach(*raw);
    return raw;
}

// The front of the list is painted first and hit last, which puts the span beneath all the others.
SpanItem* DragThroughView::insertSpanAtBack(std::unique_ptr<SpanItem> span) {
    SpanItem* raw = span.get();
    m_spans.insert(m_spans.begin(), std::move(span));
    attach(*raw);
    return raw;
}

void DragThroughView::removeSpans(const std::function<bool(const SpanItem&)>& remove) {
    // Stable, so the remaining spans keep their stacking order.
    const auto gone = std::stable_partition(m_spans.begin(), m_spans.end(),
                                            [&](const std::unique_ptr<SpanItem>& s) { return !remove(*s); });
    for (auto it = gone; it != m_spans.end(); ++it) {
        // The region of a span under drag has left the model: its drag ends with nothing
        // to commit.
        if (it->get() == m_grab)
            m_grab = nullptr;
        // m_grab and m_hover are plain pointers into m_spans and must be cleared before the erase
        // below destroys their targets.
        if (it->get() == m_hover)
            m_hover = nullptr;
        (*it)->update();
    }
    m_spans.erase(gone, m_spans.end());
}

void DragThroughView::raiseSpan(const SpanItem* span) {
    const auto it = std::find_if(m_spans.begin(), m_spans.end(), [&](const auto& s) { return s.get() == span; });
    if (it == m_spans.end() || it + 1 == m_spans.end())
        return;
    // Moves the span to the end and closes the gap: raising a in a, b, c gives b, c, a. The others
    // keep their relative order.
    std::rotate(it, it + 1, m_spans.end());
    span->update();
}

SpanItem* DragThroughView::spanAt(QPointF at, SpanItem::Part* part) const {
    for (auto it = m_spans.rbegin(); it != m_spans.rend(); ++it) {
        SpanItem& span = **it;
        if (!span.frame().contains(at))
            continue;
        // A span may answer none inside its own frame; the search then goes on to the spans
        // beneath it.
        const SpanItem::Part hit = span.hitTest(at - span.frame().topLeft());
        if (hit == SpanItem::Part::none)
            continue;
        if (part)
            *part = hit;
        return &span;
    }
    if (part)
        *part = SpanItem::Part::none;
    return nullptr;
}

void DragThroughView::endDrag() {
    SpanItem* span = m_grab;
    // Cleared before the span is told, so a nested endDrag() finds nothing to end. m_pressEnded
    // then makes the view ignore moves for the rest of this button press.
    m_grab = nullptr;
    if (span) {
        m_pressEnded = true;
        span->endDrag();
    }
}

void DragThroughView::paintEvent(QPaintEvent* event) {
    const double dpr = devicePixelRatioF();
    const QSize deviceSize = (QSizeF(size()) * dpr).toSize();
    // A new size or pixel ratio, as after a move to another screen, needs a new picture. QImage
    // leaves its pixels uninitialised, so all of it starts out stale.
    if (!m_pictureValid || m_picture.size() != deviceSize || m_picture.devicePixelRatio() != dpr) {
        m_picture = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(dpr);
        m_pictureValid = true;
        m_stale = QRegion(rect());
    }
    if (!m_stale.isEmpty()) {
        QPainter painter(&m_picture);
        painter.setClipRegion(m_stale);
        // Source mode replaces the old pixels with transparency; painting transparent in the
        // default mode would leave them there.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_stale.boundingRect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A cheap test against the bounding box. A span that lies between stale areas may be
        // painted needlessly, but the clip region keeps it from changing anything there.
        const QRectF dirty = m_stale.boundingRect();
        for (const auto& span : m_spans) {
            const QRectF frame = span->frame();
            if (!frame.intersects(dirty) || frame.right() < 0 || frame.left() > width())
                continue;
            painter.save();
            painter.translate(frame.topLeft());
            span->paint(painter);
            painter.restore();
        }
        m_stale = QRegion();
    }
    QPainter painter(this);
    const QRect shown = event->rect();
    // The source rectangle is in device pixels, the target in logical ones: at a ratio of 2, an
    // exposed area 10 wide at x = 5 reads 20 pixels from x = 10.
    painter.drawImage(shown, m_picture,
                      QRectF(QPointF(shown.topLeft()) * dpr, QSizeF(shown.size()) * dpr).toAlignedRect());
}

void DragThroughView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressEnded = false;
    m_scrubbing = false;
    m_grab = nullptr;
    const QPointF at = event->position();
    SpanItem::Part part = SpanItem::Part::none;
    if (SpanItem* span = spanAt(at, &part)) {
        // press() may run code that deletes this view; after that no member may be touched.
        QPointer<DragThroughView> self(this);
        const bool takes = span->press(part, at);
        if (!self)
            return;
        // The press may have changed the spans (a refused toggle, a rebuild): only keep a
        // span that is still ours.
        const bool stillHere = std::any_of(m_spans.begin(), m_spans.end(), [&](const auto& s) { return s.get() == span; });
        // A span that refuses the press leaves the following moves to onScrub. One that took it
        // but was removed meanwhile gets neither grab nor scrubbing, so the rest of the press does
        // nothing.
        if (takes && stillHere)
            m_grab = span;
        else
            m_scrubbing = !takes;
        return;
    }
    m_scrubbing = true;
    if (onScrub)
        onScrub(at);
}

void DragThroughView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->buttons() & Qt::LeftButton) {
        if (m_pressEnded)
            return;
        if (m_grab)
            m_grab->drag(at, event->modifiers());
        else if (m_scrubbing && onScrub)
            onScrub(at);
        return;
    }
    SpanItem::Part part = SpanItem::Part::none;
    SpanItem* span = spanAt(at, &part);
    setHover(span);
    if (span)
        setCursor(span->cursorFor(part));
    else
        unsetCursor();
}

void DragThroughView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    SpanItem* span = m_grab;
    // Let go before release() runs, so an endDrag() or removeSpans() it triggers finds no grab and
    // cannot finish the same drag twice.
    m_grab = nullptr;
    m_scrubbing = false;
    m_pressEnded = false;
    if (span)
        span->release(event->position());
}

void DragThroughView::leaveEvent(QEvent* event) {
    setHover(nullptr);
    QWidget::leaveEvent(event);
}

void DragThroughView::setHover(SpanItem* span) {
    if (span == m_hover)
        return;
    if (m_hover)
        m_hover->setHovering(false);
    m_hover = span;
    if (m_hover)
        m_hover->setHovering(true);
}

void DragThroughView::contextMenuEvent(QContextMenuEvent* event) {
    const QPointF at = event->pos();
    QPointer<DragThroughView> self(this);
    if (SpanItem* span = spanAt(at)) {
        // After a menu was shown the view may be gone, so this path touches only the event. A span
        // that declines hands over to contextMenuProvider.
        if (span->contextMenu(at, event->globalPos())) {
            event->accept();
            return;
        }
        if (!self)
            return;
    }
    if (contextMenuProvider) {
        if (std::unique_ptr<QMenu> menu = contextMenuProvider(at)) {
            execContextMenu(std::move(menu), event->globalPos());
            event->accept();
            return;
        }
    }
    event->ignore();
}

bool DragThroughView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const SpanItem* span = spanAt(help->pos());
        const QString text = span ? span->toolTip() : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Given the span's frame, Qt hides the tip as soon as the pointer leaves that
            // rectangle.
            QToolTip::showText(help->globalPos(), text, this, span->frame().toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

// Owns the menu while it is open: exec() blocks until it closes, and the menu is then destroyed on
// return. A null menu shows nothing.
void execContextMenu(std::unique_ptr<QMenu> menu, QPoint globalPos) {
    if (!menu)
        return;
    menu->exec(globalPos);
}

} // namespace vesk
