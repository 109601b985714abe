#include "inspector/HighlighterRestyle.h"

#include "editor/DeviceColor.h"
#include "editor/EditorVM.h"
#include "layers/HighlighterLayer.h"

#include <algorithm>

namespace vesk {

bool restyleSelectedHighlighter(EditorVM& vm, const CodableColor& color) {
    const LayerPtr selected = vm.selectedLayer();
    const auto highlighter = std::dynamic_pointer_cast<const HighlighterLayer>(selected);
    if (!highlighter)
        return false;
    const LayerList& layers = vm.layers();
    if (std::find(layers.begin(), layers.end(), selected) == layers.end())
        return false;
    if (sameDeviceRGBColor(highlighter->fields().color, color))
        return false;
    EditorVM::Snapshot before = vm.makeSnapshot();
    HighlighterLayer::Fields fields = highlighter->fields();
    fields.color = color;
    LayerPtr replacement = HighlighterLayer::make(fields, highlighter->base());
    vm.replaceLayer(selected, replacement);
    vm.setSelectedLayer(replacement);
    vm.pushUndo(std::move(before));
    return true;
}

} // namespace vesk
