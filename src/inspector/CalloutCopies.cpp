/*
 * Makes edited copies of a callout: the shared helper copies the old layer's fields, lets a small
 * lambda change that copy, and builds a new layer from it and the old base. The two functions that
 * take a CalloutPtr check it first and hand it back untouched when there is nothing to do, null
 * included.
 */
#include "inspector/CalloutCopies.h"

#include <cmath>

namespace vesk {

namespace {

template <typename Change> CalloutPtr copied(const CalloutLayer& layer, Change change) {
    CalloutLayer::Fields fields = layer.fields();
    change(fields);
    return CalloutLayer::make(std::move(fields), layer.base());
}

} // namespace

CalloutPtr withRotation(const CalloutLayer& layer, double radians) {
    return copied(layer, [radians](CalloutLayer::Fields& f) { f.rotation = radians; });
}

CalloutPtr withTailAnchor(const CalloutLayer& layer, CalloutTailAnchor anchor) {
    return copied(layer, [anchor](CalloutLayer::Fields& f) {
        f.tailAnchor = anchor == CalloutTailAnchor::automatic ? std::nullopt : std::optional(anchor);
    });
}

CalloutPtr addingTail(const CalloutLayer& layer) {
    return copied(layer, [](CalloutLayer::Fields& f) { f.tails.emplace_back(f.rect.right() + 40, f.rect.bottom() + 40); });
}

CalloutPtr removingLastTail(const CalloutPtr& layer) {
    if (!layer || layer->fields().tails.empty())
        return layer;
    return copied(*layer, [](CalloutLayer::Fields& f) { f.tails.pop_back(); });
}

CalloutPtr withFontSize(const CalloutPtr& layer, double size) {
    // NaN or infinity would slip past the 0.01 test, since neither gives a difference below it, so
    // such sizes are turned away first.
    if (!layer || !std::isfinite(size) || std::abs(layer->fields().fontSize - size) < 0.01)
        return layer;
    return copied(*layer, [size](CalloutLayer::Fields& f) { f.fontSize = size; });
}

} // namespace vesk
