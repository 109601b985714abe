/*
 * Builds the menu tree once in the constructor and records what each item does in `m_items`,
 * beside its `QAction`. Opening a menu runs `validate`, which greys, hides or renames its items by
 * the state of that moment; a click or a shortcut runs `trigger`, which asks again before acting.
 * Application items call a stored function, while command items look for a responder from a
 * starting widget and fall back to `runUntargeted`. That widget comes from `m_menuOpen`,
 * `m_menuStart` and `m_focusBeforeMenuBar`, because an open menu or an active menu bar takes the
 * focus from the widget the command is meant for.
 */
#include "app/menu/MainMenu.h"

#include "app/menu/ApplicationCommands.h"
#include "app/model/CommandKeys.h"
#include "app/model/MainWindowVM.h"
#include "editor/canvas/ResponderChain.h"
#include "foundation/Cfg.h"
#include "foundation/EditorCommandKind.h"
#include "foundation/Localization.h"
#include "editor/canvas/VideoCommandKeys.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace vesk {
namespace {

using C = EditorCommand;

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }
QKeySequence ctrlShift(Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); }

} // namespace

// The order of the calls below is the order the user sees: `addMenu` appends each top-level menu
// to `m_menus`, and `attach` puts them on a bar in that sequence. `commands` and its model are
// held by reference, here and in the lambdas, so both must outlive the menu.
MainMenu::MainMenu(ApplicationCommands& commands, const Cfg& cfg, std::function<void()> quit, SettingsItems settings,
                   AnalysisItems analysis, QObject* parent)
    : QObject(parent), m_commands(commands), m_cfg(cfg), m_quit(std::move(quit)), m_updater(settings.updater) {
    MainWindowVM& model = m_commands.model();
    // A menu closed with Escape leaves its bar holding the keyboard (Qt's menu-bar keyboard
    // mode) until a second Escape or a click: the widget the bar took it from is where the
    // commands go meanwhile.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Focus that moves between menu bars and popups is ignored, so the remembered widget stays
        // the last ordinary one a bar took the keyboard from.
        if (qobject_cast<QMenuBar*>(now) && old && !qobject_cast<QMenuBar*>(old) && !qobject_cast<QMenu*>(old))
            m_focusBeforeMenuBar = old;
    });

    // The application menu's title is the application's name, never translated. Its
    // settings items work from every window of ours, the settings window included.
    QMenu* app = addMenu(QStringLiteral("Vesk"));
    // Each lambda below copies `open`, since `settings` is gone once the constructor returns.
    if (const auto open = settings.openSettings) {
        addApplicationItem(*app, "About Vesk", QStringLiteral("_menuAbout"), [open] { open(SettingsTab::changelog); }, {}, true);
        app->addSeparator();
        if (m_updater) {
            // The action is kept because `isEnabled` and `validate` treat this item specially and
            // recognise it by its pointer.
            m_checkForUpdates = addApplicationItem(*app, "Check for Updates...", QStringLiteral("_menuCheckForUpdates"),
                                                   [this, open] {
                                                       open(SettingsTab::settings);
                                                       // The updater may have been destroyed since the menu
                                                       // was built; the `QPointer` is then null and only
                                                       // the settings window opens.
                                                       if (m_updater)
                                                           m_updater->checkForUpdatesManually();
                                                   }, {}, true);
        }
        addApplicationItem(*app, "Logs", QStringLiteral("_menuLogs"), [open] { open(SettingsTab::logs); }, {}, true);
        app->addSeparator();
        addApplicationItem(*app, "Settings...", QStringLiteral("_menuSettings"), [open] { open(SettingsTab::settings); },
                           {ctrl(Qt::Key_Comma)}, true);
        app->addSeparator();
    }
    addApplicationItem(*app, "Quit Vesk", QStringLiteral("terminate:"), [this] {
        if (m_quit)
            m_quit();
    }, {ctrl(Qt::Key_Q)}, true);

    QMenu* file = addMenu(localized("File"));
    // Opening goes straight to the model, whatever has the focus; Save and Save As further down
    // ask the responders first.
    addApplicationItem(*file, "Open Video...", QStringLiteral("_menuOpenVideo"), [&model] { model.presentOpenVideoPanel(); },
                       {ctrl(Qt::Key_O)});
    addApplicationItem(*file, "Open Project...", QStringLiteral("_menuOpenProject"),
                       [&model] { model.presentOpenProjectPanel(); }, {ctrlShift(Qt::Key_O)});
    file->addSeparator();
    addCommand(*file, "Save", C::saveDocument, {ctrl(Qt::Key_S)});
    addCommand(*file, "Save As...", C::saveDocumentAs, {ctrlShift(Qt::Key_S)});
    file->addSeparator();
    // Both act on the movie of the recording on screen, also while it loads. Trim Video
    // is shown once the application has a trim dialog to open.
    const auto recordingShown = [&model] { return model.isCurrentMediaVideo(); };
    addApplicationItem(*file, "Export GIF...", QStringLiteral("_menuExportGif"), [&model] { model.exportCurrentVideoAsGIF(); });
    // `back()` is the item just added, so a condition has to be set before the next item is added
    // or it lands on the wrong one.
    m_items.back().enabled = recordingShown;
    QAction* trim =
        addApplicationItem(*file, "Trim Video...", QStringLiteral("_menuTrimVideo"), [&model] { model.trimCurrentVideo(); });
    m_items.back().enabled = recordingShown;
    m_items.back().shown = [&model] { return model.canTrimVideo(); };
    // `shown` is otherwise asked only when the menu opens, so the first state is set by hand.
    trim->setVisible(model.canTrimVideo());

    QMenu* edit = addMenu(localized("Edit"));
    // With no `enabled` condition, Copy and Paste are offered at all times, and `menuCopy` and
    // `menuPaste` decide what happens.
    addApplicationItem(*edit, "Copy", QStringLiteral("copy:"), [this] { m_commands.menuCopy(); }, {ctrl(Qt::Key_C)}, true);
    addApplicationItem(*edit, "Paste", QStringLiteral("paste:"), [this] { m_commands.menuPaste(); }, {ctrl(Qt::Key_V)}, true);
    addCommand(*edit, "Undo", C::undo, {ctrl(Qt::Key_Z)});
    addCommand(*edit, "Redo", C::redo, {ctrlShift(Qt::Key_Z)});
    edit->addSeparator();
    addCommand(*edit, "Trim Borders", C::trimBorders, {ctrl(Qt::Key_T)});
    addCommand(*edit, "Duplicate", C::duplicateSelection, {ctrl(Qt::Key_D)});
    // Text recognition and the two scans of the image, also from the keyboard.
    const std::pair<const char*, const AnalysisItem*> analysisItems[] = {
        {"Recognize Text", &analysis.recognizeText},
        {"Smart Redact", &analysis.smartRedact},
        {"Auto Simplify", &analysis.autoSimplify},
    };
    // The keys and selectors are matched to `analysisItems` by position, and only that array
    // bounds the loop: a new entry needs its key and selector at the same index.
    const QKeySequence analysisKeys[] = {CommandKeys::recognizeText(), CommandKeys::smartRedact(), CommandKeys::autoSimplify()};
    const QString analysisSelectors[] = {QStringLiteral("_menuRecognizeText"), QStringLiteral("_menuSmartRedact"),
                                         QStringLiteral("_menuAutoSimplify")};
    for (std::size_t i = 0; i < std::size(analysisItems); ++i) {
        const auto& [title, item] = analysisItems[i];
        // An item without a `run` gets no action at all, so its key stays unbound too.
        if (!item->run)
            continue;
        addApplicationItem(*edit, title, analysisSelectors[i], item->run, {analysisKeys[i]});
        m_items.back().enabled = item->enabled;
    }

    m_chapterMenu = addMenu(localized("Chapter"), edit);
    addCommand(*m_chapterMenu, "Rename Chapter...", C::renameChapter);
    m_splitChapterItem = addCommand(*m_chapterMenu, "Split Chapter", C::splitChapter);
    // Has to follow the creation of the item, because it writes through `m_splitChapterItem`.
    refreshSplitChapterKey();
    // The letter can be changed in the settings at any time; the item shows the current
    // one whenever it opens, and its shortcut follows at once.
    connect(m_chapterMenu, &QMenu::aboutToShow, this, &MainMenu::refreshSplitChapterKey);
    connect(&cfg, &Cfg::commandShortcutOverridesChanged, this, &MainMenu::refreshSplitChapterKey);
    addCommand(*m_chapterMenu, "Delete Marker", C::deleteChapterMarker);

    // The video editor's edits at the playhead and its commands on the frame and the
    // edited movie.
    m_videoMenu = addMenu(localized("Video"), edit);
    addCommand(*m_videoMenu, "Add Trim Region", C::addTrimRegion, {videoCommandKeys(C::addTrimRegion)});
    addCommand(*m_videoMenu, "Add Speed Region", C::addSpeedRegion, {videoCommandKeys(C::addSpeedRegion)});
    addCommand(*m_videoMenu, "Clear All Edits", C::clearAllEdits, {videoCommandKeys(C::clearAllEdits)});
    m_videoMenu->addSeparator();
    addCommand(*m_videoMenu, "Extract Frame for OCR", C::extractFrameForOCR, {videoCommandKeys(C::extractFrameForOCR)});
    addCommand(*m_videoMenu, "Export Video...", C::exportVideo, {videoCommandKeys(C::exportVideo)});
    addCommand(*m_videoMenu, "Show in Folder", C::showInFolder, {videoCommandKeys(C::showInFolder)});

    QMenu* arrange = addMenu(localized("Arrange"), edit);
    addCommand(*arrange, "Bring Forward", C::bringLayerForward, {ctrl(Qt::Key_BracketRight)});
    addCommand(*arrange, "Bring to Front", C::bringLayerToFront, {ctrlShift(Qt::Key_BracketRight)});
    addCommand(*arrange, "Send Backward", C::sendLayerBackward, {ctrl(Qt::Key_BracketLeft)});
    addCommand(*arrange, "Send to Back", C::sendLayerToBack, {ctrlShift(Qt::Key_BracketLeft)});
    arrange->addSeparator();
    addCommand(*arrange, "Align Left", C::alignSelectionLeft);
    addCommand(*arrange, "Align Horizontal Center", C::alignSelectionHCenter);
    addCommand(*arrange, "Align Right", C::alignSelectionRight);
    addCommand(*arrange, "Align Top", C::alignSelectionTop);
    addCommand(*arrange, "Align Vertical Center", C::alignSelectionVCenter);
    addCommand(*arrange, "Align Bottom", C::alignSelectionBottom);
    arrange->addSeparator();
    addCommand(*arrange, "Distribute Horizontally", C::distributeSelectionHorizontal);
    addCommand(*arrange, "Distribute Vertically", C::distributeSelectionVertical);

    edit->addSeparator();
    addCommand(*edit, "Lock Layer", C::lockSelection, {ctrlShift(Qt::Key_L)});
    addCommand(*edit, "Unlock All Layers", C::unlockAllLayers);
    edit->addSeparator();
    addCommand(*edit, "Select All", C::selectAllLayersMenu, {ctrl(Qt::Key_A)});
    addCommand(*edit, "Select Similar", C::selectSimilarMenu, {ctrlShift(Qt::Key_A)});
    addCommand(*edit, "Deselect", C::deselectAllMenu);
    addCommand(*edit, "Invert Selection", C::invertLayerSelection, {ctrlShift(Qt::Key_I)});
    edit->addSeparator();
    // No key is bound, so this menu does not claim the Delete key from the focused widget.
    addCommand(*edit, "Delete", C::deleteSelection);

    // Ctrl+= and, as its alternate, Ctrl+Shift++ (the same key with Shift on most
    // layouts) both zoom in.
    QMenu* view = addMenu(localized("View"));
    // Qt shows the first sequence of the list beside the item; the second only works as a key.
    addCommand(*view, "Zoom In", C::zoomIn, {ctrl(Qt::Key_Equal), ctrlShift(Qt::Key_Plus)});
    addCommand(*view, "Zoom Out", C::zoomOut, {ctrl(Qt::Key_Minus)});
    view->addSeparator();
    addCommand(*view, "Zoom to Fit", C::zoomToFit, {ctrl(Qt::Key_0)});
    addCommand(*view, "Actual Size", C::actualSize, {CommandKeys::actualSize()});
}

