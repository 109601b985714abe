// The main window as a new user meets it, run at a scale of 1 and of 1.5: menus opened and
// closed with the mouse and Escape leave the canvas's commands and keys alive, the window
// opens inside the screen, the toolbar's controls keep apart, the keys of the menus are
// each one command's, and the empty window names the capture key in force.
#include "MainWindowViewFixture.h"

#include "app/menu/ApplicationMenus.h"
#include "app/menu/MainMenu.h"
#include "app/view/MainToolbarView.h"
#include "app/view/ToolContainer.h"
#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "settings/view/AboutWindowController.h"
#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QWindow>

#include <X11/keysym.h>

#include <cmath>
#include <map>

namespace vesk {
namespace {

using test::waitUntil;

QString scaleName() { return QString::number(qApp->primaryScreen()->devicePixelRatio()); }

class MainWindowAtScale : public test::MainWindowViewFixture {
public:
    void TearDown() override {
        menus.reset();
        MainWindowViewFixture::TearDown();
    }

    void open(std::vector<HistoryEntry> entries) {
        startWindow(std::move(entries));
        menus = std::make_unique<ApplicationMenus>(*vm, *window, Cfg::shared(), beeper, [] {});
        showWindow();
    }
    QMenuBar* bar() const { return window->window()->findChild<QMenuBar*>(); }
    QMenu* menuTitled(const QString& title) const {
        for (QMenu* m : menus->menu().menus())
            if (m->title() == title)
                return m;
        return nullptr;
    }
    // Opens a menu by a click on its title in the bar, as a user does.
    QMenu* clickTitle(const QString& title) {
        QMenu* m = menuTitled(title);
        EXPECT_NE(m, nullptr) << qPrintable(title);
        if (!m)
            return nullptr;
        test::XTestInput().click(QPointF(bar()->mapToGlobal(bar()->actionGeometry(m->menuAction()).center())));
        EXPECT_TRUE(waitUntil([&] { return m->isVisible(); })) << qPrintable(title);
        return m;
    }
    void escapeFrom(QMenu* m) {
        test::XTestInput().key(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return !m->isVisible(); }));
        ASSERT_TRUE(test::drainPostedEvents());
    }
    bool enabled(const char* selector) const {
        QAction* action = menus->menu().action(QString::fromLatin1(selector));
        return action && action->isEnabled();
    }
    // The window with the window manager's frame, and the screen's room, in root pixels.
    QRect frameOnScreen() { return x.frameGeometry(windowId()); }
    static QRect roomOf(const QWidget& w) {
        return test::XTestInput::toNative(QRectF(w.screen()->availableGeometry()));
    }

    std::unique_ptr<ApplicationMenus> menus;
};

TEST_F(MainWindowAtScale, MenusClosedWithEscapeLeaveTheCanvasCommandsAndKeysAlive) {
    open({imageEntryFor(1, "a.png")});
    edit();
    CanvasContainerView* container = window->canvasContainer();
    ASSERT_NE(container->canvas(), nullptr);
    image()->setSelectedLayer(image()->layers().front());
    container->canvas()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return container->canvas()->hasFocus(); }));

    // Two menus looked into and left with Escape: the bar keeps the keyboard meanwhile.
    for (const char* title : {"Vesk", "File"}) {
        QMenu* m = clickTitle(QString::fromLatin1(title));
        ASSERT_NE(m, nullptr);
        escapeFrom(m);
    }
    QMenu* view = clickTitle(QStringLiteral("View"));
    ASSERT_NE(view, nullptr);
    test::ScreenGrab().grabWidget(*view).save(QStringLiteral("/tmp/vesk-view-menu-%1.png").arg(scaleName()));
    for (const char* selector : {"zoomIn:", "zoomOut:", "zoomToFit:", "actualSize:"})
        EXPECT_TRUE(enabled(selector)) << selector;
    escapeFrom(view);
    QMenu* edits = clickTitle(QStringLiteral("Edit"));
    ASSERT_NE(edits, nullptr);
    for (const char* selector : {"trimBorders:", "duplicateSelection:", "selectAllLayersMenu:"})
        EXPECT_TRUE(enabled(selector)) << selector;
    escapeFrom(edits);

    // The zoom keys reach the canvas while the bar still holds the keyboard.
    const double fitted = container->magnification();
    test::XTestInput().key(XK_equal, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return container->magnification() > fitted * 1.1; })) << "Ctrl+= zooms in";
    const double zoomed = container->magnification();
    test::XTestInput().key(XK_minus, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return container->magnification() < zoomed * 0.9; })) << "Ctrl+- zooms out";
    test::XTestInput().key(XK_equal, Qt::ControlModifier);
    test::XTestInput().key(XK_equal, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return container->magnification() > fitted * 1.3; }));
    test::XTestInput().key(XK_0, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return std::abs(container->magnification() - fitted) < 1e-9; })) << "Ctrl+0 fits";
    test::XTestInput().key(XK_equal, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return container->magnification() > fitted * 1.1; }));
    test::XTestInput().key(XK_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return std::abs(container->magnification() - 1.0) < 1e-9; })) << "Ctrl+Alt+0: 100 %";
}

