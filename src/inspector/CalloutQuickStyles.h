#pragma once

#include "inspector/PresetGrids.h"
#include "layers/CalloutStyle.h"
#include "layers/CodableColor.h"
#include "layers/ShadowStyle.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vesk {

class EditorVM;
class ToolStyleState;

// Whether a quick style's fill or text takes the tile's colour or white.
enum class CalloutFillMode { theme, white };

// One complete callout look of the callout panel's grid, shown in each quick colour.
struct CalloutQuickStyle {
    QString id;
    CalloutShape shape = CalloutShape::speechBubble;
    CalloutTailStyle tailStyle = CalloutTailStyle::none;
    CalloutFillMode fillMode = CalloutFillMode::theme;
    double outlineWidth = 0;
    CalloutFillMode textColorMode = CalloutFillMode::white;
    std::optional<double> cornerRadius;
    ShadowStyle shadow = ShadowStyle::none;
    std::optional<double> tailSize;
};

// The six styles in grid row order: pointer, speech, arrow, outline-rect, rounded, cloud.
const std::array<CalloutQuickStyle, 6>& calloutQuickStyles();

// The colours a tile of `style` in quick colour `color` draws with.
struct CalloutQuickColors {
    CodableColor fill;    // F
    CodableColor outline; // C
    CodableColor text;    // T
};
CalloutQuickColors calloutQuickColors(const CalloutQuickStyle& style, const CodableColor& color);

// Whether the callout tool style is `style` in `color`; the model's colours count opaque.
bool isCalloutQuickStyleSelected(const ToolStyleState& styles, const CalloutQuickStyle& style,
                                 const CodableColor& color);
// Writes the whole look into the callout tool style; layers and undo stay as they are.
void applyCalloutQuickStyle(ToolStyleState& styles, const CalloutQuickStyle& style, const CodableColor& color);

// The 24 cells of the callout panel: cell i is style i div 4 in quick colour i mod 4.
inline constexpr int kCalloutQuickStyleCellCount = 24;
std::vector<PresetCell> calloutQuickStyleCells(EditorVM& vm);

// The preview's outlines in the body rectangle B of a canvas H high.
QPainterPath calloutPreviewBodyPath(CalloutShape shape, const QRectF& body);
QPainterPath calloutPreviewTailPath(CalloutTailStyle tail, const QRectF& body, double canvasHeight);
QPainterPath calloutCloudPath(const QRectF& body);
// The body rectangle of a W × H preview canvas: a tail takes 22 % of the height below it.
QRectF calloutPreviewBodyRect(QSizeF canvas, CalloutTailStyle tail);

} // namespace vesk
