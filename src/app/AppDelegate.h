#pragma once

#include "app/shell/LaunchPorts.h"
#include "settings/SettingsTab.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vesk {

class AppBusyProbe;
class QuitControl;

class ApplicationMenus;
class CopyWatermark;
class DesktopColorScheme;
class DesktopNotifier;
class FusionAppearance;
class GlobalHotkeys;
class LibraryCaptureSink;
class RecordingControls;
class LogindShutdownWatcher;
class MainWindow;
class MenuBarController;
class RecordingEngine;
class SettingsDebugLogPort;
class FeedbackTabOpener;
class FileDialogFolderPicker;
class SingleInstance;
class TerminationSignals;
class UserNoticeDelivery;
namespace shell_model {
class QuitPolicy;
class RecordingCommandPort;
class URLCommandHandler;
} // namespace shell_model

// The application's delegate: runs the launch in its order (start line, notifications,
// appearance, URL commands, the power-off and termination watchers, the shared services
// with the tray item, the capture coordinator and the library, the global hot keys),
// shows the main window when another start asks for it, decides every quit request
// through the quit policy, and on the way out writes the pending autosaves before
// anything else. One instance for the process, made by main() after the single-instance
// claim. GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The running instance's hand-over, when this process is the instance.
        SingleInstance* instance = nullptr;
        // Where logind is (the system bus; tests point DBUS_SYSTEM_BUS_ADDRESS elsewhere).
        QDBusConnection systemBus = QDBusConnection::systemBus();
        // The services started at launch and stopped at the end; each may be absent.
        LaunchPorts launch;
        // The desktop's colour scheme, asked for before the launch began (startRead); the
        // delegate makes and asks its own when absent.
        DesktopColorScheme* colorScheme = nullptr;
    };

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence, then the command line's URL (if any) as a URL command.
    void applicationDidFinishLaunching(const std::optional<QString>& commandLineURL);
    // Another start without a URL: shows the main window unless one of ours is visible.
    void applicationShouldHandleReopen();
    // A request to end: the user's own (Ctrl+Q, "Quit Vesk") without a reason; the
    // session's or a signal's with one. Ends the process or hides every window.
    void requestQuit(const std::optional<QString>& systemReason = std::nullopt);

    shell_model::QuitPolicy& quitPolicy() const { return *m_quitPolicy; }
    shell_model::URLCommandHandler& urlCommands() const { return *m_urlCommands; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startServices();
    void startGlobalHotkeys();
    void showMainWindow();
    void openSettings(SettingsTab tab);
    void hideAllWindows();
    void applicationWillTerminate();

    Options m_options;
    std::unique_ptr<shell_model::RecordingCommandPort> m_recording;
    std::unique_ptr<RecordingEngine> m_captureEngine;
    std::unique_ptr<RecordingControls> m_recordingControls;
    std::unique_ptr<shell_model::URLCommandHandler> m_urlCommands;
    std::unique_ptr<shell_model::QuitPolicy> m_quitPolicy;
    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<UserNoticeDelivery> m_noticeDelivery;
    std::unique_ptr<DesktopColorScheme> m_colorScheme;
    std::unique_ptr<FusionAppearance> m_appearance;
    std::unique_ptr<LogindShutdownWatcher> m_logind;
    std::unique_ptr<TerminationSignals> m_termination;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    std::unique_ptr<LibraryCaptureSink> m_library;
    std::unique_ptr<CopyWatermark> m_watermark;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<SettingsDebugLogPort> m_settingsDebugLog;
    std::unique_ptr<FeedbackTabOpener> m_feedbackTab;
    std::unique_ptr<AppBusyProbe> m_updateBusy;
    std::unique_ptr<QuitControl> m_updateQuit;
    std::unique_ptr<FileDialogFolderPicker> m_folderPicker;
    // Made after the window and gone before it: it hangs its menus on the window.
    std::unique_ptr<ApplicationMenus> m_menus;
    bool m_terminating = false;
};

} // namespace vesk
