// The main menu and the Ctrl+S, Ctrl+C, Ctrl+V monitors on a real display: keys typed
// through XTEST, the clipboard as other X clients see it, the menu as it opens.
#include "../model/MainWindowFixture.h"

#include "app/menu/AppShortcutMonitor.h"
#include "app/menu/ApplicationCommands.h"
#include "app/menu/MainMenu.h"
#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/VideoCommandKeys.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "foundation/Cfg.h"
#include "foundation/NotificationHub.h"
#include "settings/view/AboutWindowController.h"
#include "support/LogLines.h"
#include "support/ScopedKeyboardLayout.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/settings/TestUpdatePort.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QVBoxLayout>

#include <X11/keysym.h>

#include <functional>
#include <map>

namespace vesk {
namespace {

using test::waitUntil;

// Reads the clipboard through a separate xclip process, so the bytes come over the X selection and
// not from Qt's own copy. The result is empty when xclip does not start or exits with an error, so
// a caller that compares with real data fails in both cases.
QByteArray clipboardOfAnotherClient(const char* type) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                          QStringLiteral("-t"), QString::fromLatin1(type)});
    if (!xclip.waitForStarted())
        return {};
    // This process may own the clipboard itself and then has to answer xclip's request from its
    // event loop. A blocking waitForFinished() would leave that request unanswered.
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

// Notes when the application receives the release of a key that is no modifier: a key
// typed through XTEST has reached it, and its press was handled before.
class KeyReleaseWatcher final : public QObject {
public:
    // Is only ever set to true here; press() clears it before it types the next key.
    bool released = false;

protected:
    // Installed on the application, it sees the events of every object, so one release may pass
    // here several times; a flag that stays set makes that harmless. It returns false in each
    // case, so no event is held back.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int k = key->key();
            // A held key sends releases while it repeats, and these do not count. Nor do
            // modifiers: for Ctrl+S the release of S sets the flag, that of Ctrl does not.
            if (!key->isAutoRepeat() && k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt &&
                k != Qt::Key_Meta && k != Qt::Key_Super_L && k != Qt::Key_Super_R)
                released = true;
        }
        return false;
    }
};

