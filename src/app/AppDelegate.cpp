#include "app/AppDelegate.h"

#include "app/CaptureRecordingEngine.h"
#include "app/EngineRecordingPort.h"
#include "recording/controls/RecordingControlsAdapter.h"
#include "app/ImageExportCopyWatermark.h"
#include "app/AppUpdateServices.h"
#include "app/SettingsDebugLogPort.h"
#include "app/menu/ApplicationMenus.h"
#include "app/menu/MainMenu.h"
#include "app/model/MainWindowHost.h"
#include "app/model/MainWindowVM.h"
#include "app/LaunchServices.h"
#include "app/shell/FirstLaunchSettings.h"
#include "app/shell/QuitPolicy.h"
#include "app/shell/URLCommandHandler.h"
#include "app/view/MainWindow.h"
#include "app/view/ToolPropertiesHostContainer.h"
#include "app/tray/MenuBarController.h"
#include "capture/CaptureMgr.h"
#include "capture/ClipboardSvc.h"
#include "capture/scroll/ScrollCaptureSvc.h"
#include "editor/canvas/MainWindowPort.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "foundation/NotificationHub.h"
#include "foundation/SteadyClock.h"
#include "inspector/view/ToolPropertiesView.h"
#include "inspector/view/VideoPanelActionBindings.h"
#include "library/HistoryStore.h"
#include "library/ImageStore.h"
#include "library/LibraryCaptureSink.h"
#include "library/ThumbnailCache.h"
#include "platform/DesktopColorScheme.h"
#include "ui/SystemBeeper.h"
#include "update/UpdateMgr.h"
#include "platform/TerminationSignals.h"
#include "platform/dbus/DesktopNotifier.h"
#include "platform/dbus/LogindShutdownWatcher.h"
#include "platform/dbus/UserNoticeDelivery.h"
#include "platform/instance/SingleInstance.h"
#include "platform/portal/PortalGlobalHotkeys.h"
#include "platform/x11/X11GlobalHotkeys.h"
#include "recording/ScreenRecordingSvc.h"
#include "settings/view/AboutWindowController.h"
#include "support/debuglog/DebugLogSvc.h"
#include "support/debuglog/DebugReportAPI.h"
#include "support/tickets/TicketPushSvc.h"
#include "support/views/FeedbackInlineV.h"
#include "update/VersionMgr.h"
#include "video/view/VideoViewPageFactory.h"
#include "ui/FileDialogFolderPicker.h"
#include "ui/FusionAppearance.h"
#include "ui/ScreenFit.h"
#include "foundation/SandboxFolderAccess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

