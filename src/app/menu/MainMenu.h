#pragma once

#include "editor/canvas/EditorCommand.h"
#include "settings/SettingsPorts.h"
#include "settings/SettingsTab.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vesk {

class ApplicationCommands;
class Cfg;

// The application's main menu: "Vesk", "File", "Edit" and "View". The menus are built
// once and put on the menu bar of every main window made (Qt hands the bar to the
// desktop's global menu where there is one). Items of the application itself (Quit, Open,
// Copy, Paste) run the application's commands; the editing items go through the
// responder chain from the focused widget to the canvas, its container or the video
// editor, and the application's Save and Save As answer those no widget takes. An item
// is enabled as its target answers when its menu opens, and its shortcut runs only when
// the target accepts it at that moment. Quit, Copy and Paste work from every window of
// ours. GUI thread.
class MainMenu final : public QObject {
    Q_OBJECT
public:
    // The settings window's items of the "Vesk" menu. Without `openSettings` they are left
    // out; without `updater`, "Check for Updates..." is.
    struct SettingsItems {
        std::function<void(SettingsTab)> openSettings;
        QPointer<UpdatePort> updater;
    };
    // The image analysis items of the Edit menu, "Recognize Text", "Smart Redact" and
    // "Auto Simplify": each is offered while its `enabled` says it can start, and is left
    // out without a `run`.
    struct AnalysisItem {
        std::function<bool()> enabled;
        std::function<void()> run;
    };
    struct AnalysisItems {
        AnalysisItem recognizeText;
        AnalysisItem smartRedact;
        AnalysisItem autoSimplify;
    };

    // `quit` is the application's quit request (Ctrl+Q hides while the tray item shows).
    // The "Split Chapter" key follows `cfg`, which must outlive the menu.
    MainMenu(ApplicationCommands& commands, const Cfg& cfg, std::function<void()> quit, SettingsItems settings = {},
             AnalysisItems analysis = {}, QObject* parent = nullptr);

    ~MainMenu() override;

    // Adds the menus to `bar`.
    void attach(QMenuBar& bar) const;

    const std::vector<QMenu*>& menus() const { return m_menus; }
    // The item whose action is `selector` ("saveDocument:", "_menuOpenVideo",
    // "terminate:"); null for none.
    QAction* action(const QString& selector) const;

    // Sets every item of `menu` enabled as its target answers now, starting from `start`
    // (the focus widget when null).
    void validate(QMenu& menu, QWidget* start = nullptr);

private:
    struct Item {
        QAction* action = nullptr;
        std::optional<EditorCommand> command; // none: the application's own item
        std::function<void()> run;            // the application's handling
        // When the application's item is offered (enabled; shown); none: always.
        std::function<bool()> enabled;
        std::function<bool()> shown;
    };

    QMenu* addMenu(const QString& title, QMenu* parent = nullptr);
    QAction* addCommand(QMenu& menu, const char* title, EditorCommand command, std::vector<QKeySequence> keys = {});
    QAction* addApplicationItem(QMenu& menu, const char* title, const QString& selector, std::function<void()> run,
                                std::vector<QKeySequence> keys = {}, bool everyWindow = false);
    const Item* itemOf(const QAction* action) const;
    void trigger(const Item& item);
    bool isEnabled(const Item& item, QWidget* start) const;
    // What the application does with a command that no widget takes; false when it
    // does nothing with it.
    bool runUntargeted(EditorCommand command);
    // Where a command starts: the focused widget when a menu opened, else the focused
    // widget now, or the one a menu bar took the keyboard from.
    QWidget* menuStart() const;
    QWidget* focusOutsideMenus() const;
    // Gives "Split Chapter" the current letter of the settings; none when it is cleared.
    void refreshSplitChapterKey();

    ApplicationCommands& m_commands;
    const Cfg& m_cfg;
    std::function<void()> m_quit;
    std::vector<QMenu*> m_menus; // the top-level menus, in order; owned
    std::vector<Item> m_items;
    QMenu* m_chapterMenu = nullptr;
    QMenu* m_videoMenu = nullptr;
    QAction* m_splitChapterItem = nullptr;
    QAction* m_checkForUpdates = nullptr;
    QPointer<UpdatePort> m_updater;
    // The focused widget when a menu opened: the popup holds the focus meanwhile.
    QPointer<QWidget> m_menuStart;
    QPointer<QWidget> m_focusBeforeMenuBar;
    bool m_menuOpen = false;
};

} // namespace vesk
