// The context menu's items and the validation of the canvas's commands.
#include "KeyCanvas.h"

#include "EditorFixtures.h"

#include "editor/canvas/ResponderChain.h"
#include "layers/PasteImageLayer.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using namespace vesk::test;

namespace {

// The menu as text: titles, "-" for separators, "Arrange[...]" for the submenu.
QStringList itemList(QMenu* menu) {
    QStringList out;
    // The list takes ownership of the menu and deletes it on return, so a test can pass
    // makeContextMenu() straight in. Only the copied texts survive, and the menu must not be null
    // because its actions are read without a check.
    std::unique_ptr<QMenu> owned(menu);
    for (QAction* action : menu->actions()) {
        // Separators are tested first, since a separator is also an action and would otherwise be
        // listed by its text.
        if (action->isSeparator())
            out << QStringLiteral("-");
        else if (action->menu()) {
            // Only one level is unfolded: a submenu inside this one would show by its title alone.
            QStringList sub;
            for (QAction* inner : action->menu()->actions())
                sub << inner->text();
            out << action->text() + QLatin1Char('[') + sub.join(QLatin1Char(',')) + QLatin1Char(']');
        } else
            out << action->text();
    }
    return out;
}

// Compared as one string, so a failure prints readably.
struct Items {
    QStringList list;
    bool operator==(const Items& o) const { return list == o.list; }
    Items mid(qsizetype from) const { return {list.mid(from)}; }
    bool contains(const QString& s) const { return list.contains(s); }
    // GoogleTest finds this overload through the argument's type and uses it when EXPECT_EQ fails.
    friend void PrintTo(const Items& i, std::ostream* os) { *os << i.list.join(QLatin1Char('|')).toStdString(); }
};
Items items(QMenu* menu) { return {itemList(menu)}; }
Items items(QStringList list) { return {std::move(list)}; }

const QString kArrange = QStringLiteral("Arrange[Bring Forward,Bring to Front,Send Backward,Send to Back]");
const QStringList kAlign{"Align Left", "Align Horizontal Center", "Align Right", "Align Top", "Align Vertical Center",
                         "Align Bottom"};

} // namespace

// Each block changes the selection or a lock and compares the whole menu, so order and separators
// count as much as the titles.
TEST(CanvasContextMenu, ItemsFollowTheSelection) {
    const LayerPtr a = box({10, 10, 30, 30}), b = box({60, 10, 30, 30}), d = box({110, 10, 30, 30});
    {
        KeyCanvas c;
        EXPECT_EQ(items(c.view().makeContextMenu()), items(QStringList{"Save As...", "-"}));
    }
    KeyCanvas c({a, b, d});
    // One selected layer brings Select Similar, but neither the Align nor the Distribute items.
    c.vm.setSelectedLayer(a);
    EXPECT_EQ(items(c.view().makeContextMenu()), items(QStringList{"Save As...", "-", "Duplicate", "Delete", "Select Similar", "-", kArrange, "-",
                           "Invert Selection", "-", "Lock Layer"}));
    // The single selection is emptied before the set is made, so the menu is built from the set
    // alone.
    c.vm.setSelectedLayer(nullptr);
    c.vm.setMultiSelection({layerId(a), layerId(b)});
    EXPECT_EQ(items(c.view().makeContextMenu()), items(QStringList{"Save As...", "-", "Duplicate", "Delete", "-", kArrange, "-"} + kAlign +
               QStringList{"-", "Invert Selection", "-", "Lock Layer"}));
    // The third layer adds the Distribute items; with two the menu had only the Align ones.
    c.vm.setMultiSelection({layerId(a), layerId(b), layerId(d)});
    EXPECT_EQ(items(c.view().makeContextMenu()), items(QStringList{"Save As...", "-", "Duplicate", "Delete", "-", kArrange, "-"} + kAlign +
               QStringList{"-", "Distribute Horizontally", "Distribute Vertically", "-", "Invert Selection", "-",
                           "Lock Layer"}));

    d->setLocked(true);
    c.vm.setMultiSelection({});
    c.vm.setSelectedLayer(a);
    // In the single-selection list above, index 0 is "Save As..." and index 10 is "Lock Layer", so
    // mid(10) compares just the tail, where the locked `d` adds "Unlock All Layers".
    EXPECT_EQ(items(c.view().makeContextMenu()).mid(10), items(QStringList{"Lock Layer", "Unlock All Layers"}));
    c.vm.setSelectedLayer(nullptr);
    // With nothing selected the groups between the first two separators vanish but both separators
    // stay, which is why two "-" stand side by side.
    EXPECT_EQ(items(c.view().makeContextMenu()), items(QStringList{"Save As...", "-", "-", "Invert Selection", "-", "Unlock All Layers"}));
    d->setLocked(false);
}

