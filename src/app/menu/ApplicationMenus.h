#pragma once

#include "app/menu/MainMenu.h"

#include <functional>
#include <memory>

namespace vesk {

class AppShortcutMonitor;
class ApplicationCommands;
class Beeper;
class Cfg;
class MainMenu;
class MainWindow;
class MainWindowVM;

// What the launch installs once for the main window: the application's commands over the
// main window and its model, the main menu on every window the controller makes, and the
// Ctrl+S, Ctrl+C, Ctrl+V monitors. They stay until the application ends. GUI thread.
class ApplicationMenus {
public:
    // `quit` is the application's quit request; `settings` the settings window's items.
    ApplicationMenus(MainWindowVM& model, MainWindow& window, const Cfg& cfg, Beeper& beeper, std::function<void()> quit,
                     MainMenu::SettingsItems settings = {});
    ~ApplicationMenus();

    ApplicationCommands& commands() const { return *m_commands; }
    MainMenu& menu() const { return *m_menu; }

private:
    std::unique_ptr<ApplicationCommands> m_commands;
    std::unique_ptr<MainMenu> m_menu;
    std::unique_ptr<AppShortcutMonitor> m_monitor;
};

} // namespace vesk
