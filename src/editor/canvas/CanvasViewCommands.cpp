// The canvas's commands as the menus reach them through the responder chain: what each
// does, when it is enabled, and the context menu that lists them.

#include "editor/canvas/CanvasView.h"

#include "editor/EditorVM.h"
#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/ResponderChain.h"
#include "foundation/Localization.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace vesk {
namespace {

using C = EditorCommand;

// validate reports a command missing from this list as enabled whatever the selection, and perform
// does not hold it back during a text edit, so a new command that works on layers belongs here.
bool isSelectionCommand(C c) {
    switch (c) {
    case C::selectAllLayersMenu:
    case C::invertLayerSelection:
    case C::selectSimilarMenu:
    case C::deselectAllMenu:
    case C::deleteSelection:
    case C::duplicateSelection:
    case C::bringLayerForward:
    case C::sendLayerBackward:
    case C::bringLayerToFront:
    case C::sendLayerToBack:
    case C::lockSelection:
    case C::unlockAllLayers:
    case C::alignSelectionLeft:
    case C::alignSelectionHCenter:
    case C::alignSelectionRight:
    case C::alignSelectionTop:
    case C::alignSelectionVCenter:
    case C::alignSelectionBottom:
    case C::distributeSelectionHorizontal:
    case C::distributeSelectionVertical:
    case C::trimBorders: return true;
    default: return false;
    }
}

// Serves two callers: validate only asks whether there is a value, to require more than one
// selected layer, and perform passes the value on to the model.
std::optional<SelectionAlignment> alignmentOf(C c) {
    switch (c) {
    case C::alignSelectionLeft: return SelectionAlignment::left;
    case C::alignSelectionHCenter: return SelectionAlignment::horizontalCenter;
    case C::alignSelectionRight: return SelectionAlignment::right;
    case C::alignSelectionTop: return SelectionAlignment::top;
    case C::alignSelectionVCenter: return SelectionAlignment::verticalCenter;
    case C::alignSelectionBottom: return SelectionAlignment::bottom;
    default: return std::nullopt;
    }
}

std::optional<LayerArrangement> arrangementOf(C c) {
    switch (c) {
    case C::bringLayerForward: return LayerArrangement::bringForward;
    case C::sendLayerBackward: return LayerArrangement::sendBackward;
    case C::bringLayerToFront: return LayerArrangement::bringToFront;
    case C::sendLayerToBack: return LayerArrangement::sendToBack;
    default: return std::nullopt;
    }
}

} // namespace

// A command is the canvas's own unless it is listed here, so a new one meant for the container or
// the video editor has to be added to the false cases.
bool CanvasView::handles(EditorCommand command) const {
    switch (command) {
    case C::zoomIn:
    case C::zoomOut:
    case C::zoomToFit:
    case C::actualSize: return false; // the container's
    case C::renameChapter:
    case C::splitChapter:
    case C::deleteChapterMarker:
    case C::addTrimRegion:
    case C::addSpeedRegion:
    case C::clearAllEdits:
    case C::extractFrameForOCR:
    case C::exportVideo:
    case C::showInFolder: return false; // the video editor's
    default: return true;
    }
}

