/*
 * Builds the canvas's layers from image coordinates and the current tool style. A drag's two
 * points go through constrainDrag for the modifier keys and then to makeDragLayer, which picks the
 * layer for the tool; traced outlines, callouts, text, presses and fills have builders of their
 * own. A layer builder fills a Fields value and hands it to the layer's make, usually with a
 * shadow and an opacity, and returns a shared pointer to a const layer. The functions keep no
 * state between calls, so a layer holds the style values as they were when it was built.
 */
#include "editor/canvas/CanvasLayerBuilders.h"

#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasDragGeometry.h"
#include "layers/ArrowLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/LineLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "layers/SimplifyLayer.h"
#include "layers/SpotlightLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk::CanvasLayerBuilders {
namespace {

// One intensity field serves every mosaic style: the blur radius for gaussian, the block size for
// the others. Both mosaic builders go through here, so a dragged box and a traced outline agree.
double mosaicIntensity(const ToolStyleState& s) {
    return s.mosaicStyle() == MosaicStyle::gaussian ? s.blurRadius() : s.mosaicBlockSize();
}

// The smallest rectangle of whole pixels holding `rect`.
QRectF integral(const QRectF& r) {
    // The width comes from the rounded edges, not from rounding the width itself: edges 1.8 and
    // 4.2 give 1 to 5, so 4, while the bare width 2.4 would round up to only 3. floor also moves
    // negative edges outwards, -0.5 to -1.
    const double left = std::floor(r.left()), top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

} // namespace

// A tool listed here gets both the Shift square and the Alt centring in constrainDrag. A new box
// tool also needs its own case in makeDragLayer, which does not consult this list.
bool isBoxTool(ToolKind tool) {
    switch (tool) {
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::mosaic:
    case ToolKind::highlighter:
    case ToolKind::simplify:
    case ToolKind::spotlight:
    case ToolKind::polygon: return true;
    default: return false;
    }
}

bool isSegmentTool(ToolKind tool) { return tool == ToolKind::arrow || tool == ToolKind::line; }

// Tools that are neither box nor segment tools get their points back unchanged, whatever keys are
// held.
std::pair<QPointF, QPointF> constrainDrag(ToolKind tool, Qt::KeyboardModifiers modifiers, QPointF start,
                                          QPointF current) {
    QPointF s = start, c = current;
    const double dx = c.x() - s.x(), dy = c.y() - s.y();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        if (isBoxTool(tool)) {
            // The longer side wins and each axis keeps its own direction: a drag of (30, -50)
            // becomes (50, -50). An axis that has not moved counts as positive, so (0, -50) also
            // becomes (50, -50).
            const double t = std::max(std::abs(dx), std::abs(dy));
            c = s + QPointF(dx < 0 ? -t : t, dy < 0 ? -t : t);
        } else if (isSegmentTool(tool)) {
            const double length = std::hypot(dx, dy);
            // A drag of no length has no direction to snap, so its end stays on its start.
            if (length > 0) {
                const double eighth = std::numbers::pi / 4;
                // k is the number of the nearest eighth turn. A drag of (10, 4) has an angle of
                // about 21.8°, which is 0.48 eighths and rounds to 0, so the segment turns
                // horizontal and keeps its length of about 10.8.
                const double k = std::round(std::atan2(dy, dx) / eighth);
                c = s + QPointF(std::cos(k * eighth), std::sin(k * eighth)) * length;
            }
        }
    }
    // Mirrors the end point through the start. From (100, 100) to (130, 110) the box runs from
    // (70, 90) to (130, 110). This must use the end that Shift has already moved: with both keys
    // the same drag gives a square of side 60 centred on (100, 100).
    if (modifiers.testFlag(Qt::AltModifier) && isBoxTool(tool))
        s = 2 * s - c;
    return {s, c};
}

