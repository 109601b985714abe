#pragma once

#include "video/effects/model/VideoPanelActions.h"
#include "video/view/timeline/RowKind.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace vesk {

class PlayheadView;
class RowView;
class RulerView;
class TimelineZoomControlView;
class VideoEditorVM;

// The timeline under the video player: eight track rows under a time ruler, the zoom
// control in the top-left corner and the playhead line across the rows. It owns the
// horizontal coordinate system (zoom and scroll, never saved), keeps the rows in step with
// the model (each model change rebuilds only the rows it concerns, on a later turn of the
// event loop; the playhead follows at once), turns presses on empty timeline space into
// seeks and zooms and scrolls on wheel and pinch.
class TimelineEditorView final : public QWidget {
    Q_OBJECT
public:
    // The model must outlive the timeline.
    explicit TimelineEditorView(VideoEditorVM& vm, QWidget* parent = nullptr);
    ~TimelineEditorView() override;

    // Called after every layout and viewport change with the content width and scroll.
    std::function<void(double contentWidth, double scrollX)> onViewportChanged;

    VideoEditorVM& vm() const;
    double zoomScale() const { return m_zoomScale; }
    double scrollX() const { return m_scrollX; }
    double contentWidth() const;
    RowView* row(RowKind kind) const { return m_rows[static_cast<std::size_t>(kind)]; }
    TimelineZoomControlView* zoomControlView() const { return m_zoomControl; }
    RulerView* rulerView() const { return m_ruler; }
    PlayheadView* playheadView() const { return m_playhead; }

    void zoomIn();
    void zoomOut();
    void resetZoom();
    // `anchorX` is measured from the start of the track area.
    void setZoom(double zoom, double anchorX);
    void setScrollX(double scrollX);

    // Finishes any span or edge drag exactly as its mouse-up would. The editor calls it
    // before every command that changes the model, so that a drag never commits over a
    // model it no longer matches.
    void endDrag();

    // The editor's commands, for the trim and speed rows' menus.
    void setPanelActions(const std::shared_ptr<const VideoPanelActions>& actions);

    std::unique_ptr<QMenu> rowContextMenu(QPoint viewPoint);
    std::unique_ptr<QMenu> defaultContextMenu();
    // Recognises the text of the frame under the playhead and shows it.
    void _extractFrameForOCR();

    QSize sizeHint() const override { return {1000, 248}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildSubviews();
    void bindViewModel();
    void layoutTimeline();
    void applyViewport();
    void placeRows(bool setFrames);
    void updatePlayhead(double time);
    void scrub(double trackX);
    void rebuild(std::initializer_list<RowKind> kinds);

    QPointer<VideoEditorVM> m_vm;
    TimelineZoomControlView* m_zoomControl = nullptr;
    RulerView* m_ruler = nullptr;
    std::array<RowView*, 8> m_rows{};
    PlayheadView* m_playhead = nullptr;
    double m_zoomScale = 1;
    double m_scrollX = 0;
};

} // namespace vesk
