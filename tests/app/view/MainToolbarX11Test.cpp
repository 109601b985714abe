// The main toolbar in the real window: which controls each editor gets, the Shape
// control's memory, tooltips that follow the settings, the Info highlight, and moving
// and maximising the window by the bar.
#include "MainWindowViewFixture.h"

#include "app/view/MainToolbarView.h"
#include "app/view/ToolContainer.h"
#include "editor/EditorVM.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "layers/RectLayer.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "video/model/VideoEditorVM.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <set>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class MainToolbar : public test::MainWindowViewFixture {
public:
    MainToolbarView& toolbar() { return *window->toolbarView(); }
    ToolContainer& control(int tag) { return *toolbar().control(tag); }
    ToolContainer& tool(ToolKind kind) { return control(static_cast<int>(kind)); }

    std::set<QString> visibleCentre() {
        std::set<QString> shown;
        for (ToolContainer* button : toolbar().toolButtons())
            if (button->isVisible())
                shown.insert(button->title());
        return shown;
    }
    void click(QWidget& control) {
        ASSERT_TRUE(control.isVisible());
        test::XTestInput().click(centreOf(control));
    }
};

TEST_F(MainToolbar, VideoModeShowsTheVideoToolsAndTabsAndImageModeBringsTheRestBack) {
    startWindow({videoEntryFor(0, "a.mp4"), imageEntryFor(1, "b.png")});
    waitForVideoLoad();
    ASSERT_EQ(vm->mode(), MainWindowMode::video);
    video()->setCurrentTool(ToolKind::pen);
    showWindow();

    // A tool the video editor cannot use gives way to Select.
    EXPECT_EQ(video()->currentTool(), ToolKind::selection);
    const std::set<QString> videoTools{"Arrow", "Text", "Callout", "Shape", "Select", "Highlight", "Spotlight"};
    EXPECT_EQ(visibleCentre(), videoTools);
    EXPECT_TRUE(control(MainToolbarView::kVideoTabTag).isVisible());
    EXPECT_TRUE(control(MainToolbarView::kChapterTabTag).isVisible());
    EXPECT_FALSE(control(MainToolbarView::kInfoTag).isVisible());
    EXPECT_TRUE(control(MainToolbarView::kCopyTag).isVisible());
    EXPECT_TRUE(control(MainToolbarView::kOcrTag).isVisible());
    EXPECT_EQ(tool(ToolKind::pen).toolTip(), QStringLiteral("Pen · Unavailable in video mode"));
    EXPECT_FALSE(tool(ToolKind::pen).isEnabled());
    EXPECT_TRUE(control(MainToolbarView::kVideoTabTag).isSelected());

    // Clicks reach the video editor.
    click(tool(ToolKind::text));
    EXPECT_TRUE(waitUntil([&] { return video()->currentTool() == ToolKind::text; }));
    EXPECT_TRUE(tool(ToolKind::text).isSelected());
    click(control(MainToolbarView::kChapterTabTag));
    EXPECT_TRUE(waitUntil([&] { return video()->currentTool() == ToolKind::chapter; }));
    EXPECT_TRUE(control(MainToolbarView::kChapterTabTag).isSelected());

    vm->openEntry(store->entries()[1], false);
    ASSERT_EQ(vm->mode(), MainWindowMode::image);
    EXPECT_EQ(visibleCentre().size(), 16u);
    EXPECT_FALSE(control(MainToolbarView::kVideoTabTag).isVisible());
    EXPECT_FALSE(control(MainToolbarView::kChapterTabTag).isVisible());
    EXPECT_TRUE(control(MainToolbarView::kInfoTag).isVisible());
    EXPECT_TRUE(tool(ToolKind::pen).isEnabled());
    EXPECT_EQ(tool(ToolKind::pen).toolTip(), QStringLiteral("Pen (P)"));
    click(tool(ToolKind::pen));
    EXPECT_TRUE(waitUntil([&] { return image()->currentTool() == ToolKind::pen; }));
}