// Arrows and lines use p and q themselves, since their direction matters; the box tools use only
// the rectangle between the points. Shift and Alt are not looked at here, so the points must have
// been through constrainDrag before.
LayerPtr makeDragLayer(ToolKind tool, const ToolStyleState& s, QPointF p, QPointF q) {
    const QRectF r = CanvasDragGeometry::rectBetween(p, q);
    switch (tool) {
    case ToolKind::arrow: {
        ArrowLayer::Fields f;
        f.start = p;
        f.end = q;
        f.color = s.strokeColor();
        f.strokeWidth = s.strokeWidth();
        f.headStyle = s.arrowHeadStyle();
        f.lineStyle = s.arrowLineStyle();
        f.headSize = s.arrowHeadSize();
        f.startSize = s.arrowStartSize();
        f.endSize = s.arrowEndSize();
        f.headOutline = s.arrowHeadOutline();
        f.headOutlineWidth = s.arrowHeadOutlineWidth();
        f.headColor = s.arrowHeadColor();
        f.headOutlineColor = s.arrowHeadOutlineColor();
        f.headOutlineStyle = s.arrowHeadOutlineStyle();
        f.lineCap = s.arrowLineCap();
        return ArrowLayer::make(std::move(f), {s.arrowShadow(), s.arrowOpacity()});
    }
    case ToolKind::rect: {
        RectLayer::Fields f;
        f.rect = r;
        f.color = s.strokeColor();
        f.strokeWidth = s.strokeWidth();
        f.lineStyle = s.shapeLineStyle();
        f.fillColor = s.shapeFillColor();
        f.gradient = s.shapeGradient();
        // The order of the arguments matters: std::max returns its first one when the comparison
        // fails, so a radius that is not a number becomes 0, as a negative one does.
        f.cornerRadius = std::max(0.0, s.rectCornerRadius());
        return RectLayer::make(std::move(f), {s.shapeShadow(), s.shapeOpacity()});
    }
    case ToolKind::ellipse: {
        EllipseLayer::Fields f;
        f.rect = r;
        f.color = s.strokeColor();
        f.strokeWidth = s.strokeWidth();
        f.lineStyle = s.shapeLineStyle();
        f.fillColor = s.shapeFillColor();
        f.gradient = s.shapeGradient();
        return EllipseLayer::make(std::move(f), {s.shapeShadow(), s.shapeOpacity()});
    }
    case ToolKind::mosaic: {
        MosaicLayer::Fields f;
        f.rect = r;
        f.style = s.mosaicStyle();
        f.intensity = mosaicIntensity(s);
        f.solidColor = s.mosaicSolidColor(); // made opaque by the layer for the solid style
        f.shape = s.mosaicShape();
        f.cornerRadius = s.mosaicCornerRadius();
        // A drag supplies only a box, so a polygon mosaic starts with the default outline. One
        // with a traced outline comes from makeMosaicPolygonLayer instead.
        if (f.shape == MosaicShape::polygon)
            f.polygonPoints.assign(defaultMosaicPolygon().begin(), defaultMosaicPolygon().end());
        return MosaicLayer::make(std::move(f));
    }
    // The line mixes style groups: its line style is the arrow's, its shadow and opacity are those
    // of the shapes, and only the cap is its own. A change to the arrow or shape settings
    // therefore shows in new lines too.
    case ToolKind::line: {
        LineLayer::Fields f;
        f.start = p;
        f.end = q;
        f.color = s.strokeColor();
        f.strokeWidth = s.strokeWidth();
        f.lineStyle = s.arrowLineStyle();
        f.lineCap = s.lineLineCap();
        return LineLayer::make(std::move(f), {s.shapeShadow(), s.shapeOpacity()});
    }
    case ToolKind::highlighter: {
        HighlighterLayer::Fields f;
        f.rect = r;
        f.color = s.strokeColor();
        f.shape = s.highlighterShape();
        f.cornerRadius = s.highlighterCornerRadius();
        f.underlineThickness = s.highlighterUnderlineThickness();
        return HighlighterLayer::make(std::move(f), {s.highlighterShadow(), s.highlighterOpacity()});
    }
    case ToolKind::simplify: {
        SimplifyLayer::Fields f;
        f.rect = r;
        f.fillColor = s.strokeColor();
        // The box takes the stroke colour but not its transparency: a stroke colour with alpha 0.4
        // still gives a fill with alpha 1.
        f.fillColor.a = 1;
        f.shape = s.simplifyShape();
        f.borderColor = s.simplifyBorderColor();
        // Negative widths and widths that are not a number both become 0, as with the corner
        // radius of a rectangle.
        f.borderWidth = std::max(0.0, s.simplifyBorderWidth());
        f.cornerRadius = s.simplifyCornerRadius();
        f.borderStyle = s.simplifyBorderStyle();
        return SimplifyLayer::make(std::move(f), ShadowStyle::none);
    }
    case ToolKind::spotlight: {
        SpotlightLayer::Fields f;
        f.rect = r;
        f.dimAlpha = s.spotlightDimAlpha();
        f.shape = s.spotlightShape();
        f.borderColor = s.spotlightBorderColor();
        f.borderWidth = std::max(0.0, s.spotlightBorderWidth());
        f.cornerRadius = s.spotlightCornerRadius();
        f.borderStyle = s.spotlightBorderStyle();
        f.dimColor = s.spotlightDimColor();
        return SpotlightLayer::make(std::move(f));
    }
    case ToolKind::polygon: {
        PolygonLayer::Fields f;
        f.rect = r;
        // The side count is brought into the polygon layer's own limits before it is stored.
        f.sides = PolygonLayer::clampedSides(s.polygonSides());
        f.color = s.strokeColor();
        f.strokeWidth = s.strokeWidth();
        f.lineStyle = s.shapeLineStyle();
        f.fillColor = s.shapeFillColor();
        f.gradient = s.shapeGradient();
        // Not a number is the smallest ratio here (the sharpest star).
        f.innerRatio = std::isnan(s.polygonInnerRatio()) ? 0.1 : PolygonLayer::clampedInnerRatio(s.polygonInnerRatio());
        return PolygonLayer::make(std::move(f), {s.shapeShadow(), s.shapeOpacity()});
    }
    default: return nullptr;
    }
}