// The main window as the menu and the monitors meet it: a window with the menu bar, the
// canvas container showing the image on screen, and a line edit.
class MainMenuKeys : public test::MainWindowFixture {
public:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The settings object is shared by the whole process, so letters set by an earlier test
        // would otherwise still be in force.
        Cfg::shared().setCommandShortcutOverrides({});
    }
    // Takes things down against the order of open(): the monitor and the menu refer to the
    // commands, so they go first, and the commands refer to the model and look up the window. The
    // port is cleared before the base fixture ends, since it points to the model. A test that
    // never called open() passes through as well, as resetting or deleting null does nothing.
    void TearDown() override {
        qApp->removeEventFilter(&m_keys);
        monitor.reset();
        menu.reset();
        commands.reset();
        delete window.data();
        // Started with -quiet, xclip stays in the foreground and serves the selection until
        // another client takes it, so it has to be ended here.
        if (m_clipboardOwner.state() != QProcess::NotRunning) {
            m_clipboardOwner.kill();
            m_clipboardOwner.waitForFinished();
        }
        setMainWindowPort(nullptr);
        MainWindowFixture::TearDown();
    }

    // The model with `entries`, then the window with the menu and the monitors.
    void open(std::vector<HistoryEntry> entries) {
        // Has to come first: the port, the canvas and the commands below all use the model and the
        // image it sets up.
        start(std::move(entries));
        setMainWindowPort(vm.get());
        window = new QWidget;
        window->setWindowTitle(QStringLiteral("Vesk"));
        auto* layout = new QVBoxLayout(window);
        bar = new QMenuBar(window);
        layout->setMenuBar(bar);
        field = new QLineEdit(window);
        layout->addWidget(field);
        container = new CanvasContainerView(window);
        layout->addWidget(container, 1);
        container->rebuildCanvas(image());
        window->setGeometry(100, 100, 800, 600);

        // Both lookups run when a command asks and read guarded pointers, so they give null once
        // the window or the container is gone.
        commands = std::make_unique<ApplicationCommands>(
            *vm, ApplicationCommands::Windows{[this] { return window.data(); }, [this] { return container ? container->canvas() : nullptr; }},
            beeper);
        // The quit callback only counts, so the test process survives Ctrl+Q. The settings items
        // are handed over here, and setting them after open() does not reach this constructor.
        menu = std::make_unique<MainMenu>(*commands, Cfg::shared(), [this] { ++quits; }, settingsItems);
        menu->attach(*bar);
        monitor = std::make_unique<AppShortcutMonitor>(*commands);
        // After the monitor, so that it sees the keys first, also those the monitor takes.
        qApp->installEventFilter(&m_keys);

        // The order matters: a widget becomes the application's focus widget only in an active
        // window, so the window is shown and activated before the canvas takes the focus.
        window->show();
        activate(window);
        focusCanvas();
    }
    // Gives the window manager three seconds to activate the window by itself, then clicks its
    // title bar. As in the other helpers, a failed ASSERT leaves only the helper, and the test
    // that called it goes on.
    void activate(QWidget* w) {
        if (waitUntil([&] { return w->isActiveWindow(); }, std::chrono::seconds(3)))
            return;
        const QRect frame = w->frameGeometry();
        // Aims at the middle of the frame, 4 pixels below its top: with the top at y = 80 the
        // click lands at y = 84, in the decoration and not on a widget of the window.
        test::XTestInput().click(QPointF(frame.center().x(), frame.top() + 4));
        ASSERT_TRUE(waitUntil([&] { return w->isActiveWindow(); }));
    }
    // Does nothing when the container has no canvas.
    void focusCanvas() {
        if (CanvasView* canvas = container->canvas()) {
            canvas->setFocus();
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == canvas; }));
        }
    }
    // Types `keysym` with `modifiers` and lets the application handle it.
    void press(std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
        // Has to be cleared before typing; a flag left from the previous key would end the wait in
        // settleKeys() at once.
        m_keys.released = false;
        test::XTestInput().key(keysym, modifiers);
        settleKeys();
    }
    // The server has the keys when XTestInput returns; the application has handled the
    // last one typed once it has received its release, and what that set off through the
    // event loop once a call posted after it has run.
    void settleKeys() {
        // When settleKeys() is called again without a new press, the flag is still set and this
        // wait passes at once. The second call then only drains the posted events, which gives a
        // late second run of a command the time to show.
        ASSERT_TRUE(waitUntil([&] { return m_keys.released; })) << "the typed key never reached the application";
        ASSERT_TRUE(test::drainPostedEvents());
    }
    // Another client owns the clipboard with `data` of `type`.
    void clipboardOwnedElsewhere(const QByteArray& data, const char* type) {
        // With -quiet xclip stays in the foreground as the owner of the selection; without it, it
        // would move to the background, out of reach of this QProcess and of TearDown().
        m_clipboardOwner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                         QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                         QString::fromLatin1(type), QStringLiteral("-i")});
        ASSERT_TRUE(m_clipboardOwner.waitForStarted());
        m_clipboardOwner.write(data);
        // xclip reads its input to the end before it offers the data, so the channel has to be
        // closed.
        m_clipboardOwner.closeWriteChannel();
        // Text can be compared whole. For other types it is enough that the clipboard lists the
        // format. Without this wait a paste typed next could still meet the previous contents.
        const bool text = QByteArray(type) == "UTF8_STRING";
        ASSERT_TRUE(waitUntil([&] {
            if (text)
                return QApplication::clipboard()->text() == QString::fromUtf8(data);
            const QMimeData* mime = QApplication::clipboard()->mimeData();
            return mime && mime->formats().contains(QString::fromLatin1(type));
        }));
    }
    // The lines of the log that begin with `prefix`, leaving out those of the monitors'
    // installation.
    int lines(const QString& prefix) const {
        // A prefix ends the comparison where the caller stops, so variable text after it, such as
        // a widget's name, does not matter. A prefix of just "[Cmd+V]" counts whatever was logged
        // for that key.
        int n = 0;
        for (const QString& line : test::loggedLines())
            n += line.startsWith(prefix) && !line.endsWith(QStringLiteral("monitor installed"));
        return n;
    }

    // The window owns the bar, the field and the container as its children. Deleting it turns
    // these four pointers to null.
    QPointer<QWidget> window;
    QPointer<QMenuBar> bar;
    QPointer<QLineEdit> field;
    QPointer<CanvasContainerView> container;
    std::unique_ptr<ApplicationCommands> commands;
    std::unique_ptr<MainMenu> menu;
    std::unique_ptr<AppShortcutMonitor> monitor;
    MainMenu::SettingsItems settingsItems; // none unless the test sets them before open()
    int quits = 0;
    QProcess m_clipboardOwner;
    KeyReleaseWatcher m_keys;
};