bool CanvasView::validate(EditorCommand command) const {
    if (!isSelectionCommand(command))
        return true; // copy, paste, undo, redo and the save commands
    if (isEditingText())
        return false;
    // The selection lives in two places: one selected layer, or a set of ids. Either counts here,
    // but n counts the set alone, so a single selected layer gives hasSelection true with n at 0.
    const bool hasSelection = m_vm.selectedLayer() || !m_vm.multiSelection().empty();
    const std::size_t n = m_vm.multiSelection().size();
    if (alignmentOf(command))
        return n > 1;
    switch (command) {
    // Three layers at least: two have none between them to space out.
    case C::distributeSelectionHorizontal:
    case C::distributeSelectionVertical: return n > 2;
    case C::duplicateSelection:
    case C::bringLayerForward:
    case C::sendLayerBackward:
    case C::bringLayerToFront:
    case C::sendLayerToBack:
    case C::deleteSelection:
    case C::deselectAllMenu:
    case C::lockSelection: return hasSelection;
    case C::invertLayerSelection:
    case C::selectAllLayersMenu: return !m_vm.layers().empty();
    case C::selectSimilarMenu: return m_vm.selectedLayer() != nullptr;
    // With no layers, a canvas rectangle that differs from the default empty one is enough to
    // enable trimming.
    case C::trimBorders: return !m_vm.layers().empty() || m_vm.canvasRect() != QRectF();
    case C::unlockAllLayers:
        return std::any_of(m_vm.layers().begin(), m_vm.layers().end(), [](const LayerPtr& l) { return l->isLocked(); });
    default: return true;
    }
}

void CanvasView::perform(EditorCommand command) {
    // Trimming makes a new image from the composite without touching this one, so it
    // also runs while a text edit is open; the other selection commands do not.
    if (isSelectionCommand(command) && command != C::trimBorders && isEditingText())
        return;
    switch (command) {
    case C::copy: copyImage(); return;
    case C::paste: paste(); return;
    case C::undo:
    case C::redo:
        // The history must not move under an open edit: the edit ends first, kept as a
        // click outside the field keeps it, and the step it records is the one undone.
        endTextEditing(true);
        // Undo and redo can swap the layers under the canvas, so it is synced straight after.
        command == C::undo ? m_vm.undo() : m_vm.redo();
        syncNow();
        return;
    case C::saveDocument:
        // Without a main window port the save does nothing, and the command still counts as done.
        if (MainWindowPort* port = mainWindowPort())
            port->saveCurrentMedia();
        return;
    case C::saveDocumentAs:
        if (MainWindowPort* port = mainWindowPort())
            port->saveAsCurrentImage();
        return;
    case C::trimBorders: m_vm.trimBorders(); return;
    case C::selectAllLayersMenu: runSelectionCommand([this] { m_vm.selectAllLayers(); }); return;
    case C::invertLayerSelection: runSelectionCommand([this] { m_vm.invertLayerSelection(); }); return;
    case C::selectSimilarMenu:
        // The reference is held in its own pointer, so it stays valid whatever the tool switch
        // does to the selection.
        if (const LayerPtr reference = m_vm.selectedLayer()) {
            if (m_vm.currentTool() != ToolKind::selection)
                m_vm.setCurrentTool(ToolKind::selection);
            m_vm.selectSimilarLayers(reference);
            dropHover();
            syncNow();
        }
        return;
    case C::deselectAllMenu: deselectAll(); return;
    case C::deleteSelection:
        // The set goes first. Only when it is empty is the single layer deleted, and then the
        // selection is cleared by hand so that it does not keep pointing at the deleted layer.
        if (!m_vm.multiSelection().empty()) {
            m_vm.deleteSelection();
        } else if (const LayerPtr selected = m_vm.selectedLayer()) {
            m_vm.deleteLayer(selected);
            m_vm.setSelectedLayer(nullptr);
        }
        dropHover();
        syncNow();
        return;
    case C::duplicateSelection:
        m_vm.duplicateSelection();
        dropHover();
        syncNow();
        return;
    case C::lockSelection:
        m_vm.lockSelection();
        // The panel edits its target arrow, so it lets go of it and hides once the selection is
        // locked.
        m_vm.setPanelTargetArrow(nullptr);
        hideArrowPanel();
        resetSelectionDragState();
        syncNow();
        return;
    case C::unlockAllLayers: unlockAllLayers(); return;
    case C::distributeSelectionHorizontal:
    case C::distributeSelectionVertical:
        m_vm.distributeSelection(command == C::distributeSelectionHorizontal ? SelectionDistribution::horizontal
                                                                             : SelectionDistribution::vertical);
        resetSelectionDragState();
        syncNow();
        return;
    default: break;
    }
    // Only commands the switch did not return from get here. One that is neither an arrangement
    // nor an alignment, such as zoomIn, falls through both tests and does nothing.
    if (const auto arrangement = arrangementOf(command)) {
        m_vm.arrangeSelection(*arrangement);
        syncNow();
    } else if (const auto alignment = alignmentOf(command)) {
        m_vm.alignSelection(*alignment);
        // A layer move still under way builds each step from the layer as it was at the press, so
        // it is dropped here; otherwise its next event would bring the old position back.
        resetSelectionDragState();
        syncNow();
    }
}

