#include "app/menu/ApplicationMenus.h"

#include "app/menu/AppShortcutMonitor.h"
#include "app/menu/ApplicationCommands.h"
#include "app/menu/MainMenu.h"
#include "app/view/MainWindow.h"
#include "editor/canvas/hosts/CanvasContainerView.h"

#include <QMenuBar>

namespace vesk {

ApplicationMenus::ApplicationMenus(MainWindowVM& model, MainWindow& window, const Cfg& cfg, Beeper& beeper,
                                   std::function<void()> quit, MainMenu::SettingsItems settings) {
    m_commands = std::make_unique<ApplicationCommands>(
        model,
        ApplicationCommands::Windows{[&window] { return window.window(); },
                                     [&window]() -> CanvasView* {
                                         const CanvasContainerView* container = window.canvasContainer();
                                         return container ? container->canvas() : nullptr;
                                     }},
        beeper);
    m_menu = std::make_unique<MainMenu>(*m_commands, cfg, std::move(quit), std::move(settings));
    window.setMenuBarFiller([menu = m_menu.get()](QMenuBar& bar) { menu->attach(bar); });
    m_monitor = std::make_unique<AppShortcutMonitor>(*m_commands);
}

ApplicationMenus::~ApplicationMenus() = default;

} // namespace vesk