// Ctrl+1 to Ctrl+9 are the strip's, as its badges say; every other key of the menus belongs
// to one item only, and the Edit menu reaches text recognition and both scans.
TEST_F(MainWindowAtScale, EveryMenuKeyIsOneCommandsAndTheStripKeepsItsDigits) {
    open({imageEntryFor(2, "b.png"), imageEntryFor(1, "a.png")});
    std::map<QString, QString> owners;
    for (QMenu* top : menus->menu().menus()) {
        std::vector<QMenu*> pending{top};
        while (!pending.empty()) {
            QMenu* m = pending.back();
            pending.pop_back();
            for (QAction* action : m->actions()) {
                if (action->menu())
                    pending.push_back(action->menu());
                for (const QKeySequence& keys : action->shortcuts()) {
                    const QString text = keys.toString(QKeySequence::PortableText);
                    EXPECT_FALSE(owners.contains(text)) << qPrintable(text) << " is " << qPrintable(owners[text]) << " and "
                                                        << qPrintable(action->text());
                    owners[text] = action->text();
                    for (int digit = 1; digit <= 9; ++digit)
                        EXPECT_NE(keys, QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit))) << qPrintable(action->text());
                }
            }
        }
    }
    EXPECT_EQ(owners[QStringLiteral("Ctrl+Alt+0")], QStringLiteral("Actual Size"));
    EXPECT_EQ(owners[QStringLiteral("Ctrl+Alt+O")], QStringLiteral("Recognize Text"));
    EXPECT_EQ(owners[QStringLiteral("Ctrl+Alt+R")], QStringLiteral("Smart Redact"));
    EXPECT_EQ(owners[QStringLiteral("Ctrl+Alt+S")], QStringLiteral("Auto Simplify"));

    // Ctrl+1 opens the newest entry, as the first badge says; Ctrl+2 the next.
    ASSERT_EQ(vm->currentEntryId(), std::optional<QString>(test::testId(2)));
    test::XTestInput().key(XK_2, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return vm->currentEntryId() == std::optional<QString>(test::testId(1)); }));
    test::XTestInput().key(XK_1, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return vm->currentEntryId() == std::optional<QString>(test::testId(2)); }));
}

TEST_F(MainWindowAtScale, WindowsOpenInsideTheScreen) {
    open({imageEntryFor(1, "a.png")});
    QWidget* w = window->window();
    ASSERT_TRUE(waitUntil([&] { return roomOf(*w).contains(frameOnScreen()); }))
        << "frame " << frameOnScreen().x() << "," << frameOnScreen().y() << " " << frameOnScreen().width() << "x"
        << frameOnScreen().height() << " on a screen of " << roomOf(*w).width() << "x" << roomOf(*w).height();
    test::ScreenGrab().grabNative(roomOf(*w)).save(QStringLiteral("/tmp/vesk-main-window-%1.png").arg(scaleName()));

    // A frame saved on a larger screen comes back inside this one.
    const QSize screenSize = w->screen()->availableGeometry().size();
    closeWindow();
    QWidget larger;
    larger.setGeometry(QRect(QPoint(-200, -150), screenSize * 2));
    Cfg::shared().defaults().set(QString::fromLatin1(MainWindow::kFrameKey),
                                 QString::fromLatin1(larger.saveGeometry().toBase64()));
    showWindow();
    w = window->window();
    EXPECT_TRUE(waitUntil([&] { return roomOf(*w).contains(frameOnScreen()); }, std::chrono::seconds(10)))
        << "frame " << frameOnScreen().x() << "," << frameOnScreen().y() << " " << frameOnScreen().width() << "x"
        << frameOnScreen().height() << " on a screen of " << roomOf(*w).width() << "x" << roomOf(*w).height();

    // The settings window too.
    AboutWindowController& settings = AboutWindowController::shared();
    settings.show(SettingsTab::settings);
    ASSERT_TRUE(waitUntil([&] { return settings.window() && settings.window()->isVisible(); }));
    const auto settingsFrame = [&] { return x.frameGeometry(static_cast<xcb_window_t>(settings.window()->winId())); };
    EXPECT_TRUE(waitUntil([&] { return roomOf(*settings.window()).contains(settingsFrame()); }));
    settings.window()->close();
}

