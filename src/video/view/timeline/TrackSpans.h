#pragma once

#include "video/VideoChapterDisplayStyle.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowKind.h"

#include <QUuid>

#include <optional>

namespace vesk {

struct RecordingSegment;

// One recording segment in the recording row. A still click selects it, moves the
// playhead there and switches it on or off; a press that moves 4 points scrubs instead.
// Drawn in the chapter display style; a switched-off segment is hatched and grey.
class RecordingSegmentSpanView final : public SpanItem {
public:
    static constexpr double kMinWidth = 8;
    // How far a press may move and still count as a click.
    static constexpr double kClickSlop = 4;

    RecordingSegmentSpanView(const QUuid& segmentId, VideoEditorVM& vm, double startSec, double endSec, int ordinal);

    const QUuid& segmentId() const { return m_segmentId; }
    double startSec() const { return m_startSec; }
    double endSec() const { return m_endSec; }
    void setRange(double startSec, double endSec);
    int ordinal() const { return m_ordinal; }
    void setOrdinal(int ordinal) { m_ordinal = ordinal; }
    VideoChapterDisplayStyle displayStyle() const { return m_displayStyle; }
    void setDisplayStyle(VideoChapterDisplayStyle style) { m_displayStyle = style; }
    // True for a segment that is no longer in the model.
    bool isSegmentEnabled() const;
    QString title() const;

    void paint(QPainter& painter) const override;
    bool press(Part part, QPointF at) override;
    void drag(QPointF at, Qt::KeyboardModifiers modifiers) override;
    void release(QPointF at) override;
    bool isDragging() const override { return m_mouseDownAnchor.has_value(); }
    void endDrag() override;
    bool contextMenu(QPointF at, QPoint globalPos) override;
    QString toolTip() const override;
    void refreshAppearance() override;
    std::optional<RegionRef> selectionRef() const override {
        return RegionRef{RegionKind::recordingSegment, m_segmentId};
    }

private:
    std::optional<RecordingSegment> segment() const;

    // What paint shows of the model, read in refreshAppearance (every rebuild of the row
    // and selection change): the model's title numbers the segment from a sorted copy of
    // the list, too slow for each paint.
    QString m_shownTitle;
    bool m_shownEnabled = true;

    QUuid m_segmentId;
    double m_startSec;
    double m_endSec;
    int m_ordinal;
    VideoChapterDisplayStyle m_displayStyle;
    bool m_mouseDownPending = false;
    // In the container's coordinates: the span may move under a still pointer.
    std::optional<QPointF> m_mouseDownAnchor;
};

// The strip under a webcam or audio row's ranges: the whole recording, with the track's
// waveform (a film-strip pattern for the webcam) and the row's title, "Off" when the track
// is switched off. A press clears the selection and moves the playhead; dragging on from
// it scrubs.
class TrackBaseSpanView final : public SpanItem {
public:
    static constexpr double kMinWidth = 8;
    // Waveform bars stand on a grid of this many points.
    static constexpr double kBarPitch = 3;

    TrackBaseSpanView(RowKind kind, VideoEditorVM& vm, bool isEnabled);

    RowKind kind() const { return m_kind; }
    bool isEnabled() const { return m_isEnabled; }
    // The row's title, with "Off" when the track is switched off.
    QString label() const;

    void paint(QPainter& painter) const override;
    bool press(Part part, QPointF at) override;
    bool contextMenu(QPointF at, QPoint globalPos) override;
    QString toolTip() const override;

private:
    void drawWaveform(QPainter& painter, const QRectF& dirty) const;

    RowKind m_kind;
    bool m_isEnabled;
};

} // namespace vesk
