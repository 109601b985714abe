#pragma once

namespace vesk {

// Where the arrange commands move the selected layers in the stacking order.
enum class LayerArrangement { bringForward = 0, sendBackward = 1, bringToFront = 2, sendToBack = 3 };

// Which edge or centre line of the selection's bounding box the align command lines the
// selected layers up on. Image coordinates: `top` is the smallest y.
enum class SelectionAlignment { left = 0, horizontalCenter = 1, right = 2, top = 3, verticalCenter = 4, bottom = 5 };

// The axis along which the distribute command spaces the selected layers' centres.
enum class SelectionDistribution { horizontal = 0, vertical = 1 };

} // namespace vesk
