#pragma once

#include "video/model/RegionRef.h"

#include <QImage>
#include <QMenu>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class DragThroughView;
class RowView;
class VideoEditorVM;

// One span of a row: a plain object, not a widget, so that a row can hold thousands of
// them and zoom and scroll only move rectangles. Its container paints it, hit-tests it and
// hands it the mouse; the span keeps its own state and rules. Coordinates given to a span
// are the container's unless named local (the span's own, origin at its top-left).
class SpanItem {
public:
    // What a point of the span is: its body or one of its grips.
    enum class Part { none, body, leftHandle, rightHandle };

    explicit SpanItem(VideoEditorVM& vm) : m_vm(&vm) {}
    virtual ~SpanItem() = default;
    SpanItem(const SpanItem&) = delete;
    SpanItem& operator=(const SpanItem&) = delete;

    VideoEditorVM& vm() const { return *m_vm; }
    DragThroughView* container() const { return m_container; }
    // The row that holds the container, if any.
    RowView* row() const;
    QRectF frame() const { return m_frame; }
    // Moves the span and repaints where it was and where it is.
    void setFrame(const QRectF& frame);
    // Moves the span without asking for a repaint: for a row that places all its spans
    // and repaints once.
    void placeQuietly(const QRectF& frame) { m_frame = frame; }
    void update() const;

    // Painted with the painter's origin at the span's top-left.
    virtual void paint(QPainter& painter) const = 0;
    virtual Part hitTest(QPointF local) const;
    virtual Qt::CursorShape cursorFor(Part part) const;
    // A left press; true when the span takes the drag steps and the release that follow,
    // false when the container should scrub with them.
    virtual bool press(Part part, QPointF at) = 0;
    virtual void drag(QPointF, Qt::KeyboardModifiers) {}
    virtual void release(QPointF) {}
    virtual bool isDragging() const { return false; }
    // Finishes a drag under way exactly as its mouse-up would.
    virtual void endDrag() {}
    // The right button or the Menu key over the span; false passes it on to the
    // container's own menu.
    virtual bool contextMenu(QPointF, QPoint) { return false; }
    virtual QString toolTip() const { return {}; }
    // Re-reads what the span shows from the model; the caller repaints.
    virtual void refreshAppearance() {}
    // The selection that names this span, if any can.
    virtual std::optional<RegionRef> selectionRef() const { return std::nullopt; }
    virtual void setHovering(bool) {}

    // The container's geometry: content width (at least 1), scroll, and the track width
    // pointer distances are measured in.
    double contentWidth() const;
    double scrollX() const;
    double trackWidth() const;
    // The time under a container point; none without a container.
    std::optional<double> timeAt(QPointF at) const;
    // The x in the container of a time.
    double xForTime(double time) const;

private:
    friend class DragThroughView;
    VideoEditorVM* m_vm;
    DragThroughView* m_container = nullptr;
    QRectF m_frame;
};

// The span container of a row: owns its spans, back to front, paints those that meet the
// dirty rectangle, and gives each press to the frontmost span under it (grips before the
// body). A press or drag that no span takes is a scrub; a right click that no span takes
// asks the row's menu provider, and without a menu goes on to the row.
//
// It keeps what its spans painted in a picture of its own: a scroll by whole pixels moves
// the picture and paints only the columns it uncovers. Whatever changes what a span shows
// goes through invalidate (SpanItem::update does) or invalidateAll; a plain QWidget
// update only shows the picture again.
class DragThroughView final : public QWidget {
    Q_OBJECT
public:
    explicit DragThroughView(QWidget* parent = nullptr);
    ~DragThroughView() override;

    std::function<void(QPointF)> onScrub;
    std::function<std::unique_ptr<QMenu>(QPointF)> contextMenuProvider;
    double timelineContentWidth() const { return m_contentWidth; }
    double timelineScrollX() const { return m_scrollX; }
    // A new content width paints every span again; a new scroll moves the kept picture
    // when it moved by whole device pixels.
    void setTimelineGeometry(double contentWidth, double scrollX);
    // What spans show there (container coordinates) has changed.
    void invalidate(const QRect& rect);
    // What spans show may have changed anywhere.
    void invalidateAll();

    const std::vector<std::unique_ptr<SpanItem>>& spans() const { return m_spans; }
    SpanItem* addSpan(std::unique_ptr<SpanItem> span);
    SpanItem* insertSpanAtBack(std::unique_ptr<SpanItem> span);
    // Removes every span `remove` names; a span under drag or hover is let go first.
    void removeSpans(const std::function<bool(const SpanItem&)>& remove);
    void raiseSpan(const SpanItem* span);
    // The frontmost span at a container point, with the part hit.
    SpanItem* spanAt(QPointF at, SpanItem::Part* part = nullptr) const;

    // The span holding the mouse, if a press gave it one.
    SpanItem* draggedSpan() const { return m_grab; }
    // Finishes a span or edge drag under way as its mouse-up would; the rest of that
    // press, if the button is still down, does nothing.
    void endDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHover(SpanItem* span);
    void attach(SpanItem& span);

    std::vector<std::unique_ptr<SpanItem>> m_spans;
    double m_contentWidth = 1;
    double m_scrollX = 0;
    // The spans as last painted, transparent around them, and where it is out of date.
    QImage m_picture;
    bool m_pictureValid = false;
    QRegion m_stale;
    SpanItem* m_grab = nullptr;
    SpanItem* m_hover = nullptr;
    bool m_scrubbing = false;
    // A press whose drag was ended from outside: its remaining steps are dropped.
    bool m_pressEnded = false;
};

// Shows `menu` as a context menu at `globalPos` and waits for the choice. Nothing for none.
void execContextMenu(std::unique_ptr<QMenu> menu, QPoint globalPos);

} // namespace vesk
