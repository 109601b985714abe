#pragma once

#include "editor/EditorSnapshot.h"

#include <QRect>
#include <QRegion>
#include <QSizeF>

#include <vector>

namespace vesk {

// What a change of the layer list does to the drawn layer pass (the erased base and the
// layers over it), found by comparing the two lists by identity.
struct LayerListDamage {
    // The image pixels that may differ, in whole pixels within the rectangle asked for.
    QRegion region;
    // Effect layers that kept their place but whose source (what lies below them) may
    // have changed where they read it; with the layers that entered, these need new sources.
    std::vector<LayerId> staleEffects;
};

// The damage between `before` and `after` over a base of `baseSize`, cut to `within`:
// the paint extent of every layer that left or entered the list (so of both the old and
// the new object of a replaced layer) and of every layer that changed its place in the
// stacking order, then of every effect layer whose read area meets damage from below it,
// repeated upwards until nothing more is added. Eraser strokes damage the base pixels
// they clear.
LayerListDamage layerListDamage(const LayerList& before, const LayerList& after, QSizeF baseSize, const QRect& within);

} // namespace vesk