// Gives null when no menu has exactly this title; tests that use the result without a check rely
// on the title being there.
QMenu* menuTitled(const MainMenu& menu, const QString& title) {
    for (QMenu* m : menu.menus())
        if (m->title() == title)
            return m;
    return nullptr;
}

TEST_F(MainMenuKeys, GifAndTrimAreOfferedWhileARecordingIsCurrent) {
    const HistoryEntry video = videoEntryFor(2, "v.mp4");
    open({imageEntryFor(1, "a.png"), video});
    QMenu* file = menuTitled(*menu, QStringLiteral("File"));
    QAction* gif = menu->action(QStringLiteral("_menuExportGif"));
    QAction* trim = menu->action(QStringLiteral("_menuTrimVideo"));
    ASSERT_NE(gif, nullptr);
    ASSERT_NE(trim, nullptr);
    // A hidden item counts as disabled: Export GIF answers for both until Trim shows.
    const auto offered = [&] {
        // Brings the items up to date without opening the menu on screen, so each call of
        // offered() answers for the model's state at that moment.
        menu->validate(*file);
        return gif->isEnabled();
    };
    EXPECT_FALSE(offered()) << "an image";
    // The canvas lets go of the image before the model drops it (the window does the same).
    container->rebuildCanvas(nullptr);
    vm->openEntry(video, true);
    // Checked before anything waits, so the load is still under way and the next expectation
    // really tests the loading state.
    ASSERT_EQ(vm->mode(), MainWindowMode::loadingVideo);
    EXPECT_TRUE(offered()) << "a library recording, still loading";
    waitForVideoLoad();
    EXPECT_TRUE(offered());
    // This movie is not an entry of the history, unlike the one before. While loading it is not
    // offered; once loaded it is.
    const QString outside = m_root.path() + QStringLiteral("/outside.mp4");
    writeMovie(outside);
    vm->openExternalVideo(outside);
    ASSERT_EQ(vm->mode(), MainWindowMode::loadingVideo);
    EXPECT_FALSE(offered()) << "a movie from outside, still loading";
    waitForVideoLoad();
    EXPECT_TRUE(offered());

    // Trim Video shows once the application has a trim dialog.
    EXPECT_FALSE(trim->isVisible());
    // An empty presenter is enough, as the item depends on there being one and the dialog is never
    // opened here.
    vm->setTrimDialogPresenter([](const QString&, double) {});
    // The title's rectangle is in the bar's coordinates, while XTEST clicks on the screen, so its
    // centre is mapped to global coordinates. The click makes the menu refresh its items through
    // its own opening, with no call of validate().
    const QRect title = bar->actionGeometry(file->menuAction());
    test::XTestInput().click(QPointF(bar->mapToGlobal(title.center())));
    ASSERT_TRUE(waitUntil([&] { return file->isVisible(); }));
    // The picture is for looking at; no expectation reads it.
    test::ScreenGrab().grabWidget(*file).save(QStringLiteral("/tmp/vesk-file-menu.png"));
    EXPECT_TRUE(trim->isVisible());
    EXPECT_TRUE(trim->isEnabled());
    EXPECT_TRUE(gif->isEnabled());
    test::XTestInput().key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !file->isVisible(); }));
}

