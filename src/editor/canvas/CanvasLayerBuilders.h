#pragma once

#include "editor/EditorSnapshot.h"
#include "foundation/ToolKind.h"
#include "layers/CalloutLayer.h"
#include "layers/CodableColor.h"
#include "layers/CutOutMask.h"
#include "layers/FillLayer.h"
#include "layers/FloodFill.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PenLayer.h"
#include "layers/RegionFillLayer.h"
#include "layers/StampLayer.h"
#include "layers/StepLayer.h"
#include "layers/TextLayer.h"

#include <QPointF>
#include <QRectF>
#include <Qt>

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vesk {

class ToolStyleState;

// The layers the canvas builds from the pointer: from the two points of a drag, a pen's
// points, a free-form mosaic's outline, the band of the cut-out tool, and the layers a
// press places. Each takes the tool style of the model; every layer comes out unlocked.
// Image coordinates.
namespace CanvasLayerBuilders {

// Tools that draw a box between the drag's points, and those that draw a segment.
bool isBoxTool(ToolKind tool);
bool isSegmentTool(ToolKind tool);

// The drag's start and end after the modifier keys: with Shift a box becomes a square (of
// the larger side) and a segment snaps to a multiple of 45° keeping its length; with Alt
// a box is centred on the start. Shift applies first.
std::pair<QPointF, QPointF> constrainDrag(ToolKind tool, Qt::KeyboardModifiers modifiers, QPointF start,
                                          QPointF current);

// The layer `tool` draws between two (constrained) points; null for a tool without one.
LayerPtr makeDragLayer(ToolKind tool, const ToolStyleState& style, QPointF p, QPointF q);

std::shared_ptr<const PenLayer> makePenLayer(const ToolStyleState& style, std::vector<QPointF> points);

// A polygon mosaic through the outline traced so far, its points stored relative to
// their box (a box less than 1 wide or high is widened to 1 around them); null with
// fewer than 3 points.
std::shared_ptr<const MosaicLayer> makeMosaicPolygonLayer(const ToolStyleState& style, std::span<const QPointF> points);

// The band the cut-out tool removes for a drag rectangle: a full-height column (vertical)
// or full-width row of the canvas, at least 6 thick, cut to the canvas in whole pixels;
// none when what is left is thinner than 6.
std::optional<QRectF> cutOutBand(CutOutOrientation orientation, const QRectF& drag, const QRectF& canvas);
inline constexpr double kCutOutMinSide = 6;

// A callout dragged from its tip to `p`: the bubble covers the part of the drag nearest
// the pointer, the tail the first 35 % from the tip.
QRectF calloutDragRect(QPointF tip, QPointF p);
inline constexpr double kCalloutTailShare = 0.35;
inline constexpr QSizeF kCalloutMinSize{40, 24};
// A new, empty callout in the callout style, at `fontSize`.
std::shared_ptr<const CalloutLayer> makeCalloutLayer(const ToolStyleState& style, const QRectF& rect,
                                                     std::optional<QPointF> tip, double fontSize);

// The callout the callout style makes of `source`'s rectangle, tails and rotation with
// `text`: what committing an inline callout edit stores.
std::shared_ptr<const CalloutLayer> makeCalloutLayer(const ToolStyleState& style, const CalloutLayer& source,
                                                     const QString& text);
// The text layer the text style makes of `text` with its box's corner at `position`.
std::shared_ptr<const TextLayer> makeTextLayer(const ToolStyleState& style, QPointF position, const QString& text);

// The layers a press places.
std::shared_ptr<const StepLayer> makeStepLayer(const ToolStyleState& style, QPointF center);
std::shared_ptr<const StampLayer> makeStampLayer(const ToolStyleState& style, QPointF center);
std::shared_ptr<const MagnifyLayer> makeMagnifyLayer(const ToolStyleState& style, QPointF center);
std::shared_ptr<const FillLayer> makeFullImageFill(const ToolStyleState& style);

// What a region or global fill paints, taken at the press.
struct RegionFillStyle {
    CodableColor color;
    double alpha = 1;
    double tolerance = 0;
    bool transparent = false; // region fills only
    bool globalMode = false;
};
RegionFillStyle regionFillStyle(const ToolStyleState& style, bool globalMode);
std::shared_ptr<const RegionFillLayer> makeRegionFillLayer(const RegionFillStyle& style, const FloodFillResult& result,
                                                           QPointF seed);

} // namespace CanvasLayerBuilders
} // namespace vesk
