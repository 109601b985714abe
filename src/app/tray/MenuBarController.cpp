/*
 * Builds the tray item and its menu and keeps both in step with the application. State flows one
 * way: the setting, the recording port and the capture coordinator feed the icon model, whose
 * iconChanged signal reaches showIcon(), which sets the picture on the item. Menu choices go the
 * other way, through the slots into the callbacks in m_commands. setup() has to run before
 * anything can be seen, since it creates the item.
 */
#include "app/tray/MenuBarController.h"

#include "app/shell/RecordingCommandPort.h"
#include "app/tray/StatusBarIcons.h"
#include "app/tray/TrayMenu.h"
#include "capture/CaptureMgr.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Localization.h"

#include <QSystemTrayIcon>

namespace vesk {

using shell_model::TrayIconModel;

MenuBarController::MenuBarController(Commands commands, TimerFactory& timers, QObject* parent)
    : QObject(parent), m_commands(std::move(commands)), m_icon(timers) {
    connect(&m_icon, &TrayIconModel::iconChanged, this, &MenuBarController::showIcon);
}

MenuBarController::~MenuBarController() = default;

void MenuBarController::setup(Cfg& cfg, shell_model::RecordingCommandPort& recording, CaptureMgr* captureCoordinator) {
    if (!m_statusItem) {
        m_statusItem = std::make_unique<QSystemTrayIcon>(StatusBarIcons::normal());
        // The tooltip holds a dash outside Latin-1, so it has to be read as UTF-8.
        m_statusItem->setToolTip(QString::fromUtf8(kToolTip));
        // A left click opens the menu too: on most trays a left click is what people try.
        connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The menu is looked up at the time of the click, so a click after a rebuild opens the
            // new menu.
            if (reason == QSystemTrayIcon::Trigger && m_menu)
                m_menu->popup(m_statusItem->geometry().center());
        });
    }
    // The menu is attached before the visibility is applied, so an item shown for the first time
    // already has it.
    buildMenu();
    applyVisibility(cfg.showMenuBarIcon());
    if (!m_subscribed) {
        m_subscribed = true;
        connect(&cfg, &Cfg::showMenuBarIconChanged, this, [this](bool visible) {
            if (visible != m_icon.isVisible())
                applyVisibility(visible);
        });
        // stateChanged tells only of later changes, so the present state is read once here; a
        // recording already running then shows at once.
        m_icon.setRecordingState(recording.state());
        connect(&recording, &shell_model::RecordingCommandPort::stateChanged, this,
                [this](RecordingState state) { m_icon.setRecordingState(state); });
        if (captureCoordinator)
            connect(captureCoordinator, &CaptureMgr::captureActiveSent, this, [this](bool active) { m_icon.setCapturing(active); });
    }
    AppLogger::log(QStringLiteral("[MenuBar] Full menu installed"), LogLevel::info);
}

bool MenuBarController::isItemVisible() const {
    return m_statusItem && m_statusItem->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void MenuBarController::buildMenu() {
    // On a repeated call this destroys the former menu together with its actions and their
    // connections, so the item must be given the new one below. The item does not own its context
    // menu; m_menu does.
    m_menu = std::make_unique<TrayMenu>();
    const auto add = [this](const char* text, const char* key, const char* themeIcon, const char* symbol) {
        return m_menu->addKeyedAction(localized(text), QString::fromLatin1(key), QString::fromLatin1(themeIcon),
                                      QString::fromLatin1(symbol));
    };
    connect(add("Capture Area / Window", "1", "select-rectangular", "rectangle.dashed"), &QAction::triggered, this,
            &MenuBarController::_captureArea);
    connect(add("Capture Full Screen", "2", "view-fullscreen", "display"), &QAction::triggered, this,
            &MenuBarController::_captureFullscreen);
    // Availability is asked only while the menu is built, so a change shows after the next
    // setup(). The keys are fixed: recording stays on "4" even when the scrolling item is left
    // out.
    if (m_commands.scrollAvailable && m_commands.scrollAvailable())
        connect(add("Scrolling Capture", "3", "", "scroll"), &QAction::triggered, this, &MenuBarController::_captureScroll);
    // Always enabled when offered: a request while a take runs is refused by the set-up.
    if (m_commands.startRecord && m_commands.recordingAvailable && m_commands.recordingAvailable())
        connect(add("Record Screen...", "4", "media-record", "play.circle.fill"), &QAction::triggered, this,
                &MenuBarController::_recordScreen);
    m_menu->addSeparator();
    connect(add("Open Vesk", "h", "window-new", "macwindow"), &QAction::triggered, this, &MenuBarController::_openHistory);
    m_menu->addSeparator();
    connect(add("Quit Vesk", "q", "application-exit", "power"), &QAction::triggered, this, &MenuBarController::_quit);
    if (m_statusItem)
        m_statusItem->setContextMenu(m_menu.get());
}

void MenuBarController::applyVisibility(bool visible) {
    if (m_statusItem)
        m_statusItem->setVisible(visible);
    // Turning visible makes the model report its picture again, which brings the item up to date
    // with whatever changed while it was hidden.
    m_icon.setVisible(visible);
}

void MenuBarController::showIcon(TrayIconModel::Icon icon) {
    if (!m_statusItem)
        return;
    switch (icon) {
    case TrayIconModel::Icon::normal: m_statusItem->setIcon(StatusBarIcons::normal()); break;
    case TrayIconModel::Icon::recording: m_statusItem->setIcon(StatusBarIcons::recording()); break;
    case TrayIconModel::Icon::capturing: m_statusItem->setIcon(StatusBarIcons::capturing()); break;
    }
}

// Calling an empty std::function throws, so startCapture, openHistory and quit must be set.
// startRecord may be empty and is checked before its call.
void MenuBarController::_captureArea() { m_commands.startCapture(CaptureMode::area); }
void MenuBarController::_captureFullscreen() { m_commands.startCapture(CaptureMode::fullscreen); }
void MenuBarController::_captureScroll() { m_commands.startCapture(CaptureMode::scroll); }
void MenuBarController::_recordScreen() {
    if (m_commands.startRecord)
        m_commands.startRecord();
}
void MenuBarController::_openHistory() { m_commands.openHistory(); }
void MenuBarController::_quit() { m_commands.quit(); }

} // namespace vesk

#include "moc_MenuBarController.cpp"