TEST_F(MainMenuKeys, SplitChapterShowsTheLetterOfTheSettingsEachTimeItOpens) {
    open({imageEntryFor(1, "a.png")});
    QAction* split = menu->action(QStringLiteral("splitChapter:"));
    // The item must not be a submenu's own entry. Its parent is then the Chapter menu, whose
    // opening refreshes the key.
    QMenu* chapter = split->menu() ? nullptr : qobject_cast<QMenu*>(split->parent());
    ASSERT_TRUE(chapter);
    Cfg::shared().setCommandShortcutOverrides({{QStringLiteral("splitChapter"), QStringLiteral("K")}});
    // Sends the signal that an opening menu sends, so the refresh runs without a popup on the
    // screen. The letter "K" in the settings becomes Ctrl+K on the item.
    emit chapter->aboutToShow();
    EXPECT_EQ(split->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    // A cleared letter leaves the item without a key.
    Cfg::shared().setCommandShortcutOverrides({{QStringLiteral("splitChapter"), QString()}});
    emit chapter->aboutToShow();
    EXPECT_TRUE(split->shortcut().isEmpty());
}

TEST_F(MainMenuKeys, MenusListTheBuiltItemsAndFollowTheFocusedWidget) {
    open({imageEntryFor(1, "a.png")});
    QStringList titles;
    for (QMenu* m : menu->menus())
        titles << m->title();
    // The comparison covers the order as well as the names.
    EXPECT_EQ(titles, (QStringList{"Vesk", "File", "Edit", "View"}));
    // Items of the settings window, the updater and the log are not there; Trim Video is
    // not shown until a trim dialog is installed.
    for (const char* selector : {"_menuAbout", "_menuCheckForUpdates", "_menuLogs", "_menuSettings"})
        EXPECT_EQ(menu->action(QString::fromLatin1(selector)), nullptr) << selector;
    ASSERT_NE(menu->action(QStringLiteral("_menuTrimVideo")), nullptr);
    EXPECT_FALSE(menu->action(QStringLiteral("_menuTrimVideo"))->isVisible());
    EXPECT_EQ(menu->action(QStringLiteral("splitChapter:"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    // Zoom In answers to two keys, so code that goes through the items has to read shortcuts() and
    // not only shortcut().
    EXPECT_EQ(menu->action(QStringLiteral("zoomIn:"))->shortcuts().size(), 2);

    // The Edit menu opened for real from the menu bar, with the canvas focused.
    QMenu* edit = menuTitled(*menu, QStringLiteral("Edit"));
    const QRect title = bar->actionGeometry(edit->menuAction());
    test::XTestInput().click(QPointF(bar->mapToGlobal(title.center())));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));
    test::ScreenGrab().grabWidget(*edit).save(QStringLiteral("/tmp/vesk-edit-menu.png"));
    // Reads the state that the last opening or validate() left behind and refreshes nothing
    // itself.
    const auto enabled = [&](const char* selector) { return menu->action(QString::fromLatin1(selector))->isEnabled(); };
    EXPECT_TRUE(enabled("undo:"));
    EXPECT_TRUE(enabled("copy:"));
    EXPECT_FALSE(enabled("duplicateSelection:")) << "nothing is selected";
    QAction* chapter = nullptr;
    // A submenu is found through its entry in the parent menu; testing menu() keeps a plain item
    // with the same text from matching.
    for (QAction* a : edit->actions())
        if (a->menu() && a->text() == QStringLiteral("Chapter"))
            chapter = a;
    ASSERT_NE(chapter, nullptr);
    EXPECT_FALSE(chapter->isEnabled()) << "no widget takes the chapter commands yet";
    QAction* video = nullptr;
    for (QAction* a : edit->actions())
        if (a->menu() && a->text() == QStringLiteral("Video"))
            video = a;
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->isEnabled()) << "the image editor takes none of the video commands";
    test::XTestInput().key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !edit->isVisible(); }));

    // From the line edit the canvas's commands are off; the application's Save stays.
    QMenu* view = menuTitled(*menu, QStringLiteral("View"));
    QMenu* file = menuTitled(*menu, QStringLiteral("File"));
    // The second argument stands for the focused widget, so the line edit's view of the menus is
    // tested without moving the focus.
    menu->validate(*edit, field);
    menu->validate(*view, field);
    menu->validate(*file, field);
    EXPECT_FALSE(enabled("undo:"));
    EXPECT_FALSE(enabled("zoomIn:"));
    EXPECT_TRUE(enabled("saveDocument:"));
    EXPECT_TRUE(enabled("_menuOpenVideo"));
    menu->validate(*view, container->canvas());
    EXPECT_TRUE(enabled("zoomIn:")) << "the container answers from the canvas up";
}