namespace vesk {

using shell_model::QuitPolicy;

namespace {
// How long the end waits for thumbnails being written; a picture left unwritten is made
// again when the strip next shows its entry.
constexpr int kThumbnailWaitMs = 5000;
} // namespace
using shell_model::URLCommandHandler;

AppDelegate::AppDelegate(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

AppDelegate::~AppDelegate() {
    if (m_feedbackTab)
        TicketPushSvc::shared().setFeedbackTabOpener(nullptr);
    ClipboardSvc::setCopyWatermark(nullptr);
    SandboxFolderAccess::shared().setFolderPicker(nullptr);
    AboutWindowController::shared().setRecordingPort(nullptr);
    // The coordinator outlives this delegate; it must not keep the engine port it owns.
    if (m_captureEngine)
        CaptureMgr::shared().setRecordingEngine(nullptr);
    if (m_recordingControls)
        CaptureMgr::shared().setRecordingControls(nullptr);
    qApp->removeEventFilter(this);
}

void AppDelegate::applicationDidFinishLaunching(const std::optional<QString>& commandLineURL) {
    // 1. The start line.
    AppLogger::log(QStringLiteral("[AppDelegate] Vesk started (%1)").arg(VersionMgr::shared().label()), LogLevel::info);

    // 2. Desktop notifications: the notices of files that could not be written or were kept
    // aside, also those raised before now.
    m_notifier = std::make_unique<DesktopNotifier>();
    m_noticeDelivery = std::make_unique<UserNoticeDelivery>(*m_notifier);
    // Replies to feedback, told as notifications from now on.
    if (TicketNotifications* tickets = m_options.launch.tickets)
        tickets->attach(*m_notifier);

    // 3. The appearance, once.
    if (!m_options.colorScheme)
        m_colorScheme = std::make_unique<DesktopColorScheme>();
    m_appearance = std::make_unique<FusionAppearance>(m_options.colorScheme ? *m_options.colorScheme : *m_colorScheme);
    Cfg::shared().setAppearanceApplier(m_appearance.get());
    m_appearance->applyAppearance(Cfg::shared().appearanceMode());
    // Every framed window of ours opens inside its screen's room, at every scale.
    ScreenFit::install(*qApp);

    // 4. URL commands: from later starts through the hand-over, from the command line,
    // from the global hot keys.
    m_recording = std::make_unique<EngineRecordingPort>(ScreenRecordingSvc::shared());
    // The recording set-up and the take drive the engine through this port, and the
    // panel, the indicator and the link consent through the recording controls; with both
    // registered, "Record Screen..." is offered.
    m_captureEngine = std::make_unique<CaptureRecordingEngine>(ScreenRecordingSvc::shared());
    CaptureMgr::shared().setRecordingEngine(m_captureEngine.get());
    m_recordingControls = std::make_unique<RecordingControlsAdapter>();
    CaptureMgr::shared().setRecordingControls(m_recordingControls.get());
    m_urlCommands = std::make_unique<URLCommandHandler>(
        SystemClock::shared(), [](const CaptureRequest& request) { CaptureMgr::shared().start(request); }, *m_recording);
    if (SingleInstance* instance = m_options.instance) {
        connect(instance, &SingleInstance::urlReceived, this, [this](const QString& url, std::chrono::nanoseconds sentAt) {
            m_urlCommands->handle(url, std::chrono::duration<double>(sentAt).count());
        });
        connect(instance, &SingleInstance::oversizedUrlRefused, this, [this](qint64) { m_urlCommands->rejectUnread(); });
        connect(instance, &SingleInstance::reopenRequested, this, &AppDelegate::applicationShouldHandleReopen);
    }

    // 5. The power-off announcement and the requests to end.
    m_quitPolicy = std::make_unique<QuitPolicy>(SystemClock::shared(), [this] { return m_menuBar && m_menuBar->isItemVisible(); });
    m_logind = std::make_unique<LogindShutdownWatcher>(m_options.systemBus);
    connect(m_logind.get(), &LogindShutdownWatcher::prepareForShutdown, this, [this](bool start) {
        if (start)
            m_quitPolicy->handleWillPowerOff();
    });
    m_termination = std::make_unique<TerminationSignals>();
    connect(m_termination.get(), &TerminationSignals::received, this,
            [this](int, const QString& name) { requestQuit(name); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { requestQuit(QStringLiteral("end of session")); },
            Qt::DirectConnection);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    // Ctrl+Q and Ctrl+, in any of our windows.
    qApp->installEventFilter(this);

    // 6. The shared services.
    startServices();

    // 7. The first launch's settings window, unless a URL command came first.
    shell_model::FirstLaunchSettings::schedule(Cfg::shared().defaults(), SystemClock::shared(), *m_urlCommands, this,
                                               [this] { openSettings(SettingsTab::settings); });

    // Without a tray item to reach it from, the main window is the way in.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !Cfg::shared().showMenuBarIcon())
        showMainWindow();

    if (commandLineURL)
        m_urlCommands->handle(*commandLineURL);

    // 8. Updates, after everything else: the manager decides from where this copy runs
    // whether it may update itself, and only then creates the module and its first check.
    m_updateBusy = std::make_unique<AppBusyProbeImpl>();
    m_updateQuit = std::make_unique<ShellQuitControl>([this] { m_quitPolicy->setForceQuit(); });
    UpdateMgr::configureShared(m_updateBusy.get(), m_updateQuit.get(), &appBeeper());
    UpdateMgr::shared().start();
}

void AppDelegate::startServices() {
    Cfg& cfg = Cfg::shared();
    const LaunchPorts& launch = m_options.launch;
    // The debug log of this run first: an unclean previous run becomes the pending report
    // before anything else can go wrong, and every later line is on disk.
    if (launch.debugLog)
        launch.debugLog->start();
    // The settings window's services, once: the debug-log service where this build has a
    // report endpoint and the log runs (without one the logs page hides sending), the update
    // manager when there is one, and the feedback panel.
    if (launch.debugLog && DebugLogSvc::shared().isSendingAvailable())
        m_settingsDebugLog = std::make_unique<SettingsDebugLogPort>(DebugLogSvc::shared(), DebugReportAPI::shared());
    // The keys are taken before the tray item shows: once a user sees Vesk there, a capture
    // key must already reach it. Presses wait in the event loop until the launch is done.
    // The settings window records new keys into the same live set.
    startGlobalHotkeys();
    SettingsServices settingsServices;
    settingsServices.debugLog = m_settingsDebugLog.get();
    settingsServices.globalHotkeys = m_hotkeys.get();
    settingsServices.updater = launch.updater;
    // The feedback tab, where this launch has the ticket service: a new panel every time
    // the tab is chosen, and a tapped reply notification opens the window on that tab.
    if (launch.tickets) {
        settingsServices.feedback = [](QWidget* parent) -> QWidget* { return new FeedbackInlineV(parent); };
        m_feedbackTab = std::make_unique<SettingsFeedbackTab>([this] { openSettings(SettingsTab::feedback); });
        TicketPushSvc::shared().setFeedbackTabOpener(m_feedbackTab.get());
    }
    AboutWindowController::shared().setServices(std::move(settingsServices));
    AboutWindowController::shared().setRecordingPort(m_recording.get());
    // The save folder is chosen with the desktop's folder dialog; a folder that cannot
    // take files is refused with an alert.
    m_folderPicker = std::make_unique<FileDialogFolderPicker>();
    SandboxFolderAccess::shared().setFolderPicker(m_folderPicker.get());
    SandboxFolderAccess::shared().setRefusalAlert(&showFolderRefusedAlert);
    // Scrolling another program's page needs an X display (wheel input through XTEST);
    // under a Wayland session's XWayland the service itself refuses and tells the user why.
    // Without any X display the coordinator ends such a request as not available.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        CaptureMgr::shared().setScrollCapture(&ScrollCaptureSvc::shared());

    MenuBarController::Commands commands;
    commands.startCapture = [](CaptureMode mode) {
        CaptureRequest request;
        request.mode = mode;
        request.source = CaptureRequest::Source::menuBar;
        CaptureMgr::shared().start(request);
    };
    commands.startRecord = [] { CaptureMgr::shared().startRecord(CaptureRequest::Source::menuBar); };
    commands.recordingAvailable = [] { return CaptureMgr::shared().recordingAvailable(); };
    commands.scrollAvailable = [] { return CaptureMgr::shared().scrollCaptureAvailable(); };
    commands.openHistory = [this] { showMainWindow(); };
    commands.openSettings = [this](SettingsTab tab) { openSettings(tab); };
    if (QPointer<UpdatePort> updater = launch.updater) {
        commands.checkForUpdates = [this, updater] {
            openSettings(SettingsTab::settings);
            if (updater)
                updater->checkForUpdatesManually();
        };
        commands.isCheckingForUpdates = [updater] { return updater && updater->isChecking(); };
    }
    commands.quit = [this] {
        m_quitPolicy->setQuitFromMenuBar();
        requestQuit();
    };
    m_menuBar = std::make_unique<MenuBarController>(std::move(commands), SystemClock::shared());
    m_menuBar->setup(cfg, *m_recording, &CaptureMgr::shared());

    ImageStore::shared().ensureSaveDirectory();

    CaptureMgr& capture = CaptureMgr::shared();
    HistoryStore& history = HistoryStore::shared();
    MainWindowVM& mainWindow = MainWindowVM::shared();
    // The library's pictures: the store hands each new capture's to it, the model each
    // saved edit's.
    mainWindow.setThumbnails(&ThumbnailCache::shared());
    m_library = std::make_unique<LibraryCaptureSink>(ImageStore::shared(), history);
    capture.setHost(&mainWindow);
    capture.setLibrary(m_library.get());
    // A take the last run was killed in the middle of comes into the library now.
    capture.recoverUnlistedRecordings();
    // Trim Video is offered once its dialog is there.
    mainWindow.setTrimDialogPresenter([](const QString& movie, double duration) { CaptureMgr::shared().showTrimDialog(movie, duration); });
    setMainWindowPort(&mainWindow);
    // The inspector pane of every main window: made before the first window asks for one.
    ToolPropertiesHostContainer::installInspectorFactory(
        [](const EditorMode& mode) -> QWidget* { return new ToolPropertiesView(mode); });
    // The canvas container's video editor and movie player pages, likewise.
    installVideoPageFactory(std::make_shared<VideoViewPageFactory>(
        editorPageActions([&mainWindow]() -> const EditorMode& { return mainWindow.editorMode(); })));
    // Made now, shown on demand: it installs itself as the model's window.
    m_mainWindow = std::make_unique<MainWindow>(mainWindow);
    // The main menu on every window the controller makes, and the Ctrl+S/C/V monitors.
    m_menus = std::make_unique<ApplicationMenus>(
        mainWindow, *m_mainWindow, Cfg::shared(), appBeeper(), [this] { requestQuit(); },
        MainMenu::SettingsItems{[this](SettingsTab tab) { openSettings(tab); }, launch.updater});
    m_watermark = std::make_unique<ImageExportCopyWatermark>();
    ClipboardSvc::setCopyWatermark(m_watermark.get());

    connect(&NotificationHub::shared(), &NotificationHub::notified, this, [&history](const QString& name, const QVariant&) {
        if (name == QLatin1String(Notifications::kSaveDirectoryChanged))
            history.reloadForSaveFolderChange();
    });

    // The update manager last: its first check must not hold up anything above.
    if (launch.update)
        launch.update->startOnce();
}

void AppDelegate::startGlobalHotkeys() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto x11 = x11::X11GlobalHotkeys::create();
        if (!x11) {
            AppLogger::log(QStringLiteral("[AppDelegate] Global hot keys unavailable: ") + x11.error().description, LogLevel::warning);
            return;
        }
        m_hotkeys = std::move(*x11);
    } else {
        m_hotkeys = std::make_unique<PortalGlobalHotkeys>(QDBusConnection::sessionBus());
    }
    // The binding ids are the capture URLs: a press is a URL command like any other.
    connect(m_hotkeys.get(), &GlobalHotkeys::activated, this, [this](const QString& url) { m_urlCommands->handle(url); });
    connect(m_hotkeys.get(), &GlobalHotkeys::stateChanged, this, [this](const QString&, GlobalHotkeys::State state) {
        if (state == GlobalHotkeys::State::unavailable) {
            AppLogger::log(QStringLiteral("[AppDelegate] Global hot keys unavailable (%1); bind commands such as "
                                          "xdg-open \"vesk://capture?mode=area\" in the desktop's keyboard settings")
                               .arg(m_hotkeys->unavailableReason()),
                           LogLevel::warning);
        }
    });
    m_hotkeys->setBindings(GlobalHotkeyBindings::load(Cfg::shared().defaults()));
}

void AppDelegate::applicationShouldHandleReopen() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !widget->inherits("QSystemTrayIconSys") && !widget->inherits("QMenu"))
            return;
    }
    showMainWindow();
}

