#pragma once

#include "app/model/MainWindowHost.h"
#include "app/view/MainToolbarView.h"
#include "app/view/MainWindowServices.h"
#include "app/view/ToolPropertiesHostContainer.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "library/view/ThumbnailStripView.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenuBar;
class QTimer;

namespace vesk {

class HistoryNavigationMonitor;
class MainWindowVM;
class MessageBoxMainWindowAlerts;
class SheetMainWindowPanels;
class VideoEditorVM;
struct HistoryNavigation;

// The controller of the application's main window. It builds the window on the first
// show and again after every close: the toolbar across the top, the canvas container in
// the middle with the inspector pane on its right, the thumbnail strip of the library
// along the bottom, and keeps them in step with the main window model's mode. It owns the keyboard navigation through the library, the focus
// hand-over to the canvas after a capture and the notice of a failed recording.
//
// The window keeps the window manager's decorations, is titled "Vesk", is at least
// 1024 x 640, and is first shown at 1280 x 820 centred on the screen that holds the
// pointer; its frame is kept under "vesk.MainWindow" in the user defaults. It always opens
// inside its screen's room, frame included: smaller (its minimum too) where the screen
// has less room, as at a scale of 1.5 on a 1080-pixel screen. Closing it
// destroys the window and its panes; the model and its editor stay, and the next show
// builds a new window around them.
//
// The application makes one and installs it as the model's window (the constructor does
// that, and installs the model as the canvas's main window port when none is). GUI thread.
class MainWindow final : public QObject, public MainWindowHost {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{1280, 820};
    static constexpr QSize kMinimumSize{1024, 640};
    static constexpr const char* kFrameKey = "vesk.MainWindow";
    // When the focus hand-over after a capture tries again, from the first try.
    static constexpr int kRefocusDelaysMs[] = {0, 150, 450, 750};

    MainWindow(MainWindowVM& model, MainWindowServices services, QObject* parent = nullptr);
    // Over the application's settings, defaults and capture coordinator.
    explicit MainWindow(MainWindowVM& model, QObject* parent = nullptr);
    ~MainWindow() override;

    // ----- The window, as the model reaches it ----------------------------------------
    bool exists() const override { return m_window != nullptr; }
    bool isVisible() const override;
    QRect frame() const override;
    void hide() override;
    void showBehind(const std::optional<QRect>& frame) override;
    void show(const std::optional<QRect>& frame = std::nullopt) override;
    void showAndFocusCanvas() override;

    // Remembers `message` for the library entry on screen and shows it in the canvas
    // container's warning banner; it comes back whenever that entry (or, for a notice
    // raised with none, no entry) is on screen again and no image is shown.
    void showRecordingNotice(const QString& message) override;

    // Fills the menu bar of the window shown now and of every window made later with the
    // application's main menu.
    void setMenuBarFiller(std::function<void(QMenuBar&)> fill);

    // The window and its panes; null before the first show and after a close.
    QWidget* window() const { return m_window; }
    CanvasContainerView* canvasContainer() const { return m_canvasContainer; }
    MainToolbarView* toolbarView() const { return m_toolbarView; }
    ToolPropertiesHostContainer* sidebarContainer() const { return m_sidebarContainer; }
    ThumbnailStripView* thumbnailStrip() const { return m_thumbnailStrip; }

private:
    void makeWindow();
    void addMenuBar();
    void placeNewWindow();
    void applyMode();
    void followCurrentEntry();
    void focusCanvas();
    void bringToFront();
    void navigate(const HistoryNavigation& navigation);
    void windowClosed();
    void windowResized();
    void scheduleFrameSave();
    void saveFrame();
    void notified(const QString& name, const QVariant& object);
    void showVideoPlayer(const QVariant& object);
    void showVideoEditor(const std::shared_ptr<VideoEditorVM>& editor);
    void setShowWithoutActivating(bool without);

    MainWindowVM& m_model;
    MainWindowServices m_services;
    std::function<void(QMenuBar&)> m_fillMenuBar;
    std::unique_ptr<SheetMainWindowPanels> m_sheets;
    std::unique_ptr<MessageBoxMainWindowAlerts> m_messageBoxes;

    QPointer<QWidget> m_window;
    QPointer<CanvasContainerView> m_canvasContainer;
    QPointer<MainToolbarView> m_toolbarView;
    QPointer<ToolPropertiesHostContainer> m_sidebarContainer;
    QPointer<ThumbnailStripView> m_thumbnailStrip;
    // The video editor page whose model is kept until the page is destroyed.
    QPointer<QWidget> m_keptVideoPage;
    std::unique_ptr<HistoryNavigationMonitor> m_historyNavigationMonitor;
    std::vector<QMetaObject::Connection> m_subs;
    QTimer* m_frameSave = nullptr;

    struct RecordingNotice {
        std::optional<QString> entryId;
        QString message;
    };
    std::optional<RecordingNotice> m_recordingNotice;
};

} // namespace vesk
