// The layer list and the canvas geometry that follows it.

#include "editor/EditorVM.h"
#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk {

// Changes the layer list by copying it, editing the copy and passing that to setLayers, and works
// out the canvas that the layers need. Layers are matched by pointer, not by content. Adding,
// deleting and the canvas setter here record an undo step first; the replace and WithoutUndo
// methods leave that to their caller.
std::ptrdiff_t EditorVM::indexOf(LayerId layer) const {
    const auto it = std::find_if(m_layers.begin(), m_layers.end(), [layer](const LayerPtr& l) { return l.get() == layer; });
    return it == m_layers.end() ? -1 : it - m_layers.begin();
}

void EditorVM::addLayer(LayerPtr layer) {
    if (!layer)
        return;
    recordUndoStep();
    LayerList next = m_layers;
    next.push_back(std::move(layer));
    setLayers(std::move(next));
}

void EditorVM::addLayers(const LayerList& added) {
    LayerList next = m_layers;
    for (const LayerPtr& layer : added)
        if (layer)
            next.push_back(layer);
    // An empty list or one of only null layers ends here, without an undo step.
    if (next.size() == m_layers.size())
        return;
    recordUndoStep();
    setLayers(std::move(next));
    // Runs after setLayers so that it measures the new layers; the step above holds the old canvas
    // too, so one undo reverts both.
    growCanvasToFitLayers();
}

void EditorVM::deleteLayer(const LayerPtr& layer) {
    // The step comes first, so deleting a layer that is gone still leaves one (which
    // restores the same state).
    recordUndoStep();
    LayerList next = m_layers;
    std::erase(next, layer);
    setLayers(std::move(next));
}

void EditorVM::appendLayerWithoutUndo(LayerPtr layer) {
    if (!layer)
        return;
    LayerList next = m_layers;
    next.push_back(std::move(layer));
    setLayers(std::move(next));
}

void EditorVM::replaceLayer(const LayerPtr& old, LayerPtr replacement) {
    const std::ptrdiff_t index = indexOf(layerId(old));
    if (index < 0 || !replacement)
        return;
    LayerList next = m_layers;
    next[std::size_t(index)] = std::move(replacement);
    setLayers(std::move(next));
}

void EditorVM::removeLayerWithoutUndo(const LayerPtr& layer) {
    LayerList next = m_layers;
    std::erase(next, layer);
    setLayers(std::move(next));
}

void EditorVM::replaceLastLayer(LayerPtr layer) {
    if (m_layers.empty() || !layer)
        return;
    LayerList next = m_layers;
    next.back() = std::move(layer);
    setLayers(std::move(next));
}

// The caller passes the earlier state, so the canvas may already have changed when this is called,
// and the step still restores the rectangle from before.
void EditorVM::setCanvasRect(const QRectF& rect, Snapshot undoSnapshot) {
    recordUndoStep(std::move(undoSnapshot));
    setCanvasRect(rect);
}

void EditorVM::growCanvasToFitLayers() {
    const QRectF canvas = m_canvasRect.normalized();
    const double imageWidth = m_baseImage.width(), imageHeight = m_baseImage.height();
    // A cropped canvas never grows.
    if (!(canvas.left() <= 0 && canvas.top() <= 0 && canvas.right() >= imageWidth && canvas.bottom() >= imageHeight))
        return;
    // Edges only move outwards from the current canvas. With a canvas of 800 x 600 at the origin,
    // a layer spanning (-20, 50) to (100, 650) gives left -20 and bottom 650, so the result is 820
    // x 650 at (-20, 0).
    double left = canvas.left(), top = canvas.top(), right = canvas.right(), bottom = canvas.bottom();
    for (const LayerPtr& layer : m_layers) {
        const QRectF bounds = layer->bounds().normalized();
        // Both sides must be zero to skip a layer: a level line has no height but still widens the
        // canvas.
        if (!isFiniteRect(bounds) || (bounds.width() == 0 && bounds.height() == 0))
            continue; // a layer without area (a fill) or with a damaged box adds nothing
        left = std::min(left, bounds.left());
        top = std::min(top, bounds.top());
        right = std::max(right, bounds.right());
        bottom = std::max(bottom, bounds.bottom());
    }
    const QRectF grown(left, top, right - left, bottom - top);
    if (!sameRect(grown, m_canvasRect))
        setCanvasRect(grown);
}

QSizeF EditorVM::requiredCanvasSize() const {
    // Moves the origin to the canvas corner when that lies left of or above the image. A canvas at
    // x = -20 gives a shift of 20, so a layer ending at 850 counts as 870. A canvas starting
    // inside the image gets no shift and is measured from the image's corner.
    const double shiftX = m_canvasRect.x() <= 0 ? -m_canvasRect.x() : 0;
    const double shiftY = m_canvasRect.y() <= 0 ? -m_canvasRect.y() : 0;
    double width = furthest(m_baseImage.width(), m_canvasRect.right()) + shiftX;
    double height = furthest(m_baseImage.height(), m_canvasRect.bottom()) + shiftY;
    for (const LayerPtr& layer : m_layers) {
        const QRectF bounds = layer->bounds();
        width = furthest(width, bounds.right() + shiftX);
        height = furthest(height, bounds.bottom() + shiftY);
    }
    return QSizeF(width, height);
}

} // namespace vesk