// Every key of the menus runs one item only. The video editor's keys take Shift with
// Ctrl, so that no letter the split-chapter key can be moved to reaches one of them.
TEST_F(MainMenuKeys, NoTwoItemsShareAKey) {
    open({imageEntryFor(1, "a.png")});
    std::map<QString, QString> owners;
    // A std::function, because the lambda calls itself for submenus.
    std::function<void(const QMenu&)> walk = [&](const QMenu& m) {
        for (QAction* a : m.actions()) {
            // The entry of a submenu is not counted as an item; its contents are.
            if (a->menu()) {
                walk(*a->menu());
                continue;
            }
            for (const QKeySequence& keys : a->shortcuts()) {
                const QString text = keys.toString(QKeySequence::PortableText);
                // emplace() keeps an existing entry. If two items had Ctrl+K, the second would get
                // fresh == false, with it->second still naming the first, so the message names
                // both.
                const auto [it, fresh] = owners.emplace(text, a->text());
                EXPECT_TRUE(fresh) << text.toStdString() << ": " << it->second.toStdString() << " and "
                                   << a->text().toStdString();
            }
        }
    };
    for (QMenu* m : menu->menus())
        walk(*m);
    for (const EditorCommand command : {EditorCommand::addTrimRegion, EditorCommand::addSpeedRegion,
                                        EditorCommand::clearAllEdits, EditorCommand::extractFrameForOCR,
                                        EditorCommand::exportVideo, EditorCommand::showInFolder}) {
        const QKeySequence keys = videoCommandKeys(command);
        // One chord only, so looking at keys[0] below covers the whole shortcut.
        ASSERT_EQ(keys.count(), 1);
        EXPECT_EQ(keys[0].keyboardModifiers(), Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_NE(menu->action(EditorCommands::toRaw(command)), nullptr);
        EXPECT_EQ(menu->action(EditorCommands::toRaw(command))->shortcut(), keys);
    }
}

// Lists separators as "-" and hidden items too, so a comparison covers the grouping and the order
// of the whole menu.
QStringList itemTitles(const QMenu& m) {
    QStringList titles;
    for (const QAction* a : m.actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return titles;
}

// The "Vesk" menu's settings items with the real settings window: each opens its tab, Ctrl+,
// works from the main window and from the settings window itself, and the update item
// follows the running check each time the menu opens.
TEST_F(MainMenuKeys, VeskMenuItemsOpenTheSettingsWindowOnTheirTabs) {
    test::TestUpdatePort updater;
    AboutWindowController& settings = AboutWindowController::shared();
    settingsItems = {[&settings](SettingsTab tab) { settings.show(tab); }, &updater};
    open({imageEntryFor(1, "a.png")});
    QMenu* app = menuTitled(*menu, QStringLiteral("Vesk"));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(itemTitles(*app), (QStringList{"About Vesk", "-", "Check for Updates...", "Logs", "-", "Settings...", "-",
                                             "Quit Vesk"}));
    const auto showing = [&](SettingsTab tab) {
        // The window and its root view may not exist yet, so both are tested before use, and the
        // whole condition is tried again until the tab matches.
        return waitUntil([&] {
            return settings.window() && settings.window()->isVisible() && settings.rootView() &&
                   settings.rootView()->selectedTab() == tab;
        });
    };

    press(XK_comma, Qt::ControlModifier);
    ASSERT_TRUE(showing(SettingsTab::settings));
    // Moves away from the settings tab first; otherwise the next check would already hold from the
    // first Ctrl+, and prove nothing.
    settings.rootView()->selectTab(SettingsTab::shortcuts);
    activate(settings.window());
    press(XK_comma, Qt::ControlModifier);
    EXPECT_TRUE(showing(SettingsTab::settings)) << "Ctrl+, from the settings window";

    menu->action(QStringLiteral("_menuAbout"))->trigger();
    EXPECT_TRUE(showing(SettingsTab::changelog));
    menu->action(QStringLiteral("_menuLogs"))->trigger();
    EXPECT_TRUE(showing(SettingsTab::logs));
    menu->action(QStringLiteral("_menuCheckForUpdates"))->trigger();
    EXPECT_TRUE(showing(SettingsTab::settings));
    EXPECT_EQ(updater.manualChecks, 1);

    // The menu opened for real from the main window's bar while a check runs, then after it.
    QAction* check = menu->action(QStringLiteral("_menuCheckForUpdates"));
    const auto openVeskMenu = [&] {
        // The settings window was the active one until now, so the main window is brought back
        // before its bar is clicked.
        activate(window);
        const QRect title = bar->actionGeometry(app->menuAction());
        test::XTestInput().click(QPointF(bar->mapToGlobal(title.center())));
        ASSERT_TRUE(waitUntil([&] { return app->isVisible(); }));
    };
    // Set before the menu opens, since the item takes its text and state on opening.
    updater.setChecking(true);
    openVeskMenu();
    EXPECT_EQ(check->text(), QStringLiteral("Checking..."));
    EXPECT_FALSE(check->isEnabled());
    test::ScreenGrab().grabWidget(*app).save(QStringLiteral("/tmp/vesk-app-menu-checking.png"));
    test::XTestInput().key(XK_Escape);
    // The menu has to be gone before the next openVeskMenu(), because a click on the title of an
    // open menu closes it.
    ASSERT_TRUE(waitUntil([&] { return !app->isVisible(); }));
    updater.setChecking(false);
    openVeskMenu();
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates..."));
    EXPECT_TRUE(check->isEnabled());
    test::XTestInput().key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isVisible(); }));
    // Still the one check started by trigger(): opening the menu twice has started none.
    EXPECT_EQ(updater.manualChecks, 1);
    // The controller is shared and outlives the test, so its window is closed by hand.
    settings.window()->close();
}

