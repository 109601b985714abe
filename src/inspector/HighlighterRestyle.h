#pragma once

#include "layers/CodableColor.h"
#include "layers/HighlighterLayer.h"
#include "layers/ShadowStyle.h"

#include <optional>
#include <variant>

namespace vesk {

class EditorVM;

// One field of a highlighter that the inspector's highlighter rows edit.
struct HighlighterCornerRadius {
    std::optional<double> value;
};
struct HighlighterUnderlineThickness {
    std::optional<double> value;
};
using HighlighterChange = std::variant<CodableColor, HighlighterShape, ShadowStyle, double /* opacity */,
                                       HighlighterCornerRadius, HighlighterUnderlineThickness>;

// Whether two highlighters look the same to the restyle: same shape and shadow, opacity
// within 0.01, the same device colour, and corner radius and underline thickness each
// unset in both or set in both and within 0.01.
bool sameHighlighterLook(const HighlighterLayer::Fields& a, const DrawingLayer::Base& aBase,
                         const HighlighterLayer::Fields& b, const DrawingLayer::Base& bBase);

// Gives the selected highlighter one changed field as one undo step: only when the
// selected layer is exactly a highlighter that is itself (the same object) in the layer
// list and the change makes it look different. The copy keeps every other field and its
// own shape, is unlocked and becomes the selection. Returns whether the layer was
// replaced. The tool style is the caller's: this never stores it.
bool restyleSelectedHighlighter(EditorVM& vm, const HighlighterChange& change);

} // namespace vesk
