#pragma once

#include "video/VideoChapterDisplayStyle.h"
#include "video/model/VideoSnapshot.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/SpanView.h"

#include <QUuid>

#include <optional>

namespace vesk {

struct ChapterSegment;

// A chapter in the chapters row, in its colour and the chosen display style. A press or
// drag on the body scrubs the playhead through it; a grip moves the boundary it shares
// with its neighbour, both spans following the pointer, and the model is written once at
// the release through moveChapterEdge, with one undo step when anything moved.
class ChapterSpanView final : public SpanItem {
public:
    static constexpr double kMinWidth = 8;

    ChapterSpanView(const QUuid& chapterId, VideoEditorVM& vm, double startSec, double endSec, int ordinal);

    const QUuid& chapterId() const { return m_chapterId; }
    double startSec() const { return m_startSec; }
    double endSec() const { return m_endSec; }
    void setRange(double startSec, double endSec);
    int ordinal() const { return m_ordinal; }
    void setOrdinal(int ordinal) { m_ordinal = ordinal; }
    VideoChapterDisplayStyle displayStyle() const { return m_displayStyle; }
    void setDisplayStyle(VideoChapterDisplayStyle style) { m_displayStyle = style; }
    std::optional<HandleSide> dragMode() const { return m_dragMode; }
    bool isScrubbing() const { return m_isScrubbing; }
    // Whether the grip of a side can be used: the chapter has a neighbour there and the
    // boundary has room to move.
    bool handleVisible(HandleSide side) const;
    // Background colour and alpha as drawn.
    QColor backgroundColor() const;
    QString title() const;

    void paint(QPainter& painter) const override;
    Part hitTest(QPointF local) const override;
    bool press(Part part, QPointF at) override;
    void drag(QPointF at, Qt::KeyboardModifiers modifiers) override;
    void release(QPointF at) override;
    bool isDragging() const override { return m_dragMode.has_value() || m_isScrubbing; }
    void endDrag() override;
    bool contextMenu(QPointF at, QPoint globalPos) override;
    QString toolTip() const override;
    void refreshAppearance() override;
    std::optional<RegionRef> selectionRef() const override { return RegionRef{RegionKind::chapter, m_chapterId}; }

    void scrub(std::optional<QPointF> at);
    void beginEdgeDrag(HandleSide side, double mouseX);
    void continueEdgeDrag(QPointF at, Qt::KeyboardModifiers modifiers);
    void finishEdgeDrag();

private:
    std::optional<ChapterSegment> chapter() const;
    std::optional<ChapterEdgeBounds> neighborBounds(HandleSide side) const;
    ChapterSpanView* neighborSpan() const;
    void placeFromRange();
    double handleWidth() const;

    QUuid m_chapterId;
    double m_startSec;
    double m_endSec;
    int m_ordinal;
    VideoChapterDisplayStyle m_displayStyle;
    std::optional<HandleSide> m_dragMode;
    bool m_isScrubbing = false;
    double m_dragStartMouseX = 0;
    double m_dragInitialStart = 0;
    double m_dragInitialEnd = 0;
    std::optional<QUuid> m_dragNeighborId;
    double m_dragNeighborInitialStart = 0;
    double m_dragNeighborInitialEnd = 0;
    std::optional<VideoSnapshot> m_dragPreSnapshot;
    // Grip visibility as of the last refresh or placement.
    // What paint shows of the model, read in refreshAppearance (every rebuild of the row,
    // selection and style change): the model's title and colour look up the chapter's
    // place in a sorted copy of the list, too slow for each paint of hundreds of spans.
    QString m_shownTitle;
    QColor m_shownColour;
    QColor m_shownBackground;
    bool m_leftVisible = false;
    bool m_rightVisible = false;
};

// The alpha of a chapter span's background in a style, before skipping dims it.
double chapterSpanStyleAlpha(VideoChapterDisplayStyle style);

} // namespace vesk