TEST_F(MainMenuKeys, WithoutAnUpdaterTheUpdateItemIsLeftOut) {
    settingsItems = {[](SettingsTab) {}, nullptr};
    open({imageEntryFor(1, "a.png")});
    // Only the update item goes. Logs moves up behind the first separator, and no second separator
    // is left beside it.
    EXPECT_EQ(itemTitles(*menuTitled(*menu, QStringLiteral("Vesk"))),
              (QStringList{"About Vesk", "-", "Logs", "-", "Settings...", "-", "Quit Vesk"}));
}

TEST_F(MainMenuKeys, SaveAsKeyWithAnImageOpensThePanelOnce) {
    open({imageEntryFor(1, "a.png")});
    press(XK_s, Qt::ControlModifier | Qt::ShiftModifier);
    // Waits for the first panel, then drains the queue before the exact count. Waiting for exactly
    // one would pass before a second panel had its chance.
    ASSERT_TRUE(waitUntil([&] { return panels.imagePanelsShown >= 1; }));
    settleKeys();
    EXPECT_EQ(panels.imagePanelsShown, 1) << "the menu's Save As did not run as well";
    EXPECT_EQ(lines(QStringLiteral("[Cmd+S] monitor Saving the current item to an external location")), 1);
}

TEST_F(MainMenuKeys, SaveKeyWithNothingOpenGoesOnToTheMenu) {
    open({});
    press(XK_s, Qt::ControlModifier);
    // The prefix stops after "firstResponder=", so the test does not depend on which widget has
    // the focus. "QWidget" is the class of the plain window made in open().
    EXPECT_EQ(lines(QStringLiteral("[Cmd+S] Save shortcut detected, but no target found win=QWidget firstResponder=")), 1);
    EXPECT_EQ(panels.imagePanelsShown, 0);
}

