#pragma once

#include "foundation/ToolKind.h"
#include "layers/ArrowLayer.h"
#include "layers/CalloutStyle.h"
#include "layers/CodableColor.h"
#include "layers/CutOutMask.h"
#include "layers/MosaicLayer.h"
#include "layers/MosaicShape.h"
#include "layers/StepStyle.h"
#include "layers/StrokeStyle.h"

#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace vesk {

class LayerPainter;

// The faces of the inspector's preset tiles, as values a grid builds and a button paints.
// Every face draws through LayerPainter, the context the canvas draws each layer through,
// so a tile shows its colour exactly as the layer it stands for. Sizes are points
// (device-independent pixels); y grows downward.

// How a tile shows whether it is the chosen one; the accent colour comes from the
// appearance, which the faces know nothing of.
struct TileLook {
    bool selected = false;
    CodableColor accent{0.19, 0.55, 0.91, 1};
};

struct ArrowTileFace {
    CodableColor color;
    ArrowHeadStyle headStyle = ArrowHeadStyle::end;
    ArrowLineStyle lineStyle = ArrowLineStyle::solid;
    double strokeWidth = 1;
    bool isDIY = false;
    bool operator==(const ArrowTileFace&) const = default;
};
struct LineTileFace {
    CodableColor color;
    ArrowLineStyle lineStyle = ArrowLineStyle::solid;
    double width = 1;
    bool operator==(const LineTileFace&) const = default;
};
struct ShapeTileFace {
    CodableColor color;
    double width = 1;
    bool dashed = false;
    ToolKind kind = ToolKind::rect; // rect, ellipse or polygon; a polygon previews as a rounded rectangle
    bool operator==(const ShapeTileFace&) const = default;
};
struct PenTileFace {
    CodableColor color;
    double width = 1;
    bool operator==(const PenTileFace&) const = default;
};
struct TextTileFace {
    CodableColor color;
    double fontSize = 14;
    bool operator==(const TextTileFace&) const = default;
};
// A highlighter preset: the colour carries the preset's opacity as its alpha.
struct HighlighterTileFace {
    CodableColor color;
    bool operator==(const HighlighterTileFace&) const = default;
};
struct FillTileFace {
    CodableColor color;
    bool operator==(const FillTileFace&) const = default;
};
struct CutOutTileFace {
    CutOutOrientation orientation = CutOutOrientation::horizontal;
    CutOutEdgeStyle edgeStyle = CutOutEdgeStyle::straight;
    double density = 1;
    double depth = 1;
    bool isDIY = false;
    bool operator==(const CutOutTileFace&) const = default;
};

// A step badge of the step panel, carrying the sequence's first label.
struct StepTileFace {
    StepShape shape = StepShape::circle;
    CodableColor color;
    CodableColor textColor;
    QString label;
    bool operator==(const StepTileFace&) const = default;
};
// A mosaic preset or DIY tile: the effect's preview cut to the shape.
struct MosaicTileFace {
    MosaicStyle style = MosaicStyle::pixelate;
    MosaicShape shape = MosaicShape::rect;
    double amount = 0;
    bool isDIY = false;
    bool operator==(const MosaicTileFace&) const = default;
};
// A callout quick style: a small bubble with an "A" in its fill, outline and text colours.
struct CalloutTileFace {
    CalloutShape shape = CalloutShape::speechBubble;
    CalloutTailStyle tail = CalloutTailStyle::none;
    CodableColor fill;
    CodableColor outline;
    CodableColor text;
    bool outlined = false;
    bool operator==(const CalloutTileFace&) const = default;
};

using TileFace = std::variant<ArrowTileFace, LineTileFace, ShapeTileFace, PenTileFace, TextTileFace,
                              HighlighterTileFace, FillTileFace, CutOutTileFace, StepTileFace, MosaicTileFace,
                              CalloutTileFace>;

// The fixed height of a face; its width is what the grid column offers.
double tileFaceHeight(const TileFace& face);
// Paints `face` into the rectangle (0, 0, size).
void paintTileFace(QPainter& painter, QSizeF size, const TileFace& face, const TileLook& look);
// The tool tip of a face, empty for faces without one.
QString tileFaceToolTip(const TileFace& face);
// A text naming everything a face is painted from: two faces paint alike exactly when
// their keys are equal (the key of kept, already painted faces).
QString tileFaceKey(const TileFace& face);

// The plate most faces start with: a rounded rectangle (continuous corners approximated by
// circular ones) in the tile background, or the accent at 0.26 when selected, outlined in
// the accent 2 wide when selected, else in white at 0.18, 1 wide.
void paintTilePlate(LayerPainter& painter, const QRectF& rect, double cornerRadius, const TileLook& look);

// The "DIY" badge of a tile whose top-left corner is `topLeft`.
void paintDIYBadge(LayerPainter& painter, QPointF topLeft);

// The round colour face of the colour rows, 20 × 20 in `size`: filled with `fill`,
// ringed 2 wide in the accent when marked, else 1 wide in white at 0.38.
void paintColorSwatch(QPainter& painter, QSizeF size, const CodableColor& fill, const TileLook& look);

// ----- Geometry the faces draw, for the tests that measure them -----------------------

// The arrow glyph of a canvas: from S = (W − 6, 6) to E = (6, H − 6), empty when they
// coincide. A solid glyph with a head is one filled polygon; otherwise a stroked shaft and
// separate head triangles.
struct MiniArrowGlyph {
    bool empty = true;
    double length = 0;
    QPolygonF body;                // solid with a head: the whole glyph
    double halfWidth = 0;          // of the solid shaft
    double headLength = 0;         // along the shaft, per head
    double headHalfWidth = 0;
    double startNeck = 0;          // distance of the start head's neck from S (solid)
    double endNeck = 0;            // distance of the end head's neck from S (solid)
    std::optional<QLineF> shaft;   // stroked shaft
    double shaftWidth = 0;
    std::optional<DashPattern> shaftDash;
    std::vector<QPolygonF> heads;  // stroked glyph: head triangles, end head first
};
MiniArrowGlyph miniArrowGlyph(QSizeF canvas, ArrowHeadStyle head, ArrowLineStyle line, double strokeWidth);

// The pen tile's curve and its stroke width in a canvas `canvas` high: min(H − 4, width).
QPainterPath penCurvePath(QSizeF canvas);
double penCurveStrokeWidth(QSizeF canvas, double width);
// The dash of the line tile's line: [6, 4] dashed, [2, 4] dotted.
std::optional<DashPattern> lineTileDash(ArrowLineStyle style);

// The cut-out tile's picture rectangle in a canvas (at least 1 × 1) and its band: a
// horizontal band 16 % of the picture's height, a vertical one 12 % of its width.
QRectF cutOutPictureRect(QSizeF canvas);
QRectF cutOutBandRect(const QRectF& picture, CutOutOrientation orientation);
// Where the canvas of the cut-out tile lies in a face of `size` (inset 2).
QRectF cutOutCanvasRect(QSizeF size);

} // namespace vesk