// The points are taken by value and moved on into the layer, so a caller that still needs its list
// must pass a copy.
std::shared_ptr<const PenLayer> makePenLayer(const ToolStyleState& s, std::vector<QPointF> points) {
    PenLayer::Fields f;
    f.points = std::move(points);
    f.color = s.strokeColor();
    f.strokeWidth = s.strokeWidth();
    f.smoothCurves = s.penSmoothCurves();
    f.lineStyle = s.penLineStyle();
    f.lineCap = s.penLineCap();
    f.lineJoin = s.penLineJoin();
    return PenLayer::make(std::move(f), {s.penShadow(), s.penOpacity()});
}

std::shared_ptr<const MosaicLayer> makeMosaicPolygonLayer(const ToolStyleState& s, std::span<const QPointF> points) {
    if (points.size() < 3)
        return nullptr;
    QRectF box = boundingBox(points);
    // The points are divided by the box's sides below, so neither may be 0. A vertical trace at x
    // = 10 gets a box from 9.5 to 10.5, and its points end up at 0.5. setLeft keeps the right edge
    // and so changes the width, which is why the width is set after it.
    if (box.width() < 1) {
        box.setLeft(box.left() - 0.5);
        box.setWidth(1);
    }
    if (box.height() < 1) {
        box.setTop(box.top() - 0.5);
        box.setHeight(1);
    }
    MosaicLayer::Fields f;
    f.rect = box;
    f.style = s.mosaicStyle();
    f.intensity = mosaicIntensity(s);
    f.solidColor = s.mosaicSolidColor();
    f.shape = MosaicShape::polygon;
    f.polygonPoints.reserve(points.size());
    // Each point becomes a fraction of the box: with a box starting at x = 100 and 50 wide, x =
    // 125 is stored as 0.5.
    for (QPointF p : points)
        f.polygonPoints.emplace_back((p.x() - box.x()) / box.width(), (p.y() - box.y()) / box.height());
    return MosaicLayer::make(std::move(f));
}

std::optional<QRectF> cutOutBand(CutOutOrientation orientation, const QRectF& drag, const QRectF& canvas) {
    // Both rectangles are standardized first, so a drag to the left or upwards gives the same band
    // as its opposite.
    const QRectF d = standardized(drag);
    const QRectF k = standardized(canvas);
    QRectF band;
    if (orientation == CutOutOrientation::vertical) {
        // A thin drag is widened about its centre: from x = 50 to 52 the band is 6 wide and runs
        // from 48 to 54. Only the drag's extent across the band counts; the other direction comes
        // from the canvas.
        const double w = std::max(kCutOutMinSide, d.width());
        band = QRectF(d.center().x() - w / 2, k.top(), w, k.height());
    } else {
        const double h = std::max(kCutOutMinSide, d.height());
        band = QRectF(k.left(), d.center().y() - h / 2, k.width(), h);
    }
    // Cutting comes after widening, so a band at the border can end up too thin. A drag from x = 0
    // to 2 on a canvas starting at 0 is widened to -2 to 4 and cut to 0 to 4, which the last check
    // rejects.
    band = band.intersected(k);
    // A drag wholly outside the canvas leaves nothing here. The test has to come before the
    // rounding, which needs finite edges.
    if (!isFiniteRect(band) || band.isEmpty())
        return std::nullopt;
    band = integral(band);
    // Measured after rounding outwards, so a band from 10.4 to 15.6 counts as 10 to 16 and is
    // kept.
    if (band.width() < kCutOutMinSide || band.height() < kCutOutMinSide)
        return std::nullopt;
    return band;
}