TEST_F(MainMenuKeys, SaveKeyInAnOpenPanelIsThePanels) {
    open({imageEntryFor(1, "a.png")});
    QFileDialog dialog(window, QStringLiteral("Open"));
    // Qt's own dialog is a window of this process, so its keys pass through the application's
    // event filters; a native one might not send them there.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    activate(&dialog);
    press(XK_s, Qt::ControlModifier);
    // No line at all may appear: the monitor has to leave the key alone, not just fail to find a
    // target.
    EXPECT_EQ(lines(QStringLiteral("[Cmd+S]")), 0);
    EXPECT_EQ(panels.imagePanelsShown, 0);
}

// Ctrl+Shift+S typed on a Russian layout: the keys are Cyrillic, the position is S's.
TEST_F(MainMenuKeys, NonLatinLayoutMatchesByPosition) {
    const test::ScopedKeyboardLayout layouts(
        {QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-option"), QStringLiteral("grp:caps_toggle")});
    ASSERT_TRUE(layouts.applied());
    open({imageEntryFor(1, "a.png")});
    test::XTestInput input;
    // Switches from the first layout, us, to the second, ru. With two layouts the same key at the
    // end of the test switches back.
    input.key(XK_ISO_Next_Group);
    // The layout has changed when a plain key types Cyrillic.
    QString typed;
    // The line edit serves as a probe: only the text it receives shows which layout is in force.
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    input.key(XK_s);
    ASSERT_TRUE(waitUntil([&] {
        typed = field->text();
        return !typed.isEmpty();
    }));
    EXPECT_EQ(typed, QString(QChar(0x044B))) << "ы on the S key";
    // The probe took the focus, so it goes back to the canvas before the shortcut is typed.
    focusCanvas();

    press(XK_s, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return panels.imagePanelsShown >= 1; }));
    settleKeys();
    EXPECT_EQ(panels.imagePanelsShown, 1);
    input.key(XK_ISO_Next_Group);
}

TEST_F(MainMenuKeys, KeysWithMoreModifiersAreNotCaught) {
    open({imageEntryFor(1, "a.png")});
    // Ctrl alone would match in both cases; the added Meta or Alt has to keep the monitor from
    // taking the key.
    press(XK_c, Qt::ControlModifier | Qt::MetaModifier);
    press(XK_v, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(lines(QStringLiteral("[Cmd+C]")), 0);
    EXPECT_EQ(lines(QStringLiteral("[Cmd+V]")), 0);
    EXPECT_TRUE(image()->layers().empty());
}

TEST_F(MainMenuKeys, PasteKeyInALineEditReachesIt) {
    open({imageEntryFor(1, "a.png")});
    clipboardOwnedElsewhere("from elsewhere", "UTF8_STRING");
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    press(XK_v, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("from elsewhere"); })) << field->text().toStdString();
    // The same key that inserts a layer on the canvas must leave the image untouched here.
    EXPECT_TRUE(image()->layers().empty());
}