// The common frame of select all and invert: it refuses during a text edit or on an empty canvas,
// and switches to the selection tool before the command runs, so that the new selection is made
// under the tool that works with it.
void CanvasView::runSelectionCommand(const std::function<void()>& command) {
    if (isEditingText() || m_vm.layers().empty())
        return;
    if (m_vm.currentTool() != ToolKind::selection)
        m_vm.setCurrentTool(ToolKind::selection);
    command();
    dropHover();
    syncNow();
}

// Clears both hover records, so neither keeps pointing at a layer a command has just deleted or
// replaced. It matters for the arrow panel too, which follows the hovered arrow ahead of its own
// target.
void CanvasView::dropHover() {
    m_hoveredArrow.reset();
    setHoveredGenericLayer(nullptr);
}

void CanvasView::resetSelectionDragState() {
    dropHover();
    // Only a layer move is dropped; any other gesture in m_pointer goes on.
    if (std::holds_alternative<PointerGesture::LayerMove>(m_pointer))
        m_pointer = PointerGesture::None{};
}

// Empties both forms of the selection, the single layer and the set, together with the state that
// hangs on them: the panel's target, the merge snapshot and the hover records.
void CanvasView::deselectAll() {
    m_vm.setSelectedLayer(nullptr);
    m_vm.setMultiSelection({});
    m_vm.setPanelTargetArrow(nullptr);
    m_vm.setArrowKeyMergeSnapshot(std::nullopt);
    hideArrowPanel();
    dropHover();
    syncNow();
}

void CanvasView::unlockAllLayers() {
    bool changed = false;
    for (const LayerPtr& layer : m_vm.layers())
        if (layer->isLocked()) {
            layer->setLocked(false); // the one property a layer changes in place
            changed = true;
        }
    // setLocked changes the layers without going through the model, so the model has to be told.
    // One announcement covers all of them, and none is made when nothing was locked.
    if (changed)
        m_vm.announceChange();
    syncNow();
    repaintAll();
}

// ----- Context menu -------------------------------------------------------------------

void CanvasView::contextMenuEvent(QContextMenuEvent* event) {
    // The event's position is in widget coordinates, while the layers' hit tests take image
    // coordinates.
    const QPointF p = imagePoint(QPointF(event->pos()));
    QMenu* menu = contextMenuAt(p);
    if (!menu)
        return;
    // popup returns at once, so the menu cannot be deleted here. As a child of the canvas it would
    // otherwise stay until the canvas goes, one more for every right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Picks the layer under the point, selects it if needed and builds the menu for the resulting
// selection. Returns null only during a text edit. When nothing is hit, the selection stays and
// the menu is for that.
QMenu* CanvasView::contextMenuAt(QPointF p) {
    if (isEditingText())
        return nullptr;
    // The topmost unlocked layer under the point; a locked pasted picture shields what
    // lies below it.
    LayerPtr hit;
    const LayerList& layers = m_vm.layers();
    // The list runs from bottom to top, so it is walked backwards to meet the topmost layer first.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const LayerPtr& layer = *it;
        if (!layer->hitTest(p))
            continue;
        if (layer->isLocked()) {
            // A locked picture ends the search with no hit; any other locked layer is passed over
            // and the one below it may be hit.
            if (layer->kind() == LayerKind::pasteImage)
                break;
            continue;
        }
        hit = layer;
        break;
    }
    // A right click on a layer already selected keeps the whole selection: with three layers in
    // the set, clicking one of them still offers the align and distribute items. A click on any
    // other layer makes it the only one selected.
    if (hit && hit != m_vm.selectedLayer() && !m_vm.multiSelection().contains(layerId(hit))) {
        if (m_vm.currentTool() != ToolKind::selection)
            m_vm.setCurrentTool(ToolKind::selection);
        m_vm.setMultiSelection({});
        m_vm.setSelectedLayer(hit);
        m_vm.setPanelTargetArrow(nullptr);
        m_vm.setArrowKeyMergeSnapshot(std::nullopt);
        dropHover();
        syncNow();
    }
    // Built last, because the items depend on the selection just made.
    return makeContextMenu();
}

