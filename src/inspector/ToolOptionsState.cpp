/*
 * Implements the one-step undo of a slider drag and the setters of the Customize choices. A drag
 * runs begin(), noteChanged() and end() in that order, while the setters share store(), which
 * signals only a real change.
 */
#include "inspector/ToolOptionsState.h"

#include "editor/EditorVM.h"

namespace vesk {

void SliderDragUndo::begin(const EditorVM& vm) {
    m_snapshot = vm.makeSnapshot();
    m_changed = false;
}

void SliderDragUndo::end(EditorVM& vm) {
    std::optional<EditorSnapshot> snapshot = std::move(m_snapshot);
    const bool changed = m_changed;
    // A moved-from optional still holds a value, so without this reset isDragging() would stay
    // true. Clearing before pushUndo also means the drag is already over when the undo step is
    // added.
    m_snapshot.reset();
    m_changed = false;
    if (snapshot && changed)
        vm.pushUndo(std::move(*snapshot));
}

template <typename T> void ToolOptionsState::store(std::optional<T>& field, std::optional<T> value) {
    // Two unset values compare equal too, so clearing an empty choice emits nothing.
    if (field == value)
        return;
    field = std::move(value);
    emit diyChanged();
}

void ToolOptionsState::setMosaicDIYBlockSize(std::optional<double> value) { store(m_mosaicDIYBlockSize, value); }
void ToolOptionsState::setMosaicDIYBlurRadius(std::optional<double> value) { store(m_mosaicDIYBlurRadius, value); }
void ToolOptionsState::setActiveMosaicDIYStyle(std::optional<MosaicStyle> style) {
    store(m_activeMosaicDIYStyle, style);
}
void ToolOptionsState::setCutOutDIYOrientation(std::optional<CutOutOrientation> value) {
    store(m_cutOutDIYOrientation, value);
}
void ToolOptionsState::setCutOutDIYEdgeStyle(std::optional<CutOutEdgeStyle> value) {
    store(m_cutOutDIYEdgeStyle, value);
}
void ToolOptionsState::setCutOutDIYDensity(std::optional<double> value) { store(m_cutOutDIYDensity, value); }
void ToolOptionsState::setCutOutDIYDepth(std::optional<double> value) { store(m_cutOutDIYDepth, value); }

} // namespace vesk
