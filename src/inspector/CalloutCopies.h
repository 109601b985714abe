#pragma once

#include "layers/CalloutLayer.h"

#include <memory>

namespace vesk {

using CalloutPtr = std::shared_ptr<const CalloutLayer>;

// The changed copies of a callout that the inspector swaps in for the selected one. Each
// is made through CalloutLayer::make with the old layer's shadow and opacity, so it is a
// new, unlocked object (layers are told apart by identity); only the copies that change
// nothing hand back the same object, so a caller can tell "no edit" by the pointer.

// The callout turned to `radians`; a new object even for the angle it already has.
CalloutPtr withRotation(const CalloutLayer& layer, double radians);
// The callout with its tails leaving from `anchor`; automatic is stored as unset, so a
// layer never holds it.
CalloutPtr withTailAnchor(const CalloutLayer& layer, CalloutTailAnchor anchor);
// One more tail, its tip 40 right of and 40 below the rectangle's bottom-right corner.
CalloutPtr addingTail(const CalloutLayer& layer);
// Without its last tail; `layer` itself when it has none.
CalloutPtr removingLastTail(const CalloutPtr& layer);
// With `size` as its font size; `layer` itself when its size is within 0.01 of it.
CalloutPtr withFontSize(const CalloutPtr& layer, double size);

} // namespace vesk
