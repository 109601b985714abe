// The tool styles of the open image, reached through the model: the canvas-sized
// defaults, adopting a selected layer's style, recent styles, and applying a recent style
// with the restyle of the selected mosaic or highlighter.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "layers/HighlighterLayer.h"

namespace vesk {

// Tool styles are published properties of the model like any other: every change of
// one is followed by the model's changed().
void EditorVM::forwardStyleChanges() {
#define VESK_FORWARD_STYLE_CHANGE(Type, name, Name, init) \
    connect(m_styles, &ToolStyleState::name##Changed, this, &EditorVM::changed);
    VESK_TOOL_STYLE_PROPERTIES(VESK_FORWARD_STYLE_CHANGE)
#undef VESK_FORWARD_STYLE_CHANGE
    connect(m_styles, &ToolStyleState::recentStylesByToolChanged, this, &EditorVM::changed);
}

void EditorVM::applyCanvasSizedDefaults() { m_styles->applyCanvasSizedDefaults(m_canvasRect.size()); }

void EditorVM::adoptCutOutStyle(const CutOutLayer& layer) { m_styles->adoptCutOutStyle(layer); }
void EditorVM::adoptCalloutStyle(const CalloutLayer& layer) { m_styles->adoptCalloutStyle(layer); }
void EditorVM::adoptMosaicStyle(const MosaicLayer& layer) { m_styles->adoptMosaicStyle(layer); }
void EditorVM::adoptHighlighterStyle(const HighlighterLayer& layer) { m_styles->adoptHighlighterStyle(layer); }

ToolStyleSnapshot EditorVM::currentToolStyle() const { return m_styles->toolStyle(m_currentTool); }
ArrowLineStyle EditorVM::currentLineStyle() const { return m_styles->lineStyle(m_currentTool); }
std::pair<ShadowStyle, double> EditorVM::currentShadowAndOpacity() const {
    return m_styles->shadowAndOpacity(m_currentTool);
}

// Normalised for the tool it is asked for, so a style recorded for one tool never takes
// the line style, shadow or opacity of whichever tool happens to be current.
ToolStyleSnapshot EditorVM::normalizedToolStyle(ToolKind tool) const { return m_styles->normalizedToolStyle(tool); }

void EditorVM::recordRecentStyle(ToolKind tool) { m_styles->recordRecentStyle(tool); }

void EditorVM::updateSelectedMosaic(const MosaicRestyle& restyle) {
    updateSelectedMosaic(restyle, {.blockSize = m_styles->mosaicBlockSize(), .blurRadius = m_styles->blurRadius()});
}

void EditorVM::applyToolStyle(const ToolStyleSnapshot& style, ToolKind tool) {
    m_styles->applyToolStyle(style, tool);
    if (tool == ToolKind::mosaic) {
        // The layer keeps its own corner radius.
        const ToolStyleState::MosaicRestyle r = m_styles->mosaicRestyle();
        updateSelectedMosaic({.style = r.style, .amount = r.amount, .solidColor = r.solidColor, .shape = r.shape});
    } else if (tool == ToolKind::highlighter) {
        restyleSelectedHighlighter();
    }
}

void EditorVM::restyleSelectedHighlighter() {
    if (!m_selectedLayer || m_selectedLayer->kind() != LayerKind::highlighter || !contains(layerId(m_selectedLayer)))
        return;
    const LayerPtr old = m_selectedLayer;
    LayerPtr restyled = m_styles->restyledHighlighter(static_cast<const HighlighterLayer&>(*old));
    if (!restyled)
        return; // already looks so: no undo step
    Snapshot before = makeSnapshot();
    replaceLayer(old, restyled);
    setSelectedLayer(std::move(restyled));
    pushUndo(std::move(before));
}

} // namespace vesk
