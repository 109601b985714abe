// The main window's texts as they reach the screen, in the light and the dark appearance:
// the menu bar, an open menu with an enabled and a disabled item, and the toolbar's titles
// enabled and disabled, each read back from the X server and measured against its own
// background.
#include "MainWindowViewFixture.h"

#include "app/view/MainToolbarView.h"
#include "app/view/ToolContainer.h"
#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "ui/FusionAppearance.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::textContrast;
using test::waitUntil;

class MainWindowContrast : public test::MainWindowViewFixture, public ::testing::WithParamInterface<bool> {
public:
    void SetUp() override {
        MainWindowViewFixture::SetUp();
        m_palette = QApplication::palette();
        m_style = QApplication::style()->name();
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(GetParam() ? FusionAppearance::darkPalette() : FusionAppearance::lightPalette());
    }
    void TearDown() override {
        MainWindowViewFixture::TearDown();
        QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
    }
    // Saves what was measured beside the test's other files, to look at by eye.
    QImage kept(const QImage& image, const char* what) {
        image.save(test::sandboxRoot() + QStringLiteral("/contrast-%1-%2.png").arg(GetParam() ? "dark" : "light", what));
        return image;
    }

private:
    QPalette m_palette;
    QString m_style;
};

TEST_P(MainWindowContrast, MenusAndToolbarTitlesReachFourAndAHalfToOne) {
    startWindow();
    QMenu* file = nullptr;
    QAction* enabled = nullptr;
    QAction* disabled = nullptr;
    window->setMenuBarFiller([&](QMenuBar& bar) {
        file = bar.addMenu(QStringLiteral("File"));
        bar.addMenu(QStringLiteral("Edit"));
        enabled = file->addAction(QStringLiteral("Open Project…"));
        disabled = file->addAction(QStringLiteral("Save As…"));
        disabled->setEnabled(false);
    });
    showWindow();
    ASSERT_NE(file, nullptr);
    auto* bar = window->window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    test::ScreenGrab grab;

    const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_TRUE(waitUntil([&] { return textContrast(grab.grabLogical(QRectF(barArea))) >= 4.5; }))
        << "the menu bar: " << textContrast(grab.grabLogical(QRectF(barArea)));
    kept(grab.grabLogical(QRectF(barArea)), "menubar");

    // The titles of an enabled and a disabled tool.
    MainToolbarView& toolbar = *window->toolbarView();
    ASSERT_GE(toolbar.toolButtons().size(), 2u);
    ToolContainer* on = toolbar.toolButtons()[0];
    ToolContainer* off = toolbar.toolButtons()[1];
    const auto titleOf = [](ToolContainer* tool) {
        // The title is the lower part of the control, under its symbol.
        return QRect(tool->mapToGlobal(QPoint(0, tool->height() * 6 / 10)), QSize(tool->width(), tool->height() * 4 / 10));
    };
    const QImage before = grab.grabLogical(QRectF(QRect(off->mapToGlobal(QPoint(0, 0)), off->size())));
    off->setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return grab.grabLogical(QRectF(QRect(off->mapToGlobal(QPoint(0, 0)), off->size()))) != before; }))
        << "the disabled tool was painted again";
    for (ToolContainer* tool : {on, off}) {
        const QRect title = titleOf(tool);
        EXPECT_TRUE(waitUntil([&] { return textContrast(grab.grabLogical(QRectF(title))) >= 4.5; }))
            << tool->title().toStdString() << (tool->isEnabled() ? "" : " (disabled)") << ": "
            << textContrast(grab.grabLogical(QRectF(title)));
    }
    kept(grab.grabLogical(QRectF(QRect(toolbar.mapToGlobal(QPoint(0, 0)), toolbar.size()))), "toolbar");

    // The menu opened by a click on its title, as a user opens it.
    test::XTestInput().click(QRectF(bar->actionGeometry(file->menuAction()).translated(barArea.topLeft())).center());
    ASSERT_TRUE(waitUntil([&] { return file->isVisible() && file->windowHandle() && file->windowHandle()->isExposed(); }));
    for (QAction* action : {enabled, disabled}) {
        const QRect row = file->actionGeometry(action).translated(file->mapToGlobal(QPoint(0, 0)));
        // A row the pointer is not over: neither is highlighted.
        EXPECT_TRUE(waitUntil([&] { return textContrast(grab.grabLogical(QRectF(row))) >= 4.5; }))
            << action->text().toStdString() << ": "
            << textContrast(grab.grabLogical(QRectF(row)));
    }
    kept(grab.grabLogical(QRectF(file->geometry())), "menu");
    file->hide();
}

INSTANTIATE_TEST_SUITE_P(Appearances, MainWindowContrast, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

} // namespace
} // namespace vesk
