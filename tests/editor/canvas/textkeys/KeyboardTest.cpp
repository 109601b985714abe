// The canvas's keys through XTEST on the real window.
#include "KeyCanvas.h"

#include "EditorFixtures.h"

#include "editor/canvas/hosts/ArrowPropertiesPanel.h"
#include "support/RecordingMainWindowPort.h"

#include <QLineEdit>
#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

// Successive arrow keys merge into one undo step, whatever their direction or modifier, until
// another key ends the run.
TEST(CanvasKeys, ArrowsNudgeInOneStepUntilAnyLetterEndsTheRun) {
    const LayerPtr shape = box({100, 100, 40, 30});
    KeyCanvas c({shape});
    c.vm.setCurrentTool(ToolKind::selection);
    c.vm.setSelectedLayer(shape);
    c.key(XK_Right);
    c.key(XK_Right);
    c.key(XK_Down, Qt::ShiftModifier);
    c.key(XK_Up);
    // Two rights give x +2; Shift+Down gives y +10 and Up takes 1 back, so the offset is (2, 9).
    // `shape` still has its old bounds, because a nudge replaces the layer in the list and does
    // not move the object.
    EXPECT_EQ(c.vm.selectedLayer()->bounds().topLeft(), shape->bounds().topLeft() + QPointF(2, 9));
    EXPECT_EQ(c.undoSteps(), 1u);
    c.key(XK_q); // no tool's letter, and still the end of the run
    EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
    c.key(XK_Left, Qt::ShiftModifier);
    EXPECT_EQ(c.undoSteps(), 2u);
    // The first undo takes back only the Shift+Left after the letter, which returns to (2, 9) and
    // not to the start.
    c.vm.undo();
    EXPECT_EQ(c.vm.layers()[0]->bounds().topLeft(), shape->bounds().topLeft() + QPointF(2, 9));
    c.vm.undo();
    // Compared by pointer: undo brings back the original layer object, not an equal copy.
    EXPECT_EQ(c.vm.layers()[0], shape);
}

TEST(CanvasKeys, SelectAllOnlyWithTheSelectionToolAndInvert) {
    const LayerPtr a = box({10, 10, 30, 30}), b = box({60, 10, 30, 30}), d = box({110, 10, 30, 30});
    KeyCanvas c({a, b, d});
    c.vm.setCurrentTool(ToolKind::rect);
    c.key(XK_a, Qt::ControlModifier);
    EXPECT_TRUE(c.vm.multiSelection().empty());
    c.vm.setCurrentTool(ToolKind::selection);
    GestureCanvas::deliver();
    c.key(XK_a, Qt::ControlModifier);
    EXPECT_EQ(c.vm.multiSelection().size(), 3u);

    c.vm.setMultiSelection({layerId(a)});
    c.vm.setCurrentTool(ToolKind::rect);
    GestureCanvas::deliver();
    // Set again after the tool change is delivered, so the inversion surely starts from {a} with
    // the rect tool active.
    c.vm.setMultiSelection({layerId(a)});
    c.key(XK_i, Qt::ControlModifier | Qt::ShiftModifier);
    // Unlike select-all, inverting works from another tool and switches to the selection tool; {a}
    // out of three layers becomes {b, d}.
    EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
    EXPECT_EQ(c.vm.multiSelection(), (LayerIdSet{layerId(b), layerId(d)}));
}

