#pragma once

#include "inspector/PresetGrids.h"
#include "layers/MosaicLayer.h"
#include "layers/MosaicShape.h"

#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vesk {

class EditorVM;
class ToolOptionsState;

// The mosaic panel: eight fixed presets (four pixelate block sizes, four blur radii) and,
// once the user has an amount of their own, one DIY tile per style that holds one.
struct MosaicPreset {
    MosaicStyle style;
    double amount;
};
inline constexpr std::array<double, 4> kMosaicBlockSizePresets{4, 8, 14, 22};
inline constexpr std::array<double, 4> kMosaicBlurRadiusPresets{12, 25, 37, 50};
inline constexpr std::array<MosaicPreset, 8> kMosaicPresets{{
    {MosaicStyle::pixelate, 4}, {MosaicStyle::pixelate, 8}, {MosaicStyle::pixelate, 14}, {MosaicStyle::pixelate, 22},
    {MosaicStyle::gaussian, 12}, {MosaicStyle::gaussian, 25}, {MosaicStyle::gaussian, 37}, {MosaicStyle::gaussian, 50},
}};

// Within 0.5 of one of the style's presets; solid has none, and a value that is not a
// number matches nothing.
bool mosaicAmountMatchesPreset(MosaicStyle style, double amount);

// The DIY amount of pixelate or gaussian: the one the Customize rows or a DIY tile
// stored, else the current amount while the style is current and matches no preset.
std::optional<double> mosaicDIYAmount(const EditorVM& vm, const ToolOptionsState& state, MosaicStyle style);

struct MosaicDIYItem {
    MosaicStyle style;
    MosaicShape shape;
    double amount;
};
// Pixelate first, then gaussian, each only with an amount; in the current shape.
std::vector<MosaicDIYItem> mosaicDIYItems(const EditorVM& vm, const ToolOptionsState& state);

bool isMosaicPresetSelected(const EditorVM& vm, const ToolOptionsState& state, MosaicStyle style, double amount);
bool isMosaicDIYSelected(const EditorVM& vm, const ToolOptionsState& state, MosaicStyle style, double amount);

// What every tile does: shape, style and whole amount into the tool style, the DIY state
// noted, then the selected mosaic restyled (one undo step when it changes).
void applyMosaicPreset(EditorVM& vm, ToolOptionsState& state, MosaicStyle style, MosaicShape shape, double amount,
                       bool isDIY);

// "Mosaic Rect 14", "DIY Blur Ellipse 30": the amount with its fraction dropped.
QString mosaicTileHelpText(MosaicStyle style, MosaicShape shape, bool isDIY, double amount);

// The preview's clip in a W × H canvas: the shape in (5, 5, W − 10, H − 10).
QPainterPath mosaicTileClipPath(MosaicShape shape, QSizeF size);
// The greys the pixelate preview cycles through.
inline constexpr std::array<double, 6> kMosaicPreviewGreys{0.35, 0.62, 0.42, 0.7, 0.5, 0.58};

std::vector<PresetCell> mosaicPresetCells(EditorVM& vm, ToolOptionsState& state);
std::vector<PresetCell> mosaicDIYCells(EditorVM& vm, ToolOptionsState& state);

} // namespace vesk