void AppDelegate::openSettings(SettingsTab tab) { AboutWindowController::shared().show(tab); }

void AppDelegate::showMainWindow() {
    if (m_mainWindow)
        m_mainWindow->show();
}

void AppDelegate::requestQuit(const std::optional<QString>& systemReason) {
    if (m_terminating)
        return;
    if (m_quitPolicy->shouldTerminate(systemReason) == QuitPolicy::Decision::hide) {
        hideAllWindows();
        return;
    }
    m_terminating = true;
    QCoreApplication::quit();
}

void AppDelegate::hideAllWindows() {
    // Every window of ours, but not the tray's own: the icon stays where it is.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->inherits("QSystemTrayIconSys"))
            widget->hide();
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->inherits("QWidgetWindow"))
            window->hide();
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (key->key() == Qt::Key_Q && ctrl) {
            requestQuit();
            return true;
        }
        // The menu's Ctrl+, reaches here only when its item could not take it: the menus
        // hang on the main window, and while that is hidden no shortcut of theirs runs.
        if (key->key() == Qt::Key_Comma && ctrl) {
            openSettings(SettingsTab::settings);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::applicationWillTerminate() {
    // The debounced autosaves first: whatever ends the process, the last edits are kept.
    MainWindowVM::shared().flushPendingAutosaves();
    // Thumbnail pictures are encoded through Qt's image plugins on the cache's own pool;
    // they must be done before the application object (and its plugins) goes. The queued
    // ones get a moment; whatever is still under way after it is waited for, since leaving
    // it running would crash the exit, and nothing new starts.
    ThumbnailCache::shared().waitForRebuilds(kThumbnailWaitMs);
    ThumbnailCache::shared().stopRebuilds();
    AppLogger::log(QStringLiteral("[AppDelegate] Vesk exiting"), LogLevel::info);
    // Reached on every orderly way out (the user's quit, the session's end, a signal, the
    // power-off), after the quit policy let it through; a run that ends without it is
    // reported at the next start.
    if (DebugLogLifecycle* debugLog = m_options.launch.debugLog)
        debugLog->recordCleanShutdown();
}

} // namespace vesk

#include "moc_AppDelegate.cpp"
