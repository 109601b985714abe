// The main menu and the toolbar's Copy on the real main window: every window the
// controller makes carries the menu bar, and Copy reaches another X client (an image from
// the toolbar, a recording from Ctrl+C).
#include "MainWindowViewFixture.h"

#include "app/menu/ApplicationMenus.h"
#include "app/menu/MainMenu.h"
#include "app/view/MainToolbarView.h"
#include "app/view/ToolContainer.h"
#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "export/view/ExportProgressSheet.h"
#include "export/view/ImageSavePanel.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/view/ThumbnailStripView.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QUrl>
#include <QWindow>

#include <X11/keysym.h>

namespace vesk {
namespace {

using test::waitUntil;

class ApplicationMenusOnTheMainWindow : public test::MainWindowViewFixture {
public:
    QStringList menuTitles() const {
        QStringList titles;
        if (auto* bar = window->window()->findChild<QMenuBar*>())
            for (QAction* action : bar->actions())
                titles << action->text();
        return titles;
    }
};

TEST_F(ApplicationMenusOnTheMainWindow, EveryWindowCarriesTheMenuAndCopyReachesAnotherClient) {
    startWindow({imageEntryFor(1, "a.png")});
    int quits = 0;
    ApplicationMenus menus(*vm, *window, Cfg::shared(), beeper, [&] { ++quits; });
    showWindow();
    const QStringList expected{"Vesk", "File", "Edit", "View"};
    EXPECT_EQ(menuTitles(), expected);
    test::ScreenGrab().grabWidget(*window->window()).save(QStringLiteral("/tmp/vesk-main-window-menu.png"));

    ToolContainer* copy = window->toolbarView()->control(MainToolbarView::kCopyTag);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isVisible());
    test::XTestInput().click(centreOf(*copy));
    QProcess xclip;
    ASSERT_TRUE(waitUntil([&] {
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                              QStringLiteral("-t"), QStringLiteral("image/png")});
        xclip.waitForStarted();
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
        return xclip.exitCode() == 0 && QImage::fromData(xclip.readAllStandardOutput(), "png").size() == QSize(40, 30);
    }));

    // A window made again after a close has the same menus.
    closeWindow();
    showWindow();
    EXPECT_EQ(menuTitles(), expected);
    menus.menu().action(QStringLiteral("terminate:"))->trigger();
    EXPECT_EQ(quits, 1);
}

// The toolbar's Undo and the menu's Undo share Ctrl+Z in one window: the key must reach
// exactly one of them (two shortcuts of one key in a window make Qt fire neither).
TEST_F(ApplicationMenusOnTheMainWindow, CtrlZUndoesOneStep) {
    startWindow({imageEntryFor(1, "a.png")});
    ApplicationMenus menus(*vm, *window, Cfg::shared(), beeper, [] {});
    edit();
    edit();
    showWindow();
    ASSERT_EQ(image()->layers().size(), 2u);
    auto* canvas = window->window()->findChild<CanvasView*>();
    ASSERT_NE(canvas, nullptr);
    window->window()->activateWindow();
    canvas->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window->window() && canvas->hasFocus(); }));
    test::XTestInput().key(XK_z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return image()->layers().size() == 1; }));
    EXPECT_FALSE(waitUntil([&] { return image()->layers().empty(); }, std::chrono::milliseconds(300)));
}

// Without panels of the application's, the model's Save As goes on the main window as
// its sheet.
TEST_F(ApplicationMenusOnTheMainWindow, SaveAsIsASheetOfTheMainWindow) {
    startWindow({imageEntryFor(1, "a.png")});
    window.reset();
    vm->setPanels(nullptr);
    window = std::make_unique<MainWindow>(*vm, services());
    ASSERT_NE(vm->panels(), nullptr);
    showWindow();
    vm->saveAsImage();
    ImageSavePanel* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<ImageSavePanel*>(QApplication::activeModalWidget());
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(panel->parentWidget(), window->window());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->reject();
    window.reset();
    EXPECT_EQ(vm->panels(), nullptr);
}