// One corner is the pointer, the opposite one lies 35 % of the way from the tip: a drag from (0,
// 0) to (100, 200) gives corners (35, 70) and (100, 200). No minimum size is applied here.
QRectF calloutDragRect(QPointF tip, QPointF p) {
    return CanvasDragGeometry::rectBetween(p, tip + kCalloutTailShare * (p - tip));
}

// The font size is a parameter and is not read from the style, so the caller decides it; the
// overload for a finished edit passes the style's own.
std::shared_ptr<const CalloutLayer> makeCalloutLayer(const ToolStyleState& s, const QRectF& rect,
                                                     std::optional<QPointF> tip, double fontSize) {
    CalloutLayer::Fields f;
    f.rect = rect;
    if (tip)
        f.tails = {*tip};
    f.color = s.strokeColor();
    f.fontSize = fontSize;
    f.outlineColor = s.calloutOutlineColor();
    f.outlineWidth = s.calloutOutlineWidth();
    f.textColor = s.calloutTextColor();
    f.fontWeight = s.calloutFontWeight();
    f.fontFamily = s.calloutFontFamily();
    f.underline = s.calloutUnderline();
    f.strike = s.calloutStrike();
    f.italic = s.calloutItalic();
    f.trackingPt = s.calloutTrackingPt();
    f.lineHeightMultiple = s.calloutLineHeightMultiple();
    f.underlineStyle = s.calloutUnderlineStyle();
    f.strikeStyle = s.calloutStrikeStyle();
    f.align = s.calloutAlign();
    f.shape = s.calloutShape();
    f.tailStyle = s.calloutTailStyle();
    f.padding = s.calloutPadding();
    f.outlineStyle = s.calloutOutlineStyle();
    f.gradient = s.calloutGradient();
    f.cornerRadius = s.calloutCornerRadius();
    f.tailColor = s.calloutTailColor();
    f.tailSize = s.calloutTailSize();
    f.tailLineStyle = s.calloutTailLineStyle();
    f.tailLineCap = s.calloutTailLineCap();
    f.tailAnchor = s.calloutTailAnchor(); // the layer stores automatic as none
    return CalloutLayer::make(std::move(f), {s.calloutShadow(), s.calloutOpacity()});
}

std::shared_ptr<const CalloutLayer> makeCalloutLayer(const ToolStyleState& s, const CalloutLayer& source,
                                                     const QString& text) {
    // Going through the other overload keeps the list of style fields in one place. Its layer has
    // no tip and no text, so the source's tails and rotation and the new text are put in
    // afterwards. Shadow and opacity are not part of Fields and must be carried over separately,
    // or the second make would not get them.
    auto fresh = makeCalloutLayer(s, source.fields().rect, std::nullopt, s.fontSize());
    CalloutLayer::Fields f = fresh->fields();
    f.tails = source.fields().tails;
    f.rotation = source.fields().rotation;
    f.text = text;
    return CalloutLayer::make(std::move(f), {fresh->shadow(), fresh->opacity()});
}

// Colour and font size come from the settings shared with other tools; the rest of the look comes
// from the text style.
std::shared_ptr<const TextLayer> makeTextLayer(const ToolStyleState& s, QPointF position, const QString& text) {
    TextLayer::Fields f;
    f.position = position;
    f.text = text;
    f.color = s.strokeColor();
    f.fontSize = s.fontSize();
    f.outlineColor = s.textOutlineColor();
    f.fontWeight = s.textFontWeight();
    f.fontFamily = s.textFontFamily();
    f.underline = s.textUnderline();
    f.strike = s.textStrike();
    f.italic = s.textItalic();
    f.align = s.textAlign();
    f.backgroundColor = s.textBackgroundColor();
    f.backgroundCornerRadius = s.textBackgroundCornerRadius();
    f.outlineWidthPercent = s.textOutlineWidthPercent();
    f.trackingPt = s.textTrackingPt();
    f.lineHeightMultiple = s.textLineHeightMultiple();
    f.backgroundPadding = s.textBackgroundPadding();
    f.underlineStyle = s.textUnderlineStyle();
    f.strikeStyle = s.textStrikeStyle();
    return TextLayer::make(std::move(f), {s.textShadow(), s.textOpacity()});
}

