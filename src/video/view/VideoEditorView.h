#pragma once

#include "editor/canvas/CommandResponder.h"
#include "foundation/ToolKind.h"
#include "video/effects/model/VideoPanelActions.h"
#include "video/model/VideoPreviewRenderer.h"
#include "video/view/PreviewLayout.h"
#include "video/view/VideoEditorToolbar.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace vesk {

class ChapterPreviewOverlayView;
class TimelineEditorView;
class VeskPlayerView;
class VideoEditorVM;
class VideoPlaybackBarView;
class VideoPreviewContainerView;
class VideoToolOverlayView;
class WebcamPreviewView;
struct ChapterSegment;

// The video editor: the movie preview on its background canvas with the annotation and
// chapter overlays and the webcam picture over it, the playback bar and the editor's
// toolbar under it and the timeline at the bottom. It owns no editing state: everything it
// shows and changes lives in its VideoEditorVM. It fits the preview into the space above
// the playback bar when the model or the window changes (at most once per event-loop
// turn), and routes the editor's keys, the presses on the movie, the toolbar and the menu
// commands to the model and to the editor's commands (the side panel's, handed in by
// whoever shows the editor). Always dark.
class VideoEditorView final : public QWidget, public CommandResponder {
    Q_OBJECT
public:
    static constexpr int kPlaybackBarHeight = 44;
    static constexpr int kToolbarHeight = 36;
    static constexpr int kTimelineHeight = 248;

    // The model must outlive the view.
    explicit VideoEditorView(VideoEditorVM& vm, QWidget* parent = nullptr);
    ~VideoEditorView() override;

    VideoEditorVM& vm() const { return m_vm; }
    VideoPreviewContainerView* previewHostView() const { return m_previewHostView; }
    VideoPreviewContainerView* previewCanvasView() const { return m_previewCanvasView; }
    VeskPlayerView* playerView() const { return m_playerView; }
    VideoPlaybackBarView* playbackBar() const { return m_playbackBar; }
    VideoEditorToolbar* toolbar() const { return m_toolbar; }
    TimelineEditorView* timelineView() const { return m_timelineView; }
    VideoToolOverlayView* toolOverlayView() const { return m_toolOverlayView; }
    ChapterPreviewOverlayView* chapterOverlayView() const { return m_chapterOverlayView; }
    // Only when the recording has a webcam movie.
    WebcamPreviewView* webcamOverlay() const { return m_webcamOverlay; }

    // The editor's commands on the playhead, the frame and the edited movie, which its
    // toolbar, its menu commands and the timeline's trim and speed menus run. Without
    // them those controls are off.
    void setPanelActions(VideoPanelActions actions);
    const VideoPanelActions* panelActions() const { return m_actions.get(); }

    // Queues one preview layout pass; any number of calls in one turn give one pass.
    void schedulePreviewLayout();
    // Lays the preview out now (nothing while the host is 1 pixel or less either way).
    void updatePreviewLayout();
    // The layout passes run so far (tests and measurements).
    int previewLayoutPasses() const { return m_previewLayoutPasses; }
    // The canvas's colour: the background colour when the background shows, or an aspect
    // ratio or a gradient is set; black otherwise. The preview marks a gradient only by
    // this colour.
    QColor previewCanvasColor() const;
    // The canvas's look after the last layout pass.
    const std::optional<PreviewLayout>& previewLayoutResult() const { return m_layout; }
    // Shows, hides and places the webcam picture as the model says.
    void updateWebcamOverlay();
    void timelineViewportChanged(double contentWidth, double scrollX);

    // The selected chapter, when the selection is a chapter that exists.
    std::optional<ChapterSegment> selectedChapter() const;
    bool canSplitChapterAtPlayhead() const;
    void selectTool(ToolKind tool);
    void togglePlaybackFromKeyboard();

    // The key monitor's work for a key press on its way to `receiver`; true when the
    // editor took it. `consume` false only asks whether it would.
    bool handleMonitoredKey(QObject* receiver, const QKeyEvent& event, bool consume);
    // The mouse monitor's work for a left-button event; true when it went to the tool
    // overlay (and must not be delivered).
    bool handleMonitoredMouse(QObject* receiver, QMouseEvent& event);

    // CommandResponder: undo, redo, copy, delete the selection, rename, split and delete
    // chapter markers, Save As, and the commands of the editor's toolbar.
    bool handles(EditorCommand command) const override;
    bool validate(EditorCommand command) const override;
    void perform(EditorCommand command) override;

    // The editor's right-click menu: "Save As...".
    std::unique_ptr<QMenu> contextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class EventMonitor;

    void buildSubviews();
    void setUpWebcamPreview();
    void setUpPreviewSubscriptions();
    void paintCanvas(QPainter& painter);
    // Finishes drags on the movie and the timeline before a command changes the model,
    // so that the drag's undo step lands first and matches what it changed.
    void endDrags();
    // The editor's command behind a menu command or a toolbar button; null without one.
    const std::function<void()>* panelAction(std::function<void()> VideoPanelActions::*member) const;
    const std::function<void()>* panelAction(EditorCommand command) const;
    const std::function<void()>* toolbarAction(VideoEditorToolbar::Button button) const;
    void runPanelAction(const std::function<void()>* action);
    void copyCurrentMedia();
    void deleteCurrentEntry();
    bool isPlaybackSpace(QObject* receiver, const QKeyEvent& event) const;
    bool inSameActiveWindow(QObject* receiver) const;
    double clampedPlayhead() const;
    std::optional<ToolKind> toolForKey(const QKeyEvent& event) const;
    bool isSplitChapterKey(const QKeyEvent& event) const;

    VideoEditorVM& m_vm;
    VideoPreviewContainerView* m_previewHostView = nullptr;
    VideoPreviewContainerView* m_previewCanvasView = nullptr;
    VeskPlayerView* m_playerView = nullptr;
    VideoPlaybackBarView* m_playbackBar = nullptr;
    VideoEditorToolbar* m_toolbar = nullptr;
    // Shared with the timeline's rows, whose menus run them too.
    std::shared_ptr<const VideoPanelActions> m_actions;
    TimelineEditorView* m_timelineView = nullptr;
    VideoToolOverlayView* m_toolOverlayView = nullptr;
    ChapterPreviewOverlayView* m_chapterOverlayView = nullptr;
    WebcamPreviewView* m_webcamOverlay = nullptr;
    // Held as its QObject base: the monitor is defined in the input source file, and the
    // constructor, compiled apart from it, must be able to destroy the member.
    std::unique_ptr<QObject> m_monitor;
    std::optional<PreviewLayout> m_layout;
    // The canvas last drawn and what it was drawn from: the overlays above it repaint it
    // on every change of theirs (dragging an annotation over a paused movie), and the
    // same frame and look need no second drawing.
    QImage m_canvasPicture;
    qint64 m_canvasFrameKey = 0;
    QSize m_canvasFrameSize;
    std::optional<VideoPreviewRenderer::CanvasLook> m_canvasLook;
    bool m_previewLayoutScheduled = false;
    bool m_isUpdatingPreviewLayout = false;
    int m_previewLayoutPasses = 0;
};

} // namespace vesk
