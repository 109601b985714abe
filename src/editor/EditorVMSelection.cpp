// The set selection and the single selection: building the set, deleting, duplicating,
// locking and nudging what is selected.

#include "editor/EditorVM.h"

namespace vesk {
namespace {

// Layers the set-building commands may pick: neither locked nor an eraser stroke.
bool isEligible(const LayerPtr& layer) {
    return !layer->isLocked() && layer->kind() != LayerKind::eraserStroke;
}

constexpr double kDuplicateOffset = 20;

} // namespace

LayerList EditorVM::selectedSetLayers() const {
    LayerList selected;
    for (const LayerPtr& layer : m_layers)
        if (m_multiSelection.contains(layerId(layer)))
            selected.push_back(layer);
    return selected;
}

void EditorVM::setLayerAt(std::size_t index, LayerPtr layer) {
    LayerList next = m_layers;
    next[index] = std::move(layer);
    setLayers(std::move(next));
}

// A new set selection replaces the single selection and the arrow panel's target.
void EditorVM::takeSetSelection(LayerIdSet selection) {
    setMultiSelection(std::move(selection));
    setSelectedLayer(nullptr);
    setPanelTargetArrow(nullptr);
    m_arrowKeyMergeSnapshot.reset();
}

void EditorVM::forgetSelectedLayerIfGone() {
    if (m_selectedLayer && !contains(layerId(m_selectedLayer)))
        setSelectedLayer(nullptr);
}

// The arrow panel follows its arrow to the copy that replaces it.
void EditorVM::followPanelArrow(const LayerPtr& old, const LayerPtr& copy) {
    if (old && copy && old->kind() == LayerKind::arrow && m_panelTargetArrow.get() == old.get() &&
        copy->kind() == LayerKind::arrow)
        setPanelTargetArrow(std::static_pointer_cast<const ArrowLayer>(copy));
}

void EditorVM::selectAllLayers() {
    LayerIdSet eligible;
    for (const LayerPtr& layer : m_layers)
        if (isEligible(layer))
            eligible.insert(layerId(layer));
    if (eligible.empty())
        return;
    takeSetSelection(std::move(eligible));
}

void EditorVM::selectSimilarLayers(const LayerPtr& reference) {
    if (!reference || reference->kind() == LayerKind::eraserStroke || reference->isLocked())
        return;
    LayerIdSet similar;
    for (const LayerPtr& layer : m_layers)
        if (isEligible(layer) && layer->toolKind() == reference->toolKind())
            similar.insert(layerId(layer));
    if (similar.size() < 2)
        return;
    takeSetSelection(std::move(similar));
}

void EditorVM::invertLayerSelection() {
    if (m_layers.empty())
        return;
    LayerIdSet selected = m_multiSelection;
    if (m_selectedLayer)
        selected.insert(layerId(m_selectedLayer));
    LayerIdSet inverted;
    for (const LayerPtr& layer : m_layers)
        if (isEligible(layer) && !selected.contains(layerId(layer)))
            inverted.insert(layerId(layer));
    takeSetSelection(std::move(inverted));
}

void EditorVM::selectAllMosaicLayers() {
    LayerIdSet mosaics;
    for (const LayerPtr& layer : m_layers)
        if (layer->kind() == LayerKind::mosaic && !layer->isLocked())
            mosaics.insert(layerId(layer));
    if (mosaics.empty())
        return;
    takeSetSelection(std::move(mosaics));
}

void EditorVM::deleteSelection() {
    if (m_multiSelection.empty())
        return;
    recordUndoStep();
    LayerList kept;
    for (const LayerPtr& layer : m_layers)
        if (!m_multiSelection.contains(layerId(layer)))
            kept.push_back(layer);
    setLayers(std::move(kept));
    setMultiSelection({});
    forgetSelectedLayerIfGone();
    m_arrowKeyMergeSnapshot.reset();
}

void EditorVM::duplicateSelection() {
    if (!m_multiSelection.empty()) {
        m_arrowKeyMergeSnapshot.reset();
        recordUndoStep();
        // Copies go on top of the whole list, in the order of the layers they copy.
        LayerIdSet copies;
        for (const LayerPtr& layer : selectedSetLayers()) {
            LayerPtr copy = layer->offsetBy(kDuplicateOffset, kDuplicateOffset);
            if (!copy)
                continue;
            copies.insert(layerId(copy));
            appendLayerWithoutUndo(std::move(copy));
        }
        setMultiSelection(std::move(copies));
        setSelectedLayer(nullptr);
        setPanelTargetArrow(nullptr);
        growCanvasToFitLayers();
    } else if (m_selectedLayer) {
        const LayerPtr original = m_selectedLayer;
        LayerPtr copy = original->offsetBy(kDuplicateOffset, kDuplicateOffset);
        if (!copy)
            return;
        m_arrowKeyMergeSnapshot.reset();
        recordUndoStep();
        appendLayerWithoutUndo(copy);
        setSelectedLayer(copy);
        followPanelArrow(original, copy);
        growCanvasToFitLayers();
    }
}

void EditorVM::lockSelection() {
    const bool hadSingle = m_selectedLayer != nullptr;
    const bool hadSet = !m_multiSelection.empty();
    if (hadSingle) {
        m_selectedLayer->setLocked(true);
        setSelectedLayer(nullptr);
        setPanelTargetArrow(nullptr);
    }
    if (hadSet) {
        for (LayerId id : m_multiSelection)
            if (const std::ptrdiff_t index = indexOf(id); index >= 0)
                m_layers[std::size_t(index)]->setLocked(true);
        setMultiSelection({});
    }
    if (!hadSingle && !hadSet)
        return;
    m_arrowKeyMergeSnapshot.reset();
    // The lock flags changed in place, without a store into a published property.
    announceChange();
}

void EditorVM::openNudgeRun() {
    if (m_arrowKeyMergeSnapshot)
        return; // the run's undo step is already recorded
    m_arrowKeyMergeSnapshot = makeSnapshot();
    recordUndoStep(*m_arrowKeyMergeSnapshot);
}

void EditorVM::nudgeMultiSelection(double dx, double dy) {
    if (m_multiSelection.empty() || (dx == 0 && dy == 0))
        return;
    openNudgeRun();
    // The list before the moves holds the old objects until the set is rebuilt, so no
    // copy made here can take the identity of a layer being replaced.
    const LayerList before = m_layers;
    LayerIdSet moved;
    for (std::size_t j = 0; j < before.size(); ++j) {
        if (!m_multiSelection.contains(layerId(before[j])))
            continue;
        LayerPtr copy = before[j]->offsetBy(dx, dy);
        if (!copy)
            continue;
        moved.insert(layerId(copy));
        setLayerAt(j, std::move(copy));
    }
    setMultiSelection(std::move(moved));
    forgetSelectedLayerIfGone();
    growCanvasToFitLayers();
}

void EditorVM::nudgeSelectedLayer(double dx, double dy) {
    if (dx == 0 && dy == 0)
        return;
    if (!m_selectedLayer)
        return;
    const std::ptrdiff_t index = indexOf(layerId(m_selectedLayer));
    if (index < 0)
        return;
    const LayerPtr original = m_selectedLayer;
    LayerPtr copy = original->offsetBy(dx, dy);
    if (!copy)
        return;
    openNudgeRun();
    setLayerAt(std::size_t(index), copy);
    setSelectedLayer(copy);
    followPanelArrow(original, copy);
    growCanvasToFitLayers();
}

} // namespace vesk
