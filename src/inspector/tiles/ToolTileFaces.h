#pragma once

#include "inspector/tiles/TileFaces.h"

namespace vesk {

// The faces of the step, mosaic and callout panels' tiles. Like every face they draw
// through LayerPainter, so a badge or bubble on a tile has the very colour of the layer
// it stands for on the canvas.

inline constexpr double kStepTileHeight = 34;
inline constexpr double kMosaicTileHeight = 38;
inline constexpr double kCalloutTileHeight = 54;

void paintStepTile(LayerPainter& painter, QSizeF size, const StepTileFace& face, const TileLook& look);
void paintMosaicTile(LayerPainter& painter, QSizeF size, const MosaicTileFace& face, const TileLook& look);
void paintCalloutTile(LayerPainter& painter, QSizeF size, const CalloutTileFace& face, const TileLook& look);

// Where a step tile of `size` puts its badge, and the centre its label is drawn about:
// the frame's centre, 5 to the left for the teardrop so that it sits in the round head.
QRectF stepTileBadgeRect(QSizeF size, StepShape shape);
QPointF stepTileLabelCenter(QSizeF size, StepShape shape);

// The previews of a W × H canvas, in the canvas's coordinates.
void drawPixelatePreview(LayerPainter& painter, QSizeF canvas, double amount);
void drawBlurPreview(LayerPainter& painter, QSizeF canvas, double amount);
void drawMosaicTilePreview(LayerPainter& painter, QSizeF canvas, const MosaicTileFace& face);
void drawCalloutQuickStylePreview(LayerPainter& painter, QSizeF canvas, const CalloutTileFace& face);
// The squares the pixelate preview fills, in drawing order, each with its grey.
struct PreviewSquare {
    QRectF rect;
    double white;
};
std::vector<PreviewSquare> pixelatePreviewSquares(QSizeF canvas, double amount);

} // namespace vesk
