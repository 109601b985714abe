#pragma once

#include "app/shell/TrayIconModel.h"
#include "capture/CaptureMode.h"

#include <QObject>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace vesk {

class CaptureMgr;
class Cfg;
class TimerFactory;
class TrayMenu;
namespace shell_model {
class RecordingCommandPort;
}

// The tray item: an icon that tells idle, capturing, recording (blinking) and paused apart,
// and a menu of the capture commands, the main window and Quit, each chosen by a plain key
// while the menu is open. It follows the icon setting, the recording engine's state and
// the capture coordinator's activity. Where no tray runs yet, Qt shows the icon once one
// appears. GUI thread only.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kToolTip = "Vesk — Screenshot";

    // What the items do; the application delegate wires them.
    struct Commands {
        std::function<void(CaptureMode)> startCapture;
        // "Record Screen...": the recording set-up. The item is offered only while
        // `recordingAvailable` says recordings can be set up (controls and engine wired).
        std::function<void()> startRecord;
        std::function<bool()> recordingAvailable;
        // "Scrolling Capture" is offered only while a scroll capture service is registered.
        std::function<bool()> scrollAvailable;
        std::function<void()> openHistory;
        std::function<void()> quit; // marks the quit as the tray's, then asks to end
    };

    MenuBarController(Commands commands, TimerFactory& timers, QObject* parent = nullptr);
    ~MenuBarController() override;

    // Installs the tray item, its menu and the three subscriptions. `captureActive` is the
    // capture coordinator, whose activity the icon shows (none in tests that have no coordinator). Repeating it rebuilds the menu and
    // applies the visibility, without subscribing twice.
    void setup(Cfg& cfg, shell_model::RecordingCommandPort& recording, CaptureMgr* captureCoordinator);

    // Whether the user can reach the item now: it is shown and a tray holds it.
    bool isItemVisible() const;
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    TrayMenu* menu() const { return m_menu.get(); }
    const shell_model::TrayIconModel& iconModel() const { return m_icon; }

    // The items' actions.
    void _captureArea();
    void _captureFullscreen();
    void _captureScroll();
    void _recordScreen();
    void _openHistory();
    void _quit();

private:
    void buildMenu();
    void applyVisibility(bool visible);
    void showIcon(shell_model::TrayIconModel::Icon icon);

    Commands m_commands;
    shell_model::TrayIconModel m_icon;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<TrayMenu> m_menu;
    bool m_subscribed = false;
};

} // namespace vesk