QMenu* CanvasView::makeContextMenu() {
    auto* menu = new QMenu(this);
    // Items carry no target of their own: like the main menu's, they go up the responder
    // chain from the canvas.
    const auto add = [this](QMenu* into, const char* title, EditorCommand command) {
        QAction* action = into->addAction(localized(title));
        // The raw command is kept on the action too, so the item can be told apart without its
        // translated title.
        action->setData(EditorCommands::toRaw(command));
        connect(action, &QAction::triggered, this, [this, command] { ResponderChain::perform(command, this); });
    };
    // The same counts validate uses, but here they decide whether an item is listed at all.
    const bool hasSelection = m_vm.selectedLayer() || !m_vm.multiSelection().empty();
    const std::size_t n = m_vm.multiSelection().size();
    const bool anyLayers = !m_vm.layers().empty();
    const bool someLocked =
        std::any_of(m_vm.layers().begin(), m_vm.layers().end(), [](const LayerPtr& l) { return l->isLocked(); });

    add(menu, "Save As...", C::saveDocumentAs);
    menu->addSeparator();
    if (hasSelection) {
        add(menu, "Duplicate", C::duplicateSelection);
        add(menu, "Delete", C::deleteSelection);
    }
    if (m_vm.selectedLayer())
        add(menu, "Select Similar", C::selectSimilarMenu);
    if (hasSelection) {
        menu->addSeparator();
        QMenu* arrange = menu->addMenu(localized("Arrange"));
        add(arrange, "Bring Forward", C::bringLayerForward);
        add(arrange, "Bring to Front", C::bringLayerToFront);
        add(arrange, "Send Backward", C::sendLayerBackward);
        add(arrange, "Send to Back", C::sendLayerToBack);
    }
    // With two layers in the set only the align items appear, with three the distribute items as
    // well; a single selected layer leaves n at 0 and shows neither.
    if (n > 1) {
        menu->addSeparator();
        add(menu, "Align Left", C::alignSelectionLeft);
        add(menu, "Align Horizontal Center", C::alignSelectionHCenter);
        add(menu, "Align Right", C::alignSelectionRight);
        add(menu, "Align Top", C::alignSelectionTop);
        add(menu, "Align Vertical Center", C::alignSelectionVCenter);
        add(menu, "Align Bottom", C::alignSelectionBottom);
    }
    if (n > 2) {
        menu->addSeparator();
        add(menu, "Distribute Horizontally", C::distributeSelectionHorizontal);
        add(menu, "Distribute Vertically", C::distributeSelectionVertical);
    }
    if (anyLayers) {
        menu->addSeparator();
        add(menu, "Invert Selection", C::invertLayerSelection);
    }
    if (hasSelection) {
        menu->addSeparator();
        add(menu, "Lock Layer", C::lockSelection);
    }
    if (someLocked) {
        // Lock Layer, when present, has already opened this group with its own separator; a second
        // one would split the pair.
        if (!hasSelection)
            menu->addSeparator();
        add(menu, "Unlock All Layers", C::unlockAllLayers);
    }
    // Qt drops a separator that ends the menu from what it shows; the list keeps it.
    menu->setSeparatorsCollapsible(false);
    return menu;
}

} // namespace vesk
