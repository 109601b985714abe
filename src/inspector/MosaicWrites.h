#pragma once

#include "layers/CodableColor.h"
#include "layers/MosaicLayer.h"
#include "layers/MosaicShape.h"

namespace vesk {

class EditorVM;
class ToolOptionsState;

// The mosaic tool's amount for `style`: the block size of pixelate, the blur radius of
// gaussian, 0 for a solid fill.
double mosaicAmount(const EditorVM& vm, MosaicStyle style);

// The setting halves of the mosaic section's controls. Each writes the tool style (so the
// next mosaic drawn takes it), then its DIY view state, then restyles the selected mosaic
// once; the restyle is one undo step when it changes the layer and none when it does not.
void applyMosaicStyle(EditorVM& vm, MosaicStyle style);
void applyMosaicShape(EditorVM& vm, MosaicShape shape);
// Block size and blur radius are whole pixels, rounded halves away from zero; a value
// that is not finite changes nothing.
void applyMosaicBlockSize(EditorVM& vm, ToolOptionsState& state, double value);
void applyMosaicBlurRadius(EditorVM& vm, ToolOptionsState& state, double value);
// Stored opaque; the tool keeps its style, the selected mosaic turns solid.
void applyMosaicSolidColor(EditorVM& vm, const CodableColor& color);
inline constexpr double kMosaicCornerFirstValue = 12;
void applyMosaicCornerOverride(EditorVM& vm, bool on);
void applyMosaicCornerRadius(EditorVM& vm, double radius);

} // namespace vesk