TEST(CanvasKeys, TabCyclesTheUnlockedLayersWithTheirTools) {
    const LayerPtr bottom = box({10, 10, 30, 30});
    const LayerPtr locked = box({60, 10, 30, 30});
    locked->setLocked(true);
    const auto top = arrow({20, 100}, {150, 120});
    KeyCanvas c({bottom, locked, top});
    c.vm.setCurrentTool(ToolKind::selection);
    // The list runs from bottom to top, so the topmost layer is the last one, the arrow. Selecting
    // it also switches to its tool and shows the arrow panel.
    c.key(XK_Tab, Qt::ShiftModifier); // nothing selected: the topmost
    EXPECT_EQ(c.vm.selectedLayer(), top);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::arrow);
    ASSERT_NE(c.view().arrowPanel(), nullptr);
    EXPECT_TRUE(c.view().arrowPanel()->isVisible());
    c.key(XK_Tab); // from the topmost it wraps to the bottommost, skipping the locked one
    EXPECT_EQ(c.vm.selectedLayer(), bottom);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::rect);
    EXPECT_FALSE(c.view().arrowPanel()->isVisible());
    // With the middle layer locked only two take part, so one more Tab is back at the arrow.
    c.key(XK_Tab);
    EXPECT_EQ(c.vm.selectedLayer(), top);
    EXPECT_TRUE(c.view().hasFocus()); // the focus chain did not take the Tab
}

TEST(CanvasKeys, DeleteKeysRespectTextInputsAndTheEntryShortcut) {
    const LayerPtr shape = box({100, 100, 40, 30});
    // The port is declared before the canvas and therefore outlives it, as locals are destroyed in
    // reverse order.
    RecordingMainWindowPort port;
    ScopedMainWindowPort installed(port);
    KeyCanvas c({shape});
    auto* other = new QLineEdit(&c.window.window());
    other->move(0, 0);
    other->show();
    c.vm.setCurrentTool(ToolKind::selection);
    c.vm.setSelectedLayer(shape);

    other->setFocus();
    waitUntil([&] { return other->hasFocus(); });
    // The line edit has the focus, so Delete belongs to it and the selected layer stays.
    c.key(XK_Delete);
    EXPECT_EQ(c.vm.layers().size(), 1u);

    c.view().setFocus();
    waitUntil([&] { return c.view().hasFocus(); });
    c.key(XK_BackSpace, Qt::ControlModifier);
    // With Ctrl the key goes to the main window's port, exactly once, and the selected layer is
    // not deleted as well.
    EXPECT_EQ(port.calls, QStringList{QStringLiteral("deleteCurrentEntry")});
    EXPECT_EQ(c.vm.layers().size(), 1u);

    // The monitor acts wherever the focus is in the window, unless a text input has it.
    auto* button = new QWidget(&c.window.window());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(0, 40, 20, 20);
    button->show();
    button->setFocus();
    waitUntil([&] { return button->hasFocus(); });
    // The focus is now on a plain widget, neither the canvas nor a text input, and Delete still
    // removes the layer and clears the selection.
    c.key(XK_Delete);
    EXPECT_TRUE(c.vm.layers().empty());
    EXPECT_EQ(c.vm.selectedLayer(), nullptr);
}

TEST(CanvasKeys, EscapeClearsTheSelectionAndAMarquee) {
    const LayerPtr a = box({10, 10, 30, 30}), b = box({60, 10, 30, 30});
    KeyCanvas c({a, b});
    c.vm.setCurrentTool(ToolKind::selection);
    c.vm.setMultiSelection({layerId(a), layerId(b)});
    c.key(XK_Escape);
    EXPECT_TRUE(c.vm.multiSelection().empty());

    // The press starts at {200, 200}, clear of both boxes, so the drag opens a marquee and does
    // not move a layer.
    c.pointer.press({200, 200});
    c.pointer.move({250, 260});
    ASSERT_TRUE(c.under<PointerGesture::Marquee>());
    c.key(XK_Escape);
    EXPECT_TRUE(c.under<PointerGesture::None>());
    // Escape ended the marquee with the button still down; the release completes the pointer
    // sequence.
    c.pointer.release({250, 260});
}

TEST(CanvasKeys, ToolLettersSwitchTools) {
    KeyCanvas c({box({10, 10, 30, 30})});
    c.vm.setCurrentTool(ToolKind::selection);
    c.key(XK_r);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::rect);
    c.key(XK_v);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
    // Sent with the selection tool active, so a wrongly accepted letter would show as a switch to
    // rect.
    c.key(XK_r, Qt::ShiftModifier); // a modifier makes it no tool letter
    EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
}
