#pragma once

#include "video/VideoChapterDisplayStyle.h"
#include "video/effects/model/VideoPanelActions.h"
#include "video/model/RegionRef.h"
#include "video/view/timeline/RowKind.h"

#include <QMenu>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class DragThroughView;
class RecordingDisabledMaskView;
class VideoEditorVM;

// One track row of the timeline: its title in the 60-point gutter, its spans in a span
// container right of it, and the disabled-segment hatching over them. It turns the
// model's lists into spans, reuses a span for as long as its region id stays in the model
// (so a drag survives model updates), places them from their times, brings the selected
// one to the front, turns presses on empty track space into seeks and gives right clicks
// the row's menus.
class RowView final : public QWidget {
    Q_OBJECT
public:
    // What the row wants one region span to show.
    struct RegionSpanSpec {
        QUuid id;
        RegionRef ref;
        double startSec = 0;
        double endSec = 0;
        std::optional<QString> label;
    };

    // The model must outlive the row.
    RowView(RowKind kind, VideoEditorVM& vm, QWidget* parent = nullptr);
    ~RowView() override;

    RowKind kind() const { return m_kind; }
    VideoEditorVM& vm() const { return *m_vm; }
    DragThroughView* spanContainer() const { return m_spanContainer; }
    RecordingDisabledMaskView* disabledMaskView() const { return m_disabledMaskView; }
    QString title() const { return m_title; }

    double contentWidth() const { return m_contentWidth; }
    double scrollX() const { return m_scrollX; }
    // The timeline's content width and scroll, handed to the span container as well.
    void setTimelineGeometry(double contentWidth, double scrollX);

    const std::optional<QUuid>& contextSegmentId() const { return m_contextSegmentId; }
    const std::optional<double>& contextTimeSec() const { return m_contextTimeSec; }
    VideoChapterDisplayStyle chapterDisplayStyle() const { return m_chapterDisplayStyle; }

    void rebuildSpans();
    // How placing the spans repaints them: the viewport moved (the span container moved
    // its picture of them along), what they show may have changed anywhere, or only
    // where spans moved (one repaint of all of them when so many did that it costs less).
    enum class Repaint { viewport, everything, whereMoved };
    // Places every span from its times.
    void layoutSpans(Repaint repaint = Repaint::everything);
    void updateDisabledMask();
    void refreshSelection();
    // The chapter whose span holds a point of the span container, front to back.
    std::optional<QUuid> chapterId(QPointF containerPoint) const;

    // The editor's commands that the trim and speed rows' menus offer; none leaves those
    // items off.
    void setPanelActions(std::shared_ptr<const VideoPanelActions> actions) { m_actions = std::move(actions); }
    // "Extract Frame for OCR" of those menus: the timeline's.
    std::function<void()> onExtractFrame;

    // The menus (each a new one); the first three store their context first.
    std::unique_ptr<QMenu> chapterContextMenu(std::optional<QUuid> chapterId);
    std::unique_ptr<QMenu> chapterMenu(QPointF containerPoint);
    std::unique_ptr<QMenu> trackMenu(QPointF containerPoint);
    std::unique_ptr<QMenu> recordingMenu(QPointF containerPoint);
    // The trim or speed row's menu: a region at the playhead, the speed and the deletion
    // of the region under the point, and the frame's text.
    std::unique_ptr<QMenu> regionMenu(QPointF containerPoint);
    std::unique_ptr<QMenu> makeTrackMenu();
    std::unique_ptr<QMenu> makeChapterMenu();
    std::unique_ptr<QMenu> makeRecordingMenu();
    bool canSplitChapterAtPlayhead() const;

    // Menu actions.
    void _toggleWebcamTrack();
    void _addWebcamHiddenHere();
    void _clearWebcamHidden();
    void _toggleSystemAudioTrack();
    void _addSystemAudioMuteHere();
    void _clearSystemAudioMute();
    void _toggleMicTrack();
    void _addMicMuteHere();
    void _clearMicMute();
    void _renameChapter();
    void _splitChapter();
    void _deleteMarker();
    void _setDisplayStyle(const QVariant& rawValue);
    void _splitRecordingHere();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyTrackSpans(bool available, bool enabled, const std::vector<RegionSpanSpec>& specs);
    void syncRegionSpans(const std::vector<RegionSpanSpec>& specs, bool keepTrackBase);
    void ensureTrackBaseSpan(bool enabled);
    void reconcileChapters();
    void reconcileSegments();
    void handleScrub(QPointF containerPoint);
    std::optional<double> timeAt(QPointF containerPoint) const;
    // The time an action works at: where the menu was opened, else the playhead.
    double contextTime() const;
    void addRegionHere(const std::function<void(double, double)>& add);
    void reloadChapterDisplayStyle();
    void applyChapterDisplayStyle();

    RowKind m_kind;
    VideoEditorVM* m_vm;
    QString m_title;
    DragThroughView* m_spanContainer = nullptr;
    RecordingDisabledMaskView* m_disabledMaskView = nullptr;
    double m_contentWidth = 1;
    double m_scrollX = 0;
    std::optional<QUuid> m_contextSegmentId;
    std::optional<double> m_contextTimeSec;
    VideoChapterDisplayStyle m_chapterDisplayStyle;
    QMetaObject::Connection m_chapterDisplayStyleObserver;
    std::shared_ptr<const VideoPanelActions> m_actions;
    // The selection the region spans were last repainted for.
    std::optional<RegionRef> m_shownSelection;
};

} // namespace vesk