// Replaces the item's whole shortcut list, so the former letter is released at once. A stored "K"
// becomes "Ctrl+k", which Qt reads as Ctrl+K without Shift; a missing or empty letter leaves the
// list empty and the item without a key.
void MainMenu::refreshSplitChapterKey() {
    QList<QKeySequence> keys;
    if (const std::optional<QString> letter = m_cfg.commandShortcut(EditorCommandKind::splitChapter); letter && !letter->isEmpty())
        keys.push_back(QKeySequence(QStringLiteral("Ctrl+") + letter->toLower()));
    m_splitChapterItem->setShortcuts(keys);
}

MainMenu::~MainMenu() {
    // Only the top-level menus are deleted by hand: they have no parent, and a menu bar does not
    // take ownership of a menu added to it. Submenus and actions are children of their menu and go
    // with it.
    for (QMenu* menu : m_menus)
        delete menu;
}

// With a `parent` the result is a submenu owned by it, otherwise a top-level menu owned through
// `m_menus`. Only top-level menus track the focus, as a submenu opens from one that has already
// recorded it. That connection is made before the one to `validate`, and Qt calls slots in
// connection order, so `menuStart` is up to date when the items are validated.
QMenu* MainMenu::addMenu(const QString& title, QMenu* parent) {
    QMenu* menu = parent ? parent->addMenu(title) : new QMenu(title);
    if (!parent) {
        m_menus.push_back(menu);
        // The focused widget is taken before the popup takes the keyboard; it is let go
        // once the item chosen (which runs right after the menu closes) has run.
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // A menu that shows while the flag is still set keeps the widget already recorded
            // instead of reading the focus again.
            if (!m_menuOpen)
                m_menuStart = focusOutsideMenus();
            m_menuOpen = true;
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // The zero timer fires only when control is back in the event loop. Clearing the start
            // directly would lose it before `trigger` reads it for the chosen item.
            QTimer::singleShot(0, this, [this] {
                m_menuOpen = false;
                m_menuStart = nullptr;
            });
        });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validate(*menu, menuStart()); });
    // Closed, every item takes its shortcut again; whether it runs is asked then.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        // Qt ignores the shortcut of a disabled action, so an item greyed at the last opening
        // would stay deaf to its key even after its target became ready.
        for (QAction* action : menu->actions())
            if (!action->menu())
                action->setEnabled(true);
    });
    return menu;
}