// Each control of the toolbar, its label included, keeps to its own place: at the
// window's smallest width and at its first width.
TEST_F(MainWindowAtScale, ToolbarControlsKeepApartAtEveryWidth) {
    open({imageEntryFor(1, "a.png")});
    QWidget* w = window->window();
    MainToolbarView* toolbar = window->toolbarView();
    for (const int width : {w->minimumWidth(), MainWindow::kInitialSize.width()}) {
        SCOPED_TRACE(width);
        w->resize(width, w->height());
        ASSERT_TRUE(waitUntil([&] { return toolbar->width() == w->width(); }));
        settleWindow();
        std::vector<QRect> shown;
        for (ToolContainer* control : toolbar->findChildren<ToolContainer*>())
            if (control->isVisible())
                shown.push_back(QRect(control->mapTo(toolbar, QPoint(0, 0)), control->size()));
        ASSERT_GT(shown.size(), 10u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(toolbar->rect().contains(shown[i])) << i;
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].intersects(shown[j])) << i << " and " << j;
        }
        test::ScreenGrab().grabWidget(*toolbar).save(QStringLiteral("/tmp/vesk-toolbar-%1-%2.png").arg(width).arg(scaleName()));
        // The titles' descenders ("Capture", "Shape", "Copy") end inside their control: its
        // bottom row is the bar's own colour, as its top row is.
        for (ToolContainer* control : toolbar->findChildren<ToolContainer*>()) {
            if (!control->isVisible() || control->isSelected())
                continue;
            SCOPED_TRACE(qPrintable(control->title()));
            const QImage grabbed = test::ScreenGrab().grabWidget(*control).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(grabbed.isNull());
            const QColor bar(grabbed.pixel(0, 0));
            double inkAtBottom = 1;
            for (int x = 0; x < grabbed.width(); ++x)
                inkAtBottom = std::max(inkAtBottom, test::contrastRatio(QColor(grabbed.pixel(x, grabbed.height() - 1)), bar));
            EXPECT_LT(inkAtBottom, 1.5) << "the title is cut at the control's bottom edge";
        }
    }
}

TEST_F(MainWindowAtScale, EmptyWindowNamesTheCaptureKeyInForce) {
    open({});
    const auto shownText = [&]() -> QString {
        QWidget* placeholder = window->canvasContainer()->placeholder();
        auto* label = placeholder ? placeholder->findChild<QLabel*>(QStringLiteral("emptyStateText")) : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return shownText() == QStringLiteral("No capture loaded \u2014 press Ctrl+Shift+4 to start"); }))
        << qPrintable(shownText());
    // In the smallest window the empty state takes the area it has: no scroll bars around it.
    QWidget* w = window->window();
    w->resize(w->minimumSize());
    ASSERT_TRUE(waitUntil([&] { return w->size() == w->minimumSize(); }));
    settleWindow();
    for (QScrollBar* bar : window->canvasContainer()->findChildren<QScrollBar*>())
        EXPECT_FALSE(bar->isVisible());
    Defaults& defaults = Cfg::shared().defaults();
    GlobalHotkeyBindings::store(defaults, {{QString::fromLatin1(GlobalHotkeyBindings::kAreaCaptureId),
                                           QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_A)}});
    EXPECT_TRUE(waitUntil([&] { return shownText() == QStringLiteral("No capture loaded \u2014 press Ctrl+Alt+A to start"); }))
        << qPrintable(shownText());
    GlobalHotkeyBindings::store(defaults, {});
    EXPECT_TRUE(waitUntil([&] {
        return shownText() == QStringLiteral("No capture loaded \u2014 click Capture or use the tray menu to start");
    })) << qPrintable(shownText());
    defaults.remove(QString::fromLatin1(GlobalHotkeyBindings::kKey));
}

} // namespace
} // namespace vesk
