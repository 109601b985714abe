// Stacking order, alignment and distribution of the selected layers.

#include "editor/EditorVM.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The union of the standardised rectangles, taking in zero-sized ones too (a layer
// without area still has a place); absent for an empty list.
std::optional<QRectF> unionOf(const LayerList& layers) {
    std::optional<QRectF> united;
    for (const LayerPtr& layer : layers) {
        const QRectF r = layer->bounds().normalized();
        if (!united) {
            united = r;
            continue;
        }
        const double left = std::min(united->left(), r.left()), top = std::min(united->top(), r.top());
        const double right = std::max(united->right(), r.right()), bottom = std::max(united->bottom(), r.bottom());
        united = QRectF(left, top, right - left, bottom - top);
    }
    return united;
}

// A layer whose bounds have no size at all (a full-image fill gives the zero rectangle at
// the origin) has no place on the canvas: it neither shapes the reference box nor takes
// part in the spacing, and it does not move, so nothing is ever aligned to the canvas.
LayerList placedLayers(LayerList layers) {
    std::erase_if(layers, [](const LayerPtr& layer) {
        const QRectF r = layer->bounds();
        return r.width() == 0 && r.height() == 0;
    });
    return layers;
}

// Bounds computed through turns and font metrics come back a few units in the last place
// off their target (9.0000000000000036 against 9); an offset that small is none, so an
// aligned selection stays aligned without a step.
double significant(double offset) { return std::abs(offset) < 1e-9 ? 0.0 : offset; }

double centerAlong(const QRectF& bounds, SelectionDistribution axis) {
    const QRectF r = bounds.normalized();
    return axis == SelectionDistribution::horizontal ? r.center().x() : r.center().y();
}

} // namespace

void EditorVM::arrangeSelection(LayerArrangement arrangement) {
    if (!m_multiSelection.empty()) {
        arrangeMultiSelection(arrangement);
        return;
    }
    if (!m_selectedLayer)
        return;
    const std::ptrdiff_t found = indexOf(layerId(m_selectedLayer));
    if (found < 0)
        return;
    const std::size_t i = std::size_t(found), n = m_layers.size();
    std::size_t target = i;
    switch (arrangement) {
    case LayerArrangement::bringForward: target = std::min(i + 1, n - 1); break;
    case LayerArrangement::sendBackward: target = i == 0 ? 0 : i - 1; break;
    case LayerArrangement::bringToFront: target = n - 1; break;
    case LayerArrangement::sendToBack: target = 0; break;
    }
    if (target == i)
        return; // already at that end: no step
    recordUndoStep();
    // Removed and stored, then inserted at the target of the shortened list, so that it
    // ends at index `target`; observers see both stores.
    LayerList next = m_layers;
    const LayerPtr moving = next[i];
    next.erase(next.begin() + std::ptrdiff_t(i));
    setLayers(next);
    next.insert(next.begin() + std::ptrdiff_t(target), moving);
    setLayers(std::move(next));
    m_arrowKeyMergeSnapshot.reset();
}

void EditorVM::arrangeMultiSelection(LayerArrangement arrangement) {
    LayerList order = m_layers;
    const std::size_t n = order.size();
    auto selected = [this](const LayerPtr& layer) { return m_multiSelection.contains(layerId(layer)); };
    if (std::none_of(order.begin(), order.end(), selected))
        return;

    switch (arrangement) {
    case LayerArrangement::bringForward:
        // From the top down, each selected layer steps over the unselected one above it,
        // so a block of selected layers rises as a whole.
        for (std::size_t c = n; c-- > 0;)
            if (selected(order[c]) && c + 1 < n && !selected(order[c + 1]))
                std::swap(order[c], order[c + 1]);
        break;
    case LayerArrangement::sendBackward:
        for (std::size_t c = 0; c < n; ++c)
            if (selected(order[c]) && c > 0 && !selected(order[c - 1]))
                std::swap(order[c], order[c - 1]);
        break;
    case LayerArrangement::bringToFront:
        std::stable_partition(order.begin(), order.end(), [&](const LayerPtr& l) { return !selected(l); });
        break;
    case LayerArrangement::sendToBack:
        std::stable_partition(order.begin(), order.end(), selected);
        break;
    }
    if (order == m_layers)
        return; // same objects in the same places: no step
    recordUndoStep();
    setLayers(std::move(order));
    m_arrowKeyMergeSnapshot.reset();
}

