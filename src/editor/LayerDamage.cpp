#include "editor/LayerDamage.h"

#include "editor/CompositePass.h"
#include "editor/ErasedBase.h"
#include "editor/PaintExtent.h"
#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace vesk {
namespace {

// Positions of the layers, by identity (a layer listed twice counts at its first place).
std::unordered_map<LayerId, std::size_t> indexOf(const LayerList& layers) {
    std::unordered_map<LayerId, std::size_t> index;
    index.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i)
        index.emplace(layerId(layers[i]), i);
    return index;
}

// Of a sequence of distinct numbers, which entries belong to one longest increasing
// subsequence: the layers that kept their order among each other.
std::vector<bool> longestIncreasing(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> tailValue, tailIndex;
    std::vector<std::ptrdiff_t> previous(values.size(), -1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tailValue.begin(), tailValue.end(), values[i]);
        const std::size_t length = std::size_t(at - tailValue.begin());
        if (length > 0)
            previous[i] = std::ptrdiff_t(tailIndex[length - 1]);
        if (at == tailValue.end()) {
            tailValue.push_back(values[i]);
            tailIndex.push_back(i);
        } else {
            *at = values[i];
            tailIndex[length] = i;
        }
    }
    std::vector<bool> kept(values.size(), false);
    for (std::ptrdiff_t i = tailIndex.empty() ? -1 : std::ptrdiff_t(tailIndex.back()); i >= 0; i = previous[i])
        kept[std::size_t(i)] = true;
    return kept;
}

constexpr std::size_t kAbsent = std::size_t(-1);

// One changed layer: its damage and where it lies in each list (kAbsent where absent).
// An eraser stroke changes the base, which lies below every layer.
struct Change {
    QRect rect;
    std::size_t before = kAbsent;
    std::size_t after = kAbsent;
    bool base = false;
};

bool isEraser(const DrawingLayer& layer) { return layer.kind() == LayerKind::eraserStroke; }

} // namespace

LayerListDamage layerListDamage(const LayerList& before, const LayerList& after, QSizeF baseSize, const QRect& within) {
    const auto beforeIndex = indexOf(before);
    const auto afterIndex = indexOf(after);
    auto extentOf = [&](const DrawingLayer& layer) { return wholePixelsWithin(paintExtent(layer, baseSize), within); };

    std::vector<Change> changes;
    // Eraser strokes change the base, below every layer, by what the erased base does.
    {
        const LayerList strokesBefore = eraserStrokesOf(before), strokesAfter = eraserStrokesOf(after);
        const EraserStrokesChange change = eraserStrokesChange(strokesBefore, strokesAfter);
        auto add = [&](const LayerList& strokes) {
            for (const LayerPtr& stroke : strokes)
                changes.push_back({extentOf(*stroke), kAbsent, kAbsent, true});
        };
        if (change.kind == EraserStrokesChange::Kind::redrawn) {
            // Strokes once cut in pieces come out of a redraw with their edges a little
            // different, so every stroke's pixels count.
            add(strokesBefore);
            add(strokesAfter);
        } else {
            add(change.cuts);
        }
    }
    // A layer replaced in place by one that differs only in part (a stroke being drawn, a
    // rectangle being dragged out) changes only there.
    std::unordered_set<LayerId> paired;
    if (before.size() == after.size())
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (beforeIndex.contains(layerId(after[i])) || afterIndex.contains(layerId(before[i])))
                continue;
            if (const auto area = replacementArea(*before[i], *after[i], baseSize)) {
                for (const QRectF& part : *area)
                    changes.push_back({wholePixelsWithin(part, within), i, i});
                paired.insert(layerId(before[i]));
                paired.insert(layerId(after[i]));
            }
        }
    // Kept layers in their new order, with their old places.
    std::vector<std::size_t> keptAfter, keptBefore;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (isEraser(*after[i]) || paired.contains(layerId(after[i])))
            continue;
        const auto old = beforeIndex.find(layerId(after[i]));
        if (old == beforeIndex.end()) {
            changes.push_back({extentOf(*after[i]), kAbsent, i});
        } else if (afterIndex.at(layerId(after[i])) == i) {
            keptAfter.push_back(i);
            keptBefore.push_back(old->second);
        }
    }
    for (std::size_t j = 0; j < before.size(); ++j)
        if (!isEraser(*before[j]) && !paired.contains(layerId(before[j])) && !afterIndex.contains(layerId(before[j])) &&
            beforeIndex.at(layerId(before[j])) == j)
            changes.push_back({extentOf(*before[j]), j, kAbsent});
    const std::vector<bool> inOrder = longestIncreasing(keptBefore);
    LayerListDamage damage;
    std::vector<std::pair<std::size_t, std::size_t>> steady; // kept effect layers, (after, before)
    for (std::size_t k = 0; k < keptAfter.size(); ++k) {
        const DrawingLayer& layer = *after[keptAfter[k]];
        if (!inOrder[k]) {
            changes.push_back({extentOf(layer), keptBefore[k], keptAfter[k]});
            if (isEffectLayer(layer))
                damage.staleEffects.push_back(&layer);
        } else if (isEffectLayer(layer)) {
            steady.emplace_back(keptAfter[k], keptBefore[k]);
        }
    }
    for (const Change& change : changes)
        damage.region += change.rect;

    // Upwards through the effect layers that stayed: each reads what lies below it.
    auto below = [](const Change& change, std::size_t afterAt, std::size_t beforeAt) {
        return change.base || (change.after != kAbsent && change.after < afterAt) ||
               (change.before != kAbsent && change.before < beforeAt);
    };
    for (const auto& [afterAt, beforeAt] : steady) {
        const DrawingLayer& effect = *after[afterAt];
        const QRect read = wholePixelsWithin(effectReadArea(effect), within);
        if (read.isEmpty())
            continue;
        // What the layer shows changes only near the changes it reads (a filter's reach);
        // its source is made again all the same.
        QRegion own;
        bool touched = false;
        for (const Change& change : changes) {
            if (!below(change, afterAt, beforeAt) || !change.rect.intersects(read))
                continue;
            touched = true;
            own += wholePixelsWithin(effectChangeArea(effect, QRectF(change.rect), baseSize), within);
        }
        if (!touched)
            continue;
        damage.staleEffects.push_back(&effect);
        for (const QRect& part : own)
            changes.push_back({part, beforeAt, afterAt});
        damage.region += own;
    }
    return damage;
}

} // namespace vesk
