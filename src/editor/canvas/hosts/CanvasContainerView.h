#pragma once

#include "editor/canvas/CommandResponder.h"
#include "foundation/SteadyClock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace vesk {

class CanvasScrollArea;
class CanvasView;
class CaptureWarningBanner;
class EditorVM;
class FileManagerReveal;
class MainWindowPort;
class SaveTargetBadgeView;
class TextMiniBarView;
class VideoEditorVM;

namespace media {
class IPlayer;
}

// The editing area of the main window. It shows one content at a time in stacked pages:
// the image editor's canvas in its zooming, centring scroll area; on a black centring
// page, the 800 x 600 empty state or the "Loading video…" placeholder; or, filling the
// whole pages' area at magnification 1, the video editor or a plain movie player with
// its playback bar and toolbar. Every switch replaces what was shown (the old widget goes
// with deleteLater, so a switch may come from the old canvas's own event handling), stops
// what a video page played and removes the text mini bar. The video pages are made by the
// VideoPageFactory that the application installs (VideoPageFactory.h).
//
// Around the pages it keeps overlays that do not depend on what is shown: the text mini
// bar during an inline text edit, the orange capture-warning banner (the pages start 80
// pixels lower while it shows), the badge with the save target of the media shown (the
// pages end 11 pixels higher while it shows) and the copy notices ("vesk.didCopyImage",
// "vesk.copyUnavailable"). The main window reaches it through the port installed with
// setMainWindowPort(), read when the container is made.
//
// It answers the zoom commands through the responder chain, as an ancestor of the
// canvas; they do nothing while a video page is shown.
class CanvasContainerView : public QWidget, public CommandResponder {
    Q_OBJECT
public:
    static constexpr int kBannerTopInset = 80;
    static constexpr int kBadgeBottomInset = 11;
    static constexpr double kFitShare = 0.95;
    static constexpr double kZoomStep = 1.2;

    static constexpr int kPlayerBarHeight = 44;
    static constexpr int kVideoToolbarHeight = 40;
    static constexpr int kVideoToolbarSpacing = 20;

    enum class Content { none, canvas, empty, loadingVideo, videoEditor, player };

    // `timers` runs the copy notices' times.
    explicit CanvasContainerView(QWidget* parent = nullptr, TimerFactory& timers = SystemClock::shared());
    ~CanvasContainerView() override;

    // ----- What is shown ----------------------------------------------------------------
    // A new canvas for `vm`, fitted and focused, or the empty state for null. `vm` must
    // outlive the canvas shown for it: the next switch detaches that canvas from its
    // model, after which the main window may destroy the model at once.
    void rebuildCanvas(EditorVM* vm);
    // The "Loading video…" placeholder.
    void showLoadingVideo();
    // The keys the empty state names as the start of an area capture (none: it names the
    // toolbar and the tray menu); the empty state shown follows at once.
    void setCaptureKeys(const std::optional<QString>& keys);
    // Nothing on the pages: the canvas, placeholder or video page shown goes, the
    // overlays stay.
    void showNoContent();
    // The video editor over `vm`, which must outlive the page. The page already shown for
    // this very model stays (with its scroll and playback) and is only refitted; another
    // model's page stops playing and goes. Without a video page factory nothing is shown.
    void showVideoEditor(VideoEditorVM& vm);
    // Plays the movie at `path` in a plain player with the playback bar and the toolbar
    // ("Trim", "Copy", "Export GIF", "Show in Folder"). Only an absolute path of an
    // existing regular file is opened (a pipe or a device would block the open); anything
    // else is refused with a log line and changes nothing: false.
    bool showVideoPlayer(const QString& path);
    // Sizes the video page shown to the pages' area; nothing without one or without area.
    void fitDocumentViewToClip();
    // Stops and removes the plain player and the video editor page, if shown.
    void tearDownVideoViews();

    Content content() const { return m_content; }
    CanvasView* canvas() const { return m_canvas; }
    // The scroll area of the canvas shown; null without one.
    CanvasScrollArea* scrollArea() const { return m_area; }
    // The empty or loading view shown; null otherwise.
    QWidget* placeholder() const;
    // The pages' area (the viewport's frame), in container coordinates.
    QRect pagesGeometry() const;

