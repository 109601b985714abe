/*
 * Holds the editor model's basic stores and the invalidation behind them. A setter stores its
 * value, updates the caches that depend on it, then emits its own signal followed by `changed()`,
 * so a handler that renders at once meets no outdated composite. Staleness is tracked by three
 * counters for base, eraser and render state: a cache made at an older count is either dropped or
 * kept as material for the next render.
 */
#include "editor/EditorVM.h"

#include "editor/EditorAlertPresenter.h"
#include "editor/ToolStyleState.h"

namespace vesk {

// The canvas takes its size from `m_baseImage`, since the parameter is already moved from; this
// relies on `m_baseImage` being declared before `m_canvasRect`.
EditorVM::EditorVM(QImage baseImage, QObject* parent)
    : QObject(parent),
      m_baseImage(std::move(baseImage)),
      m_baseIdentity(QUuid::createUuid()),
      m_canvasRect(0, 0, m_baseImage.width(), m_baseImage.height()),
      m_styles(new ToolStyleState(this)) {
    forwardStyleChanges();
    applyCanvasSizedDefaults();
}

EditorVM::~EditorVM() = default;

void EditorVM::setLayers(LayerList layers) {
    // Must come first: the signature pass in `layersDidChange()` dereferences every entry.
    std::erase(layers, nullptr);
    m_layers = std::move(layers);
    layersDidChange();
    emit layersChanged();
    emit changed();
}

void EditorVM::setCanvasRect(const QRectF& rect) {
    m_canvasRect = rect;
    ++m_renderRevision; // also makes the effect sources stale
    dropComposite();
    emit canvasRectChanged();
    emit changed();
}

void EditorVM::setPendingOutputWidthText(std::optional<QString> text) {
    m_pendingOutputWidthText = std::move(text);
    emit pendingOutputWidthTextChanged();
    emit changed();
}

void EditorVM::setPendingOutputHeightText(std::optional<QString> text) {
    m_pendingOutputHeightText = std::move(text);
    emit pendingOutputHeightTextChanged();
    emit changed();
}

void EditorVM::setOutputLockRatio(bool lock) {
    m_outputLockRatio = lock;
    emit outputLockRatioChanged();
    emit changed();
}

void EditorVM::setCurrentTool(ToolKind tool) {
    m_currentTool = tool;
    emit currentToolChanged();
    emit changed();
}

void EditorVM::setSelectedLayer(LayerPtr layer) {
    m_selectedLayer = std::move(layer);
    emit selectedLayerChanged();
    emit changed();
}

void EditorVM::setMultiSelection(LayerIdSet selection) {
    m_multiSelection = std::move(selection);
    // Holders are looked up in the current list, so new layers must be stored before they are
    // selected, as `applyOffsets` does with its moved copies.
    m_multiSelectionLayers.clear();
    for (const LayerPtr& layer : m_layers)
        if (m_multiSelection.contains(layerId(layer)))
            m_multiSelectionLayers.push_back(layer);
    emit multiSelectionChanged();
    emit changed();
}

void EditorVM::clearMultiSelection() {
    if (!m_multiSelection.empty())
        setMultiSelection({});
    // Outside the test because nudging the single selected layer also opens a run, with the set
    // empty.
    m_arrowKeyMergeSnapshot.reset();
}

void EditorVM::setPanelTargetArrow(ArrowPtr arrow) {
    m_panelTargetArrow = std::move(arrow);
    emit panelTargetArrowChanged();
    emit changed();
}

void EditorVM::storeBaseImage(QImage image) {
    m_baseImage = std::move(image);
    baseImageDidChange();
}

void EditorVM::storeBaseIdentity(QUuid identity) {
    m_baseIdentity = identity;
    emit baseIdentityChanged();
    emit changed();
}

// Leaves the render revision alone: the composite is made at one pixel per image pixel, whatever
// the scale.
void EditorVM::storeOutputScale(ImageOutputScale scale) {
    m_outputScale = scale;
    emit outputScaleChanged();
    emit changed();
}

void EditorVM::baseImageDidChange() {
    ++m_baseRevision;
    ++m_renderRevision;
    m_cachedBasePNG.reset();
    m_cachedErasedBase.reset();
    // These edits describe areas of the erased image just dropped.
    m_erasedBaseEdits.clear();
    dropComposite();
    m_cachedEffectSources.reset();
}

void EditorVM::dropComposite() {
    if (!m_cachedComposite)
        return;
    // Moved out before the reset destroys the cache entry.
    m_spareBitmap = std::move(m_cachedComposite->image);
    m_cachedComposite.reset();
}

std::vector<LayerId> EditorVM::computeEraserLayerSignature() const {
    std::vector<LayerId> signature;
    for (const LayerPtr& layer : m_layers)
        if (layer->kind() == LayerKind::eraserStroke)
            signature.push_back(layerId(layer));
    return signature;
}

void EditorVM::layersDidChange() {
    ++m_renderRevision;
    std::vector<LayerId> signature = computeEraserLayerSignature();
    // Only a change in the set or order of eraser strokes touches the erased base; every
    // other edit keeps it.
    if (signature != m_eraserLayerSignature) {
        // With strokes A and B, adding an arrow keeps [A, B] and this count; adding stroke C, or
        // swapping A and B, raises it.
        ++m_eraserRevision;
        m_eraserLayerSignature = std::move(signature);
        // The erased base is stale now but stays: strokes added or grown are cut into it.
    }
    // The effect sources are stale now (the revision moved on) but stay for reuse.
    dropComposite();
}

} // namespace vesk

#include "moc_EditorVM.cpp"
