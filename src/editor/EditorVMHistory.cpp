// Undo and redo: snapshots of the document, recorded before each edit.

#include "editor/EditorVM.h"

#include <unordered_map>

namespace vesk {
namespace {

qint64 imageBytes(const QImage& image) { return qint64(image.bytesPerLine()) * image.height(); }

} // namespace

EditorVM::Snapshot EditorVM::makeSnapshot() const {
    return Snapshot{m_baseImage, m_baseIdentity, m_layers, m_canvasRect, m_outputScale};
}

void EditorVM::trimHistory(std::vector<Snapshot>& stack) {
    if (stack.size() > kMaxHistoryEntries)
        stack.erase(stack.begin(), stack.end() - kMaxHistoryEntries);
    // Entries share their image until an edit replaces it, so an image is counted once
    // however many entries hold it (a run of layer edits on a large screenshot keeps its
    // full history); only distinct images add up.
    std::unordered_map<qint64, int> holders;
    qint64 total = 0;
    for (const Snapshot& entry : stack)
        if (holders[entry.baseImage.cacheKey()]++ == 0)
            total += imageBytes(entry.baseImage);
    std::size_t dropped = 0;
    while (stack.size() - dropped > 1 && total > kMaxHistoryBytes) {
        const QImage& oldest = stack[dropped].baseImage;
        if (--holders[oldest.cacheKey()] == 0)
            total -= imageBytes(oldest);
        ++dropped;
    }
    stack.erase(stack.begin(), stack.begin() + std::ptrdiff_t(dropped));
}

void EditorVM::recordUndoStep(Snapshot before) {
    m_undoStack.push_back(std::move(before));
    trimHistory(m_undoStack);
    m_redoStack.clear();
}

void EditorVM::pushUndo(Snapshot before) {
    recordUndoStep(std::move(before));
    growCanvasToFitLayers();
}

void EditorVM::undo() { stepHistory(m_undoStack, m_redoStack); }

void EditorVM::redo() { stepHistory(m_redoStack, m_undoStack); }

void EditorVM::stepHistory(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty())
        return;
    const Snapshot target = std::move(from.back());
    from.pop_back();
    to.push_back(makeSnapshot());
    trimHistory(to);
    restore(target);
}

void EditorVM::restore(const Snapshot& snapshot) {
    // The same image coming back (an undo of a layer edit) keeps the caches made from it,
    // the encoded PNG among them; any other image drops them.
    const bool sameImage = snapshot.baseImage.cacheKey() == m_baseImage.cacheKey() &&
                           snapshot.baseImage.isNull() == m_baseImage.isNull();
    m_baseImage = snapshot.baseImage;
    if (!sameImage)
        baseImageDidChange();
    storeBaseIdentity(snapshot.baseIdentity);
    setLayers(snapshot.layers);
    setCanvasRect(snapshot.canvasRect);
    storeOutputScale(snapshot.outputScale);
    setPendingOutputWidthText(std::nullopt);
    setPendingOutputHeightText(std::nullopt);
    if (m_selectedLayer && !contains(layerId(m_selectedLayer)))
        setSelectedLayer(nullptr);
    if (!m_multiSelection.empty())
        setMultiSelection({});
    m_arrowKeyMergeSnapshot.reset();
}

} // namespace vesk