QAction* MainMenu::addCommand(QMenu& menu, const char* title, EditorCommand command, std::vector<QKeySequence> keys) {
    QAction* action = menu.addAction(localized(title));
    action->setData(EditorCommands::toRaw(command));
    action->setShortcuts(QList<QKeySequence>(keys.begin(), keys.end()));
    m_items.push_back({action, command, {}, {}, {}});
    // The index is captured, not a reference, because `m_items` reallocates while the constructor
    // adds to it. Items are only ever appended, so an index keeps naming the same item.
    connect(action, &QAction::triggered, this, [this, index = m_items.size() - 1] { trigger(m_items[index]); });
    return action;
}

QAction* MainMenu::addApplicationItem(QMenu& menu, const char* title, const QString& selector, std::function<void()> run,
                                      std::vector<QKeySequence> keys, bool everyWindow) {
    QAction* action = menu.addAction(localized(title));
    action->setData(selector);
    action->setShortcuts(QList<QKeySequence>(keys.begin(), keys.end()));
    // By default a shortcut works only in the window that carries the action; this context makes
    // it work while any window of the application is active.
    if (everyWindow)
        action->setShortcutContext(Qt::ApplicationShortcut);
    // The last two fields, `enabled` and `shown`, start empty, which means always; the constructor
    // fills them in where an item has a condition.
    m_items.push_back({action, std::nullopt, std::move(run), {}, {}});
    connect(action, &QAction::triggered, this, [this, index = m_items.size() - 1] { trigger(m_items[index]); });
    return action;
}