void EditorVM::alignSelection(SelectionAlignment alignment) {
    if (m_multiSelection.size() < 2)
        return;
    if (selectedSetLayers().size() < 2)
        return;
    const LayerList layers = placedLayers(selectedSetLayers());
    const std::optional<QRectF> united = unionOf(layers);
    if (!united || (!(united->width() > 0) && !(united->height() > 0)))
        return;
    const QRectF& u = *united;

    std::unordered_map<LayerId, QPointF> offsets;
    for (const LayerPtr& layer : layers) {
        const QRectF r = layer->bounds().normalized();
        double dx = 0, dy = 0;
        switch (alignment) {
        case SelectionAlignment::left: dx = u.left() - r.left(); break;
        case SelectionAlignment::horizontalCenter: dx = u.center().x() - r.center().x(); break;
        case SelectionAlignment::right: dx = u.right() - r.right(); break;
        case SelectionAlignment::top: dy = u.top() - r.top(); break;
        case SelectionAlignment::verticalCenter: dy = u.center().y() - r.center().y(); break;
        case SelectionAlignment::bottom: dy = u.bottom() - r.bottom(); break;
        }
        dx = significant(dx);
        dy = significant(dy);
        if (dx != 0 || dy != 0)
            offsets.emplace(layerId(layer), QPointF(dx, dy));
    }
    if (offsets.empty())
        return;
    applyOffsets(offsets);
}

void EditorVM::distributeSelection(SelectionDistribution distribution) {
    if (m_multiSelection.size() <= 2)
        return;
    LayerList layers = placedLayers(selectedSetLayers());
    if (layers.size() <= 2)
        return;
    // Equal centres keep their list order, lower layers first.
    std::stable_sort(layers.begin(), layers.end(), [distribution](const LayerPtr& a, const LayerPtr& b) {
        return centerAlong(a->bounds(), distribution) < centerAlong(b->bounds(), distribution);
    });
    const double first = centerAlong(layers.front()->bounds(), distribution);
    const double last = centerAlong(layers.back()->bounds(), distribution);
    if (!(last - first > 0))
        return;
    const double step = (last - first) / double(layers.size() - 1);

    std::unordered_map<LayerId, QPointF> offsets;
    for (std::size_t k = 1; k + 1 < layers.size(); ++k) {
        const double target = first + double(k) * step;
        const double offset = significant(target - centerAlong(layers[k]->bounds(), distribution));
        if (offset == 0)
            continue;
        offsets.emplace(layerId(layers[k]), distribution == SelectionDistribution::horizontal ? QPointF(offset, 0)
                                                                                              : QPointF(0, offset));
    }
    if (offsets.empty())
        return;
    applyOffsets(offsets);
}

void EditorVM::applyOffsets(const std::unordered_map<LayerId, QPointF>& offsets) {
    recordUndoStep();
    m_arrowKeyMergeSnapshot.reset();
    const LayerList before = m_layers; // keeps the replaced objects alive until the end
    LayerIdSet selection;
    for (std::size_t j = 0; j < before.size(); ++j) {
        const LayerId id = layerId(before[j]);
        if (!m_multiSelection.contains(id))
            continue;
        const auto offset = offsets.find(id);
        LayerPtr copy = offset == offsets.end() ? nullptr : before[j]->offsetBy(offset->second.x(), offset->second.y());
        if (!copy) {
            selection.insert(id);
            continue;
        }
        selection.insert(layerId(copy));
        setLayerAt(j, std::move(copy));
    }
    setMultiSelection(std::move(selection));
    forgetSelectedLayerIfGone();
    growCanvasToFitLayers();
}

} // namespace vesk