TEST_F(MainToolbar, ShapeRemembersTheLastShapeAcrossImagesAndANewWindowStartsAtRect) {
    startWindow({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png")});
    showWindow();
    ToolContainer* shape = toolbar().control(MainToolbarView::kShapeTag);
    EXPECT_FALSE(shape->isSelected());

    // Ellipse chosen elsewhere (the inspector, a key) lights up Shape.
    image()->setCurrentTool(ToolKind::ellipse);
    EXPECT_TRUE(shape->isSelected());
    vm->openEntry(store->entries()[1], false);
    EXPECT_EQ(image()->currentTool(), ToolKind::arrow);
    EXPECT_FALSE(shape->isSelected());
    click(*shape);
    EXPECT_TRUE(waitUntil([&] { return image()->currentTool() == ToolKind::ellipse; }));
    EXPECT_TRUE(shape->isSelected());

    closeWindow();
    image()->setCurrentTool(ToolKind::arrow);
    showWindow();
    EXPECT_EQ(toolbar().lastShapeTool(), ToolKind::rect);
    click(control(MainToolbarView::kShapeTag));
    EXPECT_TRUE(waitUntil([&] { return image()->currentTool() == ToolKind::rect; }));
}

TEST_F(MainToolbar, TooltipsFollowTheShortcutLettersAndTheAreaCaptureHotKey) {
    startWindow({imageEntryFor(0, "a.png")});
    showWindow();
    const ShortcutOverrides saved = Cfg::shared().shortcutOverrides();
    EXPECT_EQ(control(MainToolbarView::kCaptureTag).toolTip(), QStringLiteral("Capture region (Ctrl+Shift+4)"));
    EXPECT_EQ(tool(ToolKind::pen).toolTip(), QStringLiteral("Pen (P)"));

    Cfg::shared().setShortcutOverrides({{QStringLiteral("pen"), QStringLiteral("Q")}});
    EXPECT_EQ(tool(ToolKind::pen).toolTip(), QStringLiteral("Pen (Q)"));
    Cfg::shared().setShortcutOverrides({{QStringLiteral("pen"), QString()}});
    EXPECT_EQ(tool(ToolKind::pen).toolTip(), QStringLiteral("Pen"));
    Cfg::shared().setShortcutOverrides(saved);

    Defaults& defaults = Cfg::shared().defaults();
    GlobalHotkeyBindings::store(defaults, {{QStringLiteral("vesk://capture?mode=area"), QKeyCombination(Qt::ALT, Qt::Key_A)}});
    EXPECT_EQ(control(MainToolbarView::kCaptureTag).toolTip(), QStringLiteral("Capture region (Alt+A)"));
    GlobalHotkeyBindings::store(defaults, {{QStringLiteral("vesk://capture?mode=fullscreen"), QKeyCombination(Qt::ALT, Qt::Key_F)}});
    EXPECT_EQ(control(MainToolbarView::kCaptureTag).toolTip(), QStringLiteral("Capture region"));
    defaults.remove(QString::fromLatin1(GlobalHotkeyBindings::kKey));

    click(control(MainToolbarView::kCaptureTag));
    ASSERT_TRUE(waitUntil([&] { return !captureRequests.empty(); }));
    EXPECT_EQ(captureRequests[0].mode, CaptureMode::area);
    EXPECT_EQ(captureRequests[0].source, CaptureRequest::Source::mainWindow);
}

TEST_F(MainToolbar, InfoIsHighlightedOnlyWithSelectAndNothingSelected) {
    startWindow({imageEntryFor(0, "a.png")});
    edit();
    showWindow();
    ToolContainer& info = control(MainToolbarView::kInfoTag);
    EXPECT_FALSE(info.isSelected());

    const LayerPtr layer = image()->layers().front();
    image()->setSelectedLayer(layer);
    click(info);
    EXPECT_TRUE(waitUntil([&] { return image()->currentTool() == ToolKind::selection; }));
    EXPECT_EQ(image()->selectedLayer(), nullptr);
    EXPECT_TRUE(info.isSelected());

    image()->setSelectedLayer(layer);
    EXPECT_FALSE(info.isSelected());
    image()->setSelectedLayer(nullptr);
    EXPECT_TRUE(info.isSelected());
    image()->setCurrentTool(ToolKind::arrow);
    EXPECT_FALSE(info.isSelected());

    // Undo from the bar takes back the box.
    click(control(MainToolbarView::kUndoTag));
    EXPECT_TRUE(waitUntil([&] { return image()->layers().empty(); }));
}

TEST_F(MainToolbar, ADoubleClickOnTheBarMaximisesTheWindowAndDraggingItMovesTheWindow) {
    startWindow({imageEntryFor(0, "a.png")});
    showWindow();
    // Qt learns where the window is from the window manager's notices, once the window
    // manager has made the window `maximised` (wider than it first was) or not.
    const auto placed = [&](bool maximised) {
        const bool held = waitUntil([&] {
            const QRect onScreen = x.rootGeometry(windowId());
            return (onScreen.width() > 1280) == maximised && window->window()->geometry() == onScreen;
        });
        if (!held) {
            const QRect a = x.rootGeometry(windowId()), b = window->window()->geometry();
            ADD_FAILURE() << "X " << a.x() << "," << a.y() << " " << a.width() << "x" << a.height() << " Qt " << b.x() << ","
                          << b.y() << " " << b.width() << "x" << b.height();
        }
        settleWindow();
        return held;
    };
    // An empty part of the bar, between the logo and the Capture control.
    const QPointF bar(100, 28);
    // On a loaded display a double click can reach the program as two single ones (its
    // first click taken while the window manager was still busy with the window): the
    // user then double-clicks again.
    const auto doubleClickUntil = [&](bool maximised) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            test::XTestInput().doubleClick(toolbar().mapToGlobal(bar));
            if (waitUntil([&] { return x.hasWmState(windowId(), "_NET_WM_STATE_MAXIMIZED_VERT") == maximised; }, 5s))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(placed(false));
    EXPECT_TRUE(doubleClickUntil(true));
    ASSERT_TRUE(placed(true));
    EXPECT_TRUE(doubleClickUntil(false));
    ASSERT_TRUE(placed(false));

    // A hand is slower than XTEST. The window manager's move begins once the program has
    // seen the pointer leave the press, so the pointer wavers there until the window
    // follows it; from then on the window keeps the pointer's travel. The button is let
    // go only at the end (a release before the move began would leave the window manager
    // waiting for one).
    const QRect before = x.rootGeometry(windowId());
    const QPointF grip = toolbar().mapToGlobal(bar);
    test::XTestInput input;
    input.moveTo(grip);
    input.press();
    settleWindow();
    QPointF pointer = grip + QPointF(12, 8);
    input.moveTo(pointer);
    settleWindow();
    int jiggle = 1;
    const bool began = waitUntil([&] {
        if (x.rootGeometry(windowId()).topLeft() != before.topLeft())
            return true;
        jiggle = -jiggle;
        pointer += QPointF(jiggle, 0);
        input.moveTo(pointer);
        return false;
    }, 10s);
    const QPoint from = x.rootGeometry(windowId()).topLeft();
    const QPointF end = pointer + QPointF(150, 90);
    for (int step = 1; step <= 10; ++step)
        input.moveTo(pointer + (end - pointer) * (step / 10.0));
    const QPoint expected = from + QPoint(150, 90);
    const bool followed = waitUntil([&] {
        if ((x.rootGeometry(windowId()).topLeft() - expected).manhattanLength() <= 2)
            return true;
        input.moveTo(end);
        return false;
    }, 10s);
    input.release();
    EXPECT_TRUE(began && followed) << "at " << x.rootGeometry(windowId()).x() << "," << x.rootGeometry(windowId()).y()
                                   << " from " << before.x() << "," << before.y() << ", began " << began;
    EXPECT_TRUE(placed(false));
}

} // namespace
} // namespace vesk