void MainMenu::attach(QMenuBar& bar) const {
    // Every bar gets the same `QMenu` objects, so a change to an item shows on all of them.
    for (QMenu* menu : m_menus)
        bar.addMenu(menu);
}

QAction* MainMenu::action(const QString& selector) const {
    // Compares the text of each action's data: the selector of an application item, the raw value
    // of a command. The first match wins.
    for (const Item& item : m_items)
        if (item.action->data().toString() == selector)
            return item.action;
    return nullptr;
}

// While a menu is open the recorded widget counts even if it is null, as when nothing had the
// focus or the widget has since been destroyed.
QWidget* MainMenu::menuStart() const { return m_menuOpen ? m_menuStart.data() : focusOutsideMenus(); }

QWidget* MainMenu::focusOutsideMenus() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (!qobject_cast<QMenuBar*>(focus) && !qobject_cast<QMenu*>(focus)))
        return focus;
    // The remembered widget serves only while it exists, is visible and sits in the window that
    // has the focus now; a widget of another window would receive a command not meant for it.
    if (m_focusBeforeMenuBar && m_focusBeforeMenuBar->window() == focus->window() && m_focusBeforeMenuBar->isVisible())
        return m_focusBeforeMenuBar;
    // Without a usable widget the search starts at the window itself.
    return focus->window();
}

