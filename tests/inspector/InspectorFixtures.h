/*
 * Builds the small models and layers that the inspector's tests start from. A test makes a blank
 * white model, creates a layer with fixed fields, and can add it already selected without leaving
 * anything to undo. Nothing is shared between calls except the two palette colours.
 */
#pragma once

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/tiles/TilePalette.h"
#include "layers/ArrowLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/RectLayer.h"

#include <QImage>

#include <memory>

// Small editor models for the inspector's tests.
namespace vesk::test {

// Taken from the palette itself, so a test that uses it follows a change to the palette's first
// two entries.
inline const CodableColor kRed = quickColorPalette()[0];
inline const CodableColor kBlue = quickColorPalette()[1];

inline std::unique_ptr<EditorVM> blankModel(int width = 200, int height = 150) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return std::make_unique<EditorVM>(image);
}

inline LayerPtr highlighterLayer(CodableColor color, QRectF rect = {10, 10, 80, 20}) {
    HighlighterLayer::Fields f;
    f.rect = rect;
    f.color = color;
    f.shape = HighlighterShape::rounded;
    f.cornerRadius = 5;
    return HighlighterLayer::make(f, {ShadowStyle::none, 0.8});
}

inline LayerPtr rectLayer(QRectF rect = {20, 20, 60, 40}) {
    RectLayer::Fields f;
    f.rect = rect;
    f.color = CodableColor{0, 0, 1, 1};
    f.strokeWidth = 3;
    return RectLayer::make(f);
}

inline LayerPtr arrowLayer() {
    ArrowLayer::Fields f;
    f.start = {10, 10};
    f.end = {90, 60};
    f.color = kRed;
    f.strokeWidth = 4;
    return ArrowLayer::make(f);
}

// Adds `layer` without an undo step and selects it.
inline void addSelected(EditorVM& vm, const LayerPtr& layer) {
    // The layer joins the model before it is selected, so the selection refers to a layer the
    // model already holds.
    vm.appendLayerWithoutUndo(layer);
    vm.setSelectedLayer(layer);
}

} // namespace vesk::test
