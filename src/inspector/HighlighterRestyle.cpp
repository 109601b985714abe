/*
 * Applies one changed field to the selected highlighter by building a replacement layer instead of
 * altering the existing one. The selected layer's fields are copied, the change is written into
 * the copy, and the look comparison decides whether anything is replaced and an undo step is
 * pushed.
 */
#include "inspector/HighlighterRestyle.h"

#include "editor/DeviceColor.h"
#include "editor/EditorVM.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace vesk {

namespace {

bool sameOptional(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value())
        return false;
    // A NaN adopted from a damaged project never equals anything, so a write replaces it.
    return !a || std::abs(*a - *b) < 0.01;
}

// Inherits the call operator of each lambda, so std::visit picks the handler by the type the
// variant holds.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

bool sameHighlighterLook(const HighlighterLayer::Fields& a, const DrawingLayer::Base& aBase,
                         const HighlighterLayer::Fields& b, const DrawingLayer::Base& bBase) {
    return a.shape == b.shape && aBase.shadow == bBase.shadow && std::abs(aBase.opacity - bBase.opacity) < 0.01 &&
           sameDeviceRGBColor(a.color, b.color) && sameOptional(a.cornerRadius, b.cornerRadius) &&
           sameOptional(a.underlineThickness, b.underlineThickness);
}

bool restyleSelectedHighlighter(EditorVM& vm, const HighlighterChange& change) {
    const LayerPtr selected = vm.selectedLayer();
    // An exact type test, because the replacement is built as a plain HighlighterLayer and a
    // derived layer would lose its own type.
    if (!selected || typeid(*selected) != typeid(HighlighterLayer))
        return false;
    const LayerList& layers = vm.layers();
    if (std::find(layers.begin(), layers.end(), selected) == layers.end())
        return false;
    const auto& highlighter = static_cast<const HighlighterLayer&>(*selected);
    HighlighterLayer::Fields fields = highlighter.fields();
    DrawingLayer::Base base = highlighter.base();
    std::visit(Overloaded{
                   [&](const CodableColor& color) { fields.color = color; },
                   [&](HighlighterShape shape) { fields.shape = shape; },
                   [&](ShadowStyle shadow) { base.shadow = shadow; },
                   [&](double opacity) { base.opacity = opacity; },
                   [&](const HighlighterCornerRadius& radius) { fields.cornerRadius = radius.value; },
                   [&](const HighlighterUnderlineThickness& thickness) {
                       fields.underlineThickness = thickness.value;
                   },
               },
               change);
    // Opacity going from 0.5 to 0.505 stops here without an undo step; 0.5 to 0.52 goes on.
    if (sameHighlighterLook(fields, base, highlighter.fields(), highlighter.base()))
        return false;
    // The snapshot has to be taken before the layer is replaced, or undo would return to the state
    // after the change. It is pushed once the replacement is selected.
    EditorVM::Snapshot before = vm.makeSnapshot();
    LayerPtr replacement = HighlighterLayer::make(fields, base);
    vm.replaceLayer(selected, replacement);
    vm.setSelectedLayer(replacement);
    vm.pushUndo(std::move(before));
    return true;
}

} // namespace vesk