TEST(CanvasContextMenu, ARightClickSelectsWhatItHitsUnlessAPictureShieldsIt) {
    const LayerPtr a = box({10, 10, 60, 60}), b = box({100, 10, 60, 60});
    KeyCanvas c({a, b});
    c.vm.setCurrentTool(ToolKind::rect);
    c.vm.setMultiSelection({layerId(a), layerId(b)});
    c.vm.setCurrentTool(ToolKind::selection);
    GestureCanvas::deliver();
    // The set is made again once the tool change has been delivered, so the right click starts
    // from two selected layers whatever that change did to the first set.
    c.vm.setMultiSelection({layerId(a), layerId(b)});
    // Inside the set: kept, with its Align items.
    EXPECT_TRUE(items(c.view().contextMenuAt({30, 30})).contains(QStringLiteral("Align Left")));
    EXPECT_EQ(c.vm.multiSelection().size(), 2u);

    c.vm.setMultiSelection({});
    c.vm.setCurrentTool(ToolKind::ellipse);
    // The point lies in `b`, which spans x 100 to 160. The returned menu belongs to the caller,
    // and it is deleted at once because only the effects on selection and tool matter here.
    delete c.view().contextMenuAt({120, 30});
    EXPECT_EQ(c.vm.selectedLayer(), b);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);

    // A locked pasted picture over `a` shields it.
    auto picture = PasteImageLayer::make({filledImage(10, 10, Qt::green), QRectF(0, 0, 80, 80)});
    picture->setLocked(true);
    // The picture comes last in the list and so lies on top. It covers 0 to 80 both ways, which
    // takes in all of `a` but stops short of `b` at x 100.
    c.vm.setLayers({a, b, picture});
    // Selecting `b` first makes the outcome visible: had the click reached `a` or picked the
    // picture, the selection would no longer be `b`.
    c.vm.setSelectedLayer(b);
    delete c.view().contextMenuAt({30, 30});
    EXPECT_EQ(c.vm.selectedLayer(), b);
}

TEST(CanvasContextMenu, EditingHidesTheMenuAndDisablesTheSelectionCommands) {
    const LayerPtr a = box({10, 10, 60, 60}), b = box({100, 10, 60, 60}), d = box({200, 10, 60, 60});
    KeyCanvas c({a, b, d});
    c.vm.setMultiSelection({layerId(a), layerId(b), layerId(d)});
    // Checked before the field opens, with three layers selected, so the refusal in the loop below
    // comes from the editing and not from too small a selection.
    EXPECT_TRUE(ResponderChain::validate(EditorCommand::distributeSelectionVertical, &c.view()));
    EXPECT_FALSE(ResponderChain::validate(EditorCommand::zoomIn, &c.view())); // the container's
    c.view().beginTextEditing(nullptr, false, {300, 200});
    // The same call returns a menu when no field is open; during editing it returns null, so there
    // is nothing to delete.
    EXPECT_EQ(c.view().contextMenuAt({30, 30}), nullptr);
    for (EditorCommand command : EditorCommands::allCases()) {
        // Commands the canvas does not handle are skipped, because their answer would come from
        // elsewhere in the chain.
        if (!c.view().handles(command))
            continue;
        const QString name = EditorCommands::toRaw(command);
        const bool alwaysOn = command == EditorCommand::copy || command == EditorCommand::paste ||
                              command == EditorCommand::undo || command == EditorCommand::redo ||
                              command == EditorCommand::saveDocument || command == EditorCommand::saveDocumentAs;
        // Validation starts at the field, as it would with the focus there. Comparing with
        // alwaysOn checks both directions: the six listed commands must be enabled and every other
        // command the canvas handles must be disabled.
        EXPECT_EQ(ResponderChain::validate(command, c.field()), alwaysOn) << name.toStdString();
    }
    // The commands go nowhere while the field is open.
    ResponderChain::perform(EditorCommand::deleteSelection, c.field());
    EXPECT_EQ(c.vm.layers().size(), 3u);
}

// Asks the canvas directly, without the chain, with no layer selected and then with two.
TEST(CanvasContextMenu, ValidationCountsTheSelection) {
    const LayerPtr a = box({10, 10, 60, 60}), b = box({100, 10, 60, 60});
    KeyCanvas c({a, b});
    CanvasView& v = c.view();
    EXPECT_FALSE(v.validate(EditorCommand::alignSelectionLeft));
    EXPECT_FALSE(v.validate(EditorCommand::deleteSelection));
    EXPECT_FALSE(v.validate(EditorCommand::unlockAllLayers));
    // These two need no selection, unlike the align and delete commands above.
    EXPECT_TRUE(v.validate(EditorCommand::selectAllLayersMenu));
    EXPECT_TRUE(v.validate(EditorCommand::trimBorders));
    c.vm.setMultiSelection({layerId(a), layerId(b)});
    EXPECT_TRUE(v.validate(EditorCommand::alignSelectionLeft));
    // Two layers are enough to align but not to distribute, and already too many for Select
    // Similar.
    EXPECT_FALSE(v.validate(EditorCommand::distributeSelectionHorizontal));
    EXPECT_FALSE(v.validate(EditorCommand::selectSimilarMenu));
    // The lock is set on the layer itself, and the canvas reads it at the next validation without
    // being told.
    a->setLocked(true);
    EXPECT_TRUE(v.validate(EditorCommand::unlockAllLayers));
    v.perform(EditorCommand::unlockAllLayers);
    EXPECT_FALSE(a->isLocked());
    // Unlocking changes the layer but leaves no undo step.
    EXPECT_EQ(c.undoSteps(), 0u);
}

TEST(CanvasContextMenu, ARealRightClickOpensTheMenuAndItsItemsRunThroughTheChain) {
    const LayerPtr a = box({50, 50, 80, 80});
    KeyCanvas c({a});
    // The click is sent in screen coordinates, so the canvas point is converted first; {90, 90}
    // lies within the box, which spans 50 to 130.
    c.input.click(c.window.globalOf({90, 90}), Qt::RightButton);
    // The popup appears only once the application has processed the click, hence the wait. The
    // assertions stop the test here because the code below dereferences the menu.
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(c.vm.selectedLayer(), a);
    QAction* duplicate = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Duplicate"))
            duplicate = action;
    ASSERT_NE(duplicate, nullptr);
    menu->close();
    // Triggering the action directly runs its command without a second click; one layer becoming
    // two shows that the command reached the canvas.
    duplicate->trigger();
    EXPECT_EQ(c.vm.layers().size(), 2u);
}