bool MainMenu::isEnabled(const Item& item, QWidget* start) const {
    // A second check cannot start while one runs, manual or in the background.
    if (item.action == m_checkForUpdates)
        return !(m_updater && m_updater->isChecking());
    // An application item without a condition is enabled.
    if (!item.command)
        return !item.enabled || item.enabled();
    // A responder that takes the command has the final say, even when it refuses; the save
    // commands below are enabled by default only when none is found.
    if (CommandResponder* responder = ResponderChain::target(*item.command, start))
        return responder->validate(*item.command);
    // The application answers the save commands no widget takes.
    return *item.command == C::saveDocument || *item.command == C::saveDocumentAs;
}

// Gives null for separators and for the entries that open submenus, which have no `Item`. The
// pointer leads into `m_items` and holds because nothing is added after construction.
const MainMenu::Item* MainMenu::itemOf(const QAction* action) const {
    for (const Item& item : m_items)
        if (item.action == action)
            return &item;
    return nullptr;
}

void MainMenu::validate(QMenu& menu, QWidget* start) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu() && (action->menu() == m_chapterMenu || action->menu() == m_videoMenu)) {
            // The chapter and video items belong to the video editor: while no widget
            // takes them, their submenu is off as a whole.
            bool any = false;
            // One enabled item is enough to open the submenu. If only Delete Marker is accepted,
            // Chapter is enabled, and its own opening then greys the other two.
            for (const QAction* videoAction : action->menu()->actions())
                if (const Item* item = itemOf(videoAction))
                    any = any || isEnabled(*item, start);
            action->setEnabled(any);
        } else if (const Item* item = itemOf(action)) {
            // Visibility is touched only for items with a `shown` condition; the others stay
            // visible.
            if (item->shown)
                action->setVisible(item->shown());
            action->setEnabled(isEnabled(*item, start));
            // The title follows the state just set: a running check disables the item, so it reads
            // "Checking..." until a later opening finds the check finished.
            if (action == m_checkForUpdates)
                action->setText(localized(action->isEnabled() ? "Check for Updates..." : "Checking..."));
        }
    }
}

void MainMenu::trigger(const Item& item) {
    // This item has no `enabled` condition, so the test further down would let it through; a
    // request made while a check runs is dropped here.
    if (!isEnabled(item, nullptr) && item.action == m_checkForUpdates)
        return;
    if (!item.command) {
        // A shortcut runs only what its menu would offer now.
        if (!item.enabled || item.enabled())
            item.run();
        return;
    }
    // For an item chosen from a menu this is the widget focused before the menu opened, and for a
    // shortcut the one focused now.
    QWidget* start = menuStart();
    if (CommandResponder* responder = ResponderChain::target(*item.command, start)) {
        // A shortcut runs only what its menu would offer now.
        if (responder->validate(*item.command))
            responder->perform(*item.command);
        // A refusal ends here too: a save that its widget declines is not passed on to the
        // application.
        return;
    }
    runUntargeted(*item.command);
}

// Reached only when no responder takes the command. True means the command is one the application
// answers, not that something was saved.
bool MainMenu::runUntargeted(EditorCommand command) {
    MainWindowVM& model = m_commands.model();
    switch (command) {
    case C::saveDocument: model.save(); return true;
    case C::saveDocumentAs:
        // While a recording loads or nothing is open, Save As does nothing; plain Save goes to the
        // model in every mode.
        if (model.mode() == MainWindowMode::image || model.mode() == MainWindowMode::video)
            model.saveAs();
        return true;
    default: return false;
    }
}

} // namespace vesk

#include "moc_MainMenu.cpp"