TEST_F(MainMenuKeys, PasteKeyInsertsTheClipboardImageOnce) {
    open({imageEntryFor(1, "a.png")});
    QByteArray png;
    {
        // The inner block ends the buffer, which writes into png, before the bytes are handed to
        // xclip.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture(QSize(12, 9), Qt::red).save(&buffer, "png");
    }
    clipboardOwnedElsewhere(png, "image/png");
    press(XK_v, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !image()->layers().empty(); }));
    settleKeys();
    EXPECT_EQ(image()->layers().size(), 1u) << "the menu's Paste did not insert it again";
    EXPECT_EQ(lines(QStringLiteral("[Cmd+V] monitor pasted image into current canvas")), 1);
}

TEST_F(MainMenuKeys, PasteKeyWithTextOnlyGoesOn) {
    open({imageEntryFor(1, "a.png")});
    clipboardOwnedElsewhere("just words", "UTF8_STRING");
    press(XK_v, Qt::ControlModifier);
    // The monitor logs that it found nothing to insert and adds no layer.
    EXPECT_EQ(lines(QStringLiteral("[Cmd+V] monitor saw paste but no image target win=")), 1);
    EXPECT_TRUE(image()->layers().empty());
}

TEST_F(MainMenuKeys, CopyKeyInAnotherWindowCopiesItsSelectedText) {
    open({imageEntryFor(1, "a.png")});
    // A window apart from the main one, holding only a line edit, so the copy has to come from its
    // selection and not from the open image.
    QWidget other;
    auto* text = new QLineEdit(QStringLiteral("selected words"), &other);
    other.setGeometry(300, 300, 300, 80);
    other.show();
    activate(&other);
    text->setFocus();
    text->selectAll();
    ASSERT_TRUE(waitUntil([&] { return text->hasFocus(); }));
    press(XK_c, Qt::ControlModifier);
    EXPECT_EQ(clipboardOfAnotherClient("UTF8_STRING"), QByteArray("selected words"));
    EXPECT_EQ(lines(QStringLiteral("[Cmd+C] monitor copied selected text")), 1);
}

TEST_F(MainMenuKeys, CopyKeyInTheMainWindowCopiesTheImage) {
    open({imageEntryFor(1, "a.png")});
    press(XK_c, Qt::ControlModifier);
    const QImage pasted = QImage::fromData(clipboardOfAnotherClient("image/png"), "png");
    // A failed read or a broken PNG gives a null image of size 0 x 0, so it fails here as well.
    EXPECT_EQ(pasted.size(), QSize(40, 30));
    EXPECT_EQ(lines(QStringLiteral("[Cmd+C] monitor copied current media (main-window context)")), 1);
}

TEST_F(MainMenuKeys, CopyKeyWithNothingToCopyIsTakenAndSaysSo) {
    open({});
    QStringList notified;
    // Declared after the list, so it is destroyed first and ends the connection before the list
    // that the lambda fills is gone.
    QObject context;
    QObject::connect(&NotificationHub::shared(), &NotificationHub::notified, &context,
                     [&](const QString& name) { notified << name; });
    press(XK_c, Qt::ControlModifier);
    EXPECT_TRUE(notified.contains(QStringLiteral("vesk.copyUnavailable")));
    EXPECT_EQ(lines(QStringLiteral("[Cmd+C] monitor consumed but nothing copied win=QWidget firstResponder=")), 1);
    EXPECT_EQ(lines(QStringLiteral("[Cmd+C] Menu copy")), 0) << "the menu's Copy did not run as well";
}

TEST_F(MainMenuKeys, QuitKeyAsksTheApplicationOnce) {
    open({imageEntryFor(1, "a.png")});
    press(XK_q, Qt::ControlModifier);
    // press() has already drained the event queue, so a second call of the quit callback from the
    // same key would have brought the count to 2 and the wait would fail.
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

} // namespace
} // namespace vesk