// The strip's "Save As..." for an image that is not on screen asks for a file at once; for
// a recording once its movie's length is known.
TEST_F(ApplicationMenusOnTheMainWindow, StripOffersSaveAsForImagesAndRecordings) {
    startWindow({imageEntryFor(1, "a.png"), imageEntryFor(2, "b.png"), videoEntryFor(3, "v.mp4")});
    showWindow();
    ThumbnailStripView* strip = window->thumbnailStrip();
    ASSERT_NE(strip, nullptr);
    const auto menuOf = [&](int row) -> QStringList {
        if (!waitUntil([&] { return strip->itemRect(row).isValid(); }))
            return {};
        test::XTestInput().click(QPointF(strip->viewport()->mapToGlobal(strip->itemRect(row).center())), Qt::RightButton);
        QStringList visible;
        waitUntil([&] { return strip->openMenu() && strip->openMenu()->isVisible(); });
        if (QMenu* menu = strip->openMenu())
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    visible << action->text();
        return visible;
    };
    QStringList offered = menuOf(2);
    ASSERT_EQ(offered.value(0), QStringLiteral("Save As...")) << offered.join(u',').toStdString();
    strip->openMenu()->actions().value(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !panels.moviePanels.empty(); }));
    EXPECT_EQ(panels.moviePanels.front().request.name, QStringLiteral("v.mp4"));
    panels.answerMovie(std::nullopt);
    if (QMenu* menu = strip->openMenu())
        menu->close();
    ASSERT_TRUE(waitUntil([&] { return !strip->openMenu(); }));

    offered = menuOf(1);
    ASSERT_EQ(offered.value(0), QStringLiteral("Save As..."));
    strip->openMenu()->actions().value(0)->trigger();
    EXPECT_EQ(panels.imagePanelsShown, 1);
    EXPECT_EQ(panels.imagePanels.front().setup.suggestedName, QStringLiteral("b.png"));
    EXPECT_EQ(vm->currentEntryId(), test::testId(1)) << "the window keeps what it shows";
}

// Ctrl+C with a recording on screen, as the user presses it in the main window: the
// "Copying Video…" sheet on the window, then another application reads the edited movie
// from the clipboard as a file.
TEST_F(ApplicationMenusOnTheMainWindow, CtrlCCopiesTheEditedRecordingAsAFile) {
    startWindow({videoEntryFor(1, "rec.mp4"), imageEntryFor(2, "b.png")});
    window.reset();
    vm->setPanels(nullptr);
    window = std::make_unique<MainWindow>(*vm, services());
    ApplicationMenus menus(*vm, *window, Cfg::shared(), beeper, [] {});
    waitForVideoLoad();
    ASSERT_EQ(vm->mode(), MainWindowMode::video);
    showWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window->window() && QApplication::focusWidget(); }));

    test::XTestInput().key(XK_c, Qt::ControlModifier);
    QDialog* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window->window()->findChild<QDialog*>(QStringLiteral("exportProgressSheet"));
        return sheet && sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed();
    }, std::chrono::minutes(1)));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Copying Video…"));
    test::ScreenGrab().grabWidget(*window->window()).save(QStringLiteral("/tmp/vesk-copying-video-ctrl-c.png"));
    ASSERT_TRUE(waitUntil([&] { return activeExportSheetCount() == 0; }, std::chrono::minutes(3)));

    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                          QStringLiteral("-t"), QStringLiteral("text/uri-list")});
    ASSERT_TRUE(xclip.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }));
    const QString uris = QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(uris.endsWith(QStringLiteral("/rec-edited.mp4"))) << uris.toStdString();
    EXPECT_GT(videos->duration(QUrl(uris).toLocalFile()).result(), 0.5);
    EXPECT_EQ(beeper.count, 0);
}

} // namespace
} // namespace vesk
