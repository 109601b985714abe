/*
 * Builds the commands, the main menu and the shortcut monitor for one main window and connects
 * them to it. Menu and monitor share the same commands object, so a menu item and its key follow
 * the same code. The callbacks look up the toolbar, inspector and canvas each time they run, and
 * they hold the window by reference, so it must outlive them.
 */
#include "app/menu/ApplicationMenus.h"

#include "app/menu/AppShortcutMonitor.h"
#include "app/menu/ApplicationCommands.h"
#include "app/menu/MainMenu.h"
#include "app/view/MainWindow.h"
#include "app/view/MainToolbarView.h"
#include "app/view/ToolPropertiesHostContainer.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "inspector/view/ToolOptionsBody.h"

#include <QMenuBar>

namespace vesk {

ApplicationMenus::ApplicationMenus(MainWindowVM& model, MainWindow& window, const Cfg& cfg, Beeper& beeper,
                                   std::function<void()> quit, MainMenu::SettingsItems settings) {
    // Made first, because the menu and the monitor below both take a reference to it.
    m_commands = std::make_unique<ApplicationCommands>(
        model,
        ApplicationCommands::Windows{[&window] { return window.window(); },
                                     [&window]() -> CanvasView* {
                                         // Without a container the canvas is null, and
                                         // performPaste then refuses pictures.
                                         const CanvasContainerView* container = window.canvasContainer();
                                         return container ? container->canvas() : nullptr;
                                     }},
        beeper);
    // Text recognition is the toolbar's; the scans are the inspector's of the image shown.
    const auto toolbar = [&window] { return window.toolbarView(); };
    const auto inspector = [&window]() -> ToolOptionsBody* {
        const ToolPropertiesHostContainer* pane = window.sidebarContainer();
        QWidget* host = pane ? pane->host() : nullptr;
        // Searches all levels below the host, and gives null while no such body is there.
        return host ? host->findChild<ToolOptionsBody*>() : nullptr;
    };
    MainMenu::AnalysisItems analysis;
    // Each item pairs a test with an action. The action looks its target up again, as it may have
    // gone since the test.
    analysis.recognizeText = {[toolbar] { return toolbar() && toolbar()->canRecognizeText(); },
                              [toolbar] {
                                  if (MainToolbarView* bar = toolbar())
                                      bar->_ocrClicked();
                              }};
    analysis.smartRedact = {[inspector] { return inspector() && inspector()->canStartSmartRedact(); },
                            [inspector] {
                                if (ToolOptionsBody* body = inspector())
                                    body->startSmartRedact();
                            }};
    analysis.autoSimplify = {[inspector] { return inspector() && inspector()->canStartAutoSimplify(); },
                             [inspector] {
                                 if (ToolOptionsBody* body = inspector())
                                     body->startAutoSimplify();
                             }};
    m_menu = std::make_unique<MainMenu>(*m_commands, cfg, std::move(quit), std::move(settings), std::move(analysis));
    // The window gets a plain pointer to the menu, which stays owned here.
    window.setMenuBarFiller([menu = m_menu.get()](QMenuBar& bar) { menu->attach(bar); });
    m_monitor = std::make_unique<AppShortcutMonitor>(*m_commands);
}

ApplicationMenus::~ApplicationMenus() = default;

} // namespace vesk
