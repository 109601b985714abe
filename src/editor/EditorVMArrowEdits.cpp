// The arrow properties panel's edits of one arrow.

#include "editor/EditorVM.h"

namespace vesk {

// Edits one arrow by swapping in a replacement. The target is the panel's arrow, or the selected
// one if the panel has none, and it must still be in the layer list. replaceSelectedArrow records
// an undo step per edit; setSelectedArrowStrokeWidth records none, so its changes become one step
// only between beginArrowPropertiesEdit and endArrowPropertiesEdit.
EditorVM::ArrowPtr EditorVM::arrowEditTarget() const {
    ArrowPtr target = m_panelTargetArrow;
    if (!target && m_selectedLayer && m_selectedLayer->kind() == LayerKind::arrow)
        target = std::static_pointer_cast<const ArrowLayer>(m_selectedLayer);
    if (!target || !contains(target.get()))
        return nullptr;
    return target;
}

// Puts `arrow` in place of the target at `index` and points the panel and the selection
// at it.
void EditorVM::putArrow(std::size_t index, ArrowPtr arrow) {
    const LayerPtr old = m_layers[index];
    LayerList next = m_layers;
    next[index] = arrow;
    setLayers(std::move(next));
    // An edit that reached the arrow through the selection leaves the panel without a target.
    if (m_panelTargetArrow)
        setPanelTargetArrow(arrow);
    if (m_selectedLayer == old)
        setSelectedLayer(arrow);
}

void EditorVM::replaceSelectedArrow(const std::function<ArrowPtr(const ArrowLayer&)>& edit) {
    const ArrowPtr target = arrowEditTarget();
    if (!target)
        return;
    ArrowPtr replacement = edit(*target);
    if (!replacement)
        return;
    // Recorded after the null check, so a refused edit leaves no step, and before the swap, so
    // undo brings the old arrow back.
    recordUndoStep();
    putArrow(std::size_t(indexOf(target.get())), std::move(replacement));
    growCanvasToFitLayers();
}

void EditorVM::setSelectedArrowStrokeWidth(double width) {
    const ArrowPtr target = arrowEditTarget();
    if (!target)
        return;
    putArrow(std::size_t(indexOf(target.get())), target->withStrokeWidth(width));
}

void EditorVM::beginArrowPropertiesEdit() { m_arrowPropPreEditSnapshot = makeSnapshot(); }

void EditorVM::endArrowPropertiesEdit() {
    if (!m_arrowPropPreEditSnapshot)
        return;
    Snapshot before = std::move(*m_arrowPropPreEditSnapshot);
    // Emptied so that a second end without a new begin adds no step.
    m_arrowPropPreEditSnapshot.reset();
    recordUndoStep(std::move(before));
    growCanvasToFitLayers();
}

} // namespace vesk
