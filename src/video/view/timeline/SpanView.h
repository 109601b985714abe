#pragma once

#include "video/model/RegionRef.h"
#include "video/model/VideoSnapshot.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowKind.h"
#include "video/view/timeline/TimelineMath.h"

#include <QFont>
#include <QStaticText>
#include <QString>

#include <optional>

namespace vesk {

// A grip at one end of a span: its own part of the span's hit test, with the resize
// cursor; the span handles what happens on it.
struct ResizeHandleView {
    HandleSide side = HandleSide::left;
    QRectF frame;
    bool visible = true;
};

// The span of one trim, speed region, annotation, muted range or hidden-webcam range. A
// press selects it and moves the playhead; dragging the body moves it and dragging a grip
// resizes it. The view alone follows the pointer; the model is written once at the
// release, with one undo step when the range changed.
class SpanView final : public SpanItem {
public:
    static constexpr double kHandleWidth = 6;
    static constexpr double kMinWidth = 6;

    SpanView(RegionRef ref, RowKind kind, VideoEditorVM& vm, double startSec, double endSec,
             std::optional<QString> label);

    const RegionRef& ref() const { return m_ref; }
    RowKind kind() const { return m_kind; }
    double startSec() const { return m_startSec; }
    double endSec() const { return m_endSec; }
    void setRange(double startSec, double endSec);
    const std::optional<QString>& labelText() const { return m_labelText; }
    void setLabelText(std::optional<QString> label);
    const ResizeHandleView& leftHandle() const { return m_leftHandle; }
    const ResizeHandleView& rightHandle() const { return m_rightHandle; }
    std::optional<SpanDragMode> dragMode() const { return m_dragMode; }
    bool isHovering() const { return m_isHovering; }
    bool isSelected() const;

    void paint(QPainter& painter) const override;
    Part hitTest(QPointF local) const override;
    Qt::CursorShape cursorFor(Part part) const override;
    bool press(Part part, QPointF at) override;
    void drag(QPointF at, Qt::KeyboardModifiers modifiers) override { continueDrag(at, modifiers); }
    void release(QPointF) override { finishDrag(); }
    bool isDragging() const override { return m_dragMode.has_value(); }
    void endDrag() override { finishDrag(); }
    bool contextMenu(QPointF at, QPoint globalPos) override;
    std::optional<RegionRef> selectionRef() const override { return m_ref; }
    void setHovering(bool hovering) override;

    void beginResize(HandleSide side, double mouseX);
    void continueDrag(QPointF at, Qt::KeyboardModifiers modifiers);
    void finishDrag();
    // "Delete Segment": muted and hidden-webcam ranges only.
    void _deleteSelf();
    // Whether the span offers its own menu.
    bool hasOwnMenu() const;

private:
    void selectAndSeek(QPointF at);
    void beginDrag(SpanDragMode mode, double mouseX);
    // Whether the region is still in the model's list.
    bool regionExists() const;
    void commit();

    RegionRef m_ref;
    RowKind m_kind;
    double m_startSec;
    double m_endSec;
    std::optional<QString> m_labelText;
    // The label text last drawn, laid out and measured, kept while that text and its font
    // stay the same: a layout per paint shapes the text again on every zoom step.
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable double m_measuredWidth = 0;
    mutable double m_measuredLeftBearing = 0;
    mutable double m_measuredLineHeight = 0;
    mutable QStaticText m_measuredLabel;
    mutable double m_measuredFirstAdvance = 0;
    mutable QStaticText m_measuredFirst;
    ResizeHandleView m_leftHandle{HandleSide::left, {}, true};
    ResizeHandleView m_rightHandle{HandleSide::right, {}, true};
    std::optional<SpanDragMode> m_dragMode;
    double m_dragStartMouseX = 0;
    double m_dragInitialStart = 0;
    double m_dragInitialEnd = 0;
    std::optional<VideoSnapshot> m_dragPreSnapshot;
    bool m_isHovering = false;
};

// Whether a range differs from where it was, a value that is not a number counting as
// changed.
bool rangeChanged(double start, double end, double initialStart, double initialEnd);

} // namespace vesk