std::shared_ptr<const StepLayer> makeStepLayer(const ToolStyleState& s, QPointF center) {
    StepLayer::Fields f;
    f.center = center;
    // The count is only read, so moving on to the next number is left to the caller.
    f.number = s.stepCount();
    f.color = s.strokeColor();
    f.radius = s.stepRadius();
    f.textColor = s.stepTextColor();
    f.sequence = s.stepSequence();
    f.shape = s.stepShape();
    f.outlineColor = s.stepOutlineColor();
    f.outlineWidth = s.stepOutlineWidth(); // the layer keeps it at least 0, and 0 for not a number
    f.fontWeight = s.stepFontWeight();
    f.outlineStyle = s.stepOutlineStyle();
    f.fontFamily = s.stepFontFamily();
    f.cornerRadius = s.stepCornerRadius();
    return StepLayer::make(std::move(f), {s.stepShadow(), s.stepOpacity()});
}

std::shared_ptr<const StampLayer> makeStampLayer(const ToolStyleState& s, QPointF center) {
    StampLayer::Fields f;
    f.center = center;
    // Symbol and image path are both handed over; no choice between them is made here.
    f.symbolName = s.stampSymbol();
    f.imagePath = s.stampImagePath();
    f.color = s.strokeColor();
    f.size = s.stampSize();
    return StampLayer::make(std::move(f), {s.stampShadow(), s.stampOpacity()});
}

std::shared_ptr<const MagnifyLayer> makeMagnifyLayer(const ToolStyleState& s, QPointF center) {
    MagnifyLayer::Fields f;
    f.center = center;
    // A new lens has equal sides, as the style holds a single lens size.
    f.size = QSizeF(s.magnifyLensSize(), s.magnifyLensSize());
    f.zoomLevel = s.magnifyZoom();
    f.shape = s.magnifyShape();
    f.borderColor = s.strokeColor();
    f.borderWidth = s.magnifyBorderWidth();
    f.borderStyle = s.magnifyBorderStyle();
    // Moves the enlarged area away from the lens: with an offset of (40, 0) the loupe shows what
    // lies around a point 40 to the right of its centre.
    f.sourceOffset = QSizeF(s.magnifySourceOffsetX(), s.magnifySourceOffsetY());
    f.cornerRadius = s.magnifyCornerRadius();
    return MagnifyLayer::make(std::move(f), {s.magnifyShadow(), s.magnifyOpacity()});
}

// Uses the fill colour, not the stroke colour that most other builders take, and its opacity
// travels in the alpha field.
std::shared_ptr<const FillLayer> makeFullImageFill(const ToolStyleState& s) {
    FillLayer::Fields f;
    f.color = s.fillColor();
    f.alpha = s.fillFullImageAlpha(); // kept within 0.05…1 by the layer
    f.gradient = s.fillFullImageGradient();
    return FillLayer::make(std::move(f));
}

RegionFillStyle regionFillStyle(const ToolStyleState& s, bool globalMode) {
    // The values are matched to the struct's fields by position, and the last two are both bool,
    // so swapping them would still compile. A global fill never comes out transparent, even when
    // the region setting is on.
    return {s.fillColor(), s.fillRegionAlpha(), s.fillRegionTolerance(), !globalMode && s.fillRegionTransparent(),
            globalMode};
}

// Takes the style captured by regionFillStyle and not the live tool style, so a change of settings
// between the press and the finished fill does not reach the layer. The mask and its rectangle
// must come from the same result, since the rectangle places the mask in the image.
std::shared_ptr<const RegionFillLayer> makeRegionFillLayer(const RegionFillStyle& style, const FloodFillResult& result,
                                                           QPointF seed) {
    RegionFillLayer::Fields f;
    f.color = style.color;
    f.alpha = style.alpha;
    f.maskRect = QRectF(result.maskRect);
    f.mask = result.mask;
    f.seedPoint = seed;
    f.tolerance = style.tolerance;
    f.transparent = style.transparent;
    f.globalMode = style.globalMode;
    return RegionFillLayer::make(std::move(f));
}

} // namespace vesk::CanvasLayerBuilders