    // The video editor page and its model, while shown.
    QWidget* videoEditorView() const { return m_videoEditorView; }
    VideoEditorVM* videoEditorModel() const { return m_videoEditorView ? m_videoEditorModel : nullptr; }
    // The plain player's parts, while shown; the movie it plays.
    media::IPlayer* moviePlayer() const;
    QWidget* playerView() const { return m_playerView; }
    QWidget* videoPlaybackBar() const { return m_videoPlaybackBar; }
    QWidget* videoToolbar() const { return m_videoToolbar; }
    const std::optional<QString>& currentVideoURL() const { return m_currentVideoURL; }
    // The full-viewport page shown (the editor, or the player's stack); null otherwise.
    QWidget* videoPage() const;
    // Gives the keyboard to the video editor shown; false without one or when refused.
    bool focusVideoEditor();
    // What "Show in Folder" uses; without one, a FileManagerReveal on the session bus.
    void setFileManagerReveal(FileManagerReveal* reveal) { m_reveal = reveal; }

    // The player toolbar's buttons.
    void _videoToolbarTrimClicked();
    void _videoToolbarCopyClicked();
    void _videoToolbarGifClicked();
    void _videoToolbarFinderClicked();

    // ----- Zoom -------------------------------------------------------------------------
    // The canvas's magnification; without a canvas, the last one, which the next canvas
    // starts from when it cannot be fitted.
    double magnification() const;
    // Fits the canvas into 95 % of the viewport, never above 100 %; false when there is
    // no canvas or the viewport or the canvas has no area.
    bool fitCanvasToViewport();
    // Steps of 1.2 about the centre of what is visible, 100 %, and fit. Without a canvas
    // nothing happens.
    void zoomIn();
    void zoomOut();
    void zoomToActualSize();
    void zoom(double factor);

    bool handles(EditorCommand command) const override;
    bool validate(EditorCommand command) const override;
    void perform(EditorCommand command) override;

    // ----- Overlays ---------------------------------------------------------------------
    // Shows the banner for a message that is not empty, removes it otherwise.
    void setCaptureWarning(const std::optional<QString>& message);
    CaptureWarningBanner* captureWarningBanner() const { return m_banner; }

    // The text mini bar for an edit in `vm` (replacing one already shown); the canvas's
    // onBeginTextEditing calls it.
    void showTextMiniBar(EditorVM& vm);
    void removeTextMiniBar();
    TextMiniBarView* textMiniBar() const { return m_miniBar; }

    SaveTargetBadgeView* saveTargetBadge() const { return m_badge; }
    // Reads the port and the save folder again and shows or hides the badge.
    void refreshSaveTargetBadge();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUpOverlays();
    void retireCanvas();
    void showPlaceholder(QWidget* view, Content content);
    void fitPlaceholder();
    void installCanvasCallbacks(EditorVM& vm);
    void installFullViewportDocument(QWidget* page, Content content);
    QWidget* makeVideoToolbar();
    FileManagerReveal& reveal();
    void focusCanvas(CanvasView* canvas);
    void retryCanvasFocus(bool fitted);
    void relayout();
    void setSaveTargetBadgeVisible(bool visible);
    void scheduleSaveTargetRefresh();
    void subscribeSaveTarget();
    void notified(const QString& name);

    TimerFactory& m_timers;
    QPointer<MainWindowPort> m_port;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_centring = nullptr;
    CanvasScrollArea* m_area = nullptr;
    CanvasView* m_canvas = nullptr;
    Content m_content = Content::none;
    std::optional<QString> m_captureKeys;
    double m_magnification = 1;

    QPointer<QWidget> m_videoEditorView;
    VideoEditorVM* m_videoEditorModel = nullptr;
    // The player's stack (view, bar, toolbar); the player is its child and goes with it.
    QPointer<QWidget> m_playerPage;
    QPointer<media::IPlayer> m_player;
    QPointer<QWidget> m_playerView;
    QPointer<QWidget> m_videoPlaybackBar;
    QPointer<QWidget> m_videoToolbar;
    std::optional<QString> m_currentVideoURL;
    FileManagerReveal* m_reveal = nullptr;
    std::unique_ptr<FileManagerReveal> m_ownReveal;

    TextMiniBarView* m_miniBar = nullptr;
    CaptureWarningBanner* m_banner = nullptr;
    SaveTargetBadgeView* m_badge = nullptr;
    int m_topInset = 0;
    int m_bottomInset = 0;
    bool m_badgeRefreshQueued = false;
};

} // namespace vesk
