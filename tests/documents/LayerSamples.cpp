/*
 * Builds the sample layers that tests run over, each paired with the function that compares two
 * layers of its kind. Group builders fill a Fields struct, hand it to the make function of its
 * layer class and store the result beside a name, a tag and that comparison; layerSamples() joins
 * the groups into one list. A comparison checks the state held outside Fields first, then casts
 * both layers to their concrete class and goes through the fields. Mismatches are reported to
 * GoogleTest and not returned, so the comparisons belong inside a running test.
 */
#include "LayerSamples.h"

#include "FieldCompare.h"

#include "layers/ArrowLayer.h"
#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/FillLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/LineLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/PenLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "layers/RegionFillLayer.h"
#include "layers/SimplifyLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/StampLayer.h"
#include "layers/StepLayer.h"
#include "layers/TextLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

namespace vesk::test {
namespace {

const CodableColor kRed{1, 0, 0, 1};
// 0.30000000000000004 is the double that 0.1 + 0.2 gives, one step away from 0.3. Text needs all
// 17 significant digits to bring it back, so a writer that rounds to fewer yields 0.3 and the
// comparison fails.
const CodableColor kOdd{0.1, 0.2, 0.30000000000000004, 0.5};
// Clamping to 0..1 would turn this into {0, 1, 0.5, 0.75}, so a clamp on one side of a comparison
// shows up in the first two components.
const CodableColor kWide{-0.25, 1.5, 0.5, 0.75}; // out of range on purpose: colours are not clamped
// The two colours differ in alpha as well as in hue, and the third value is negative, so swapped
// ends or a lost sign cannot compare equal.
const GradientFill kGradient{{0, 0, 1, 1}, {0.5, 0, 0.5, 0.25}, -2.5};
// Shared by most of the "full" samples. Samples that pass no base to make take its default
// instead, so both ways of calling it are covered.
const DrawingLayer::Base kBase{ShadowStyle::hard, 0.7};

// Covers what lives outside the Fields structs. These are EXPECTs, so a difference is recorded and
// the caller carries on; when the kinds differ, the cast in fieldsOf is what stops the comparison.
void expectSameBase(const DrawingLayer& a, const DrawingLayer& b) {
    EXPECT_EQ(a.toolKind(), b.toolKind());
    EXPECT_EQ(a.shadow(), b.shadow());
    EXPECT_EQ(a.opacity(), b.opacity());
}

// Casts by reference, so a layer of another class throws std::bad_cast instead of yielding a null
// pointer. The result refers into the layer and is valid only as long as that layer lives.
template <typename Layer>
const typename Layer::Fields& fieldsOf(const DrawingLayer& layer) {
    return dynamic_cast<const Layer&>(layer).fields();
}

// Images are compared by size and pixels, in one format.
void expectSameImage(const QImage& a, const QImage& b, const char* what) {
    // Sizes must agree before any pixels are read, because the loop takes its row count and row
    // length from the first image alone. ASSERT returns from this function only; the calling
    // comparison continues. Two null images both have size 0 x 0, run no rows and count as equal.
    ASSERT_EQ(a.size(), b.size()) << what;
    // Converting both sides lets images in different formats match, such as an 8-bit grey mask and
    // a 32-bit copy of it. It also fixes the pixel size at 4 bytes, which the memcmp length relies
    // on: a row 33 pixels wide is compared over 132 bytes.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // Going row by row keeps any gap between scan lines out of the comparison and lets the message
    // name the first row that differs.
    for (int row = 0; row < x.height(); ++row)
        ASSERT_EQ(0, memcmp(x.constScanLine(row), y.constScanLine(row), std::size_t(x.width()) * 4))
            << what << " row " << row;
}

// The pattern for the comparisons below. EXPECT_SAME_FIELD is given only a member name, so the two
// Fields references have to be called a and b. Nothing enumerates the struct: a field added to
// ArrowLayer::Fields goes unchecked until it gets a line here. The signature must stay as it is,
// since LayerSample stores these functions as plain function pointers.
void sameArrow(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<ArrowLayer>(la);
    const auto& b = fieldsOf<ArrowLayer>(lb);
    EXPECT_SAME_FIELD(start);
    EXPECT_SAME_FIELD(end);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(strokeWidth);
    EXPECT_SAME_FIELD(headStyle);
    EXPECT_SAME_FIELD(lineStyle);
    EXPECT_SAME_FIELD(headSize);
    EXPECT_SAME_FIELD(startSize);
    EXPECT_SAME_FIELD(endSize);
    EXPECT_SAME_FIELD(headOutline);
    EXPECT_SAME_FIELD(headOutlineWidth);
    EXPECT_SAME_FIELD(headColor);
    EXPECT_SAME_FIELD(headOutlineColor);
    EXPECT_SAME_FIELD(headOutlineStyle);
    EXPECT_SAME_FIELD(lineCap);
    EXPECT_SAME_FIELD(controlPoint);
    EXPECT_SAME_FIELD(controlPoint2);
}

// The points are compared as one container, so a missing, extra or reordered point fails just as a
// changed coordinate does. Cap and join are optional, and unset is different from any set value.
void samePen(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<PenLayer>(la);
    const auto& b = fieldsOf<PenLayer>(lb);
    EXPECT_SAME_FIELD(points);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(strokeWidth);
    EXPECT_SAME_FIELD(smoothCurves);
    EXPECT_SAME_FIELD(lineStyle);
    EXPECT_SAME_FIELD(lineCap);
    EXPECT_SAME_FIELD(lineJoin);
}

void sameEraser(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<EraserStrokeLayer>(la);
    const auto& b = fieldsOf<EraserStrokeLayer>(lb);
    EXPECT_SAME_FIELD(points);
    EXPECT_SAME_FIELD(width);
}

void sameLine(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<LineLayer>(la);
    const auto& b = fieldsOf<LineLayer>(lb);
    EXPECT_SAME_FIELD(start);
    EXPECT_SAME_FIELD(end);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(strokeWidth);
    EXPECT_SAME_FIELD(lineStyle);
    EXPECT_SAME_FIELD(lineCap);
}

// Holds the fields that rectangles, ellipses and polygons have in common. Each class has its own
// Fields type, so the layer class is a template parameter and selects the cast. It includes the
// base check, which callers therefore do not repeat.
template <typename Layer>
void sameShapeCommon(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<Layer>(la);
    const auto& b = fieldsOf<Layer>(lb);
    EXPECT_SAME_FIELD(rect);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(strokeWidth);
    EXPECT_SAME_FIELD(lineStyle);
    EXPECT_SAME_FIELD(fillColor);
    EXPECT_SAME_FIELD(gradient);
    EXPECT_SAME_FIELD(rotation);
}

// Only the corner radius is left to check after the common part. The references are fetched again
// because those in sameShapeCommon are local to it.
void sameRect(const DrawingLayer& la, const DrawingLayer& lb) {
    sameShapeCommon<RectLayer>(la, lb);
    const auto& a = fieldsOf<RectLayer>(la);
    const auto& b = fieldsOf<RectLayer>(lb);
    EXPECT_SAME_FIELD(cornerRadius);
}

// An ellipse has no check beyond the common ones; the named wrapper gives the sample table a
// function to point to, in line with the other kinds.
void sameEllipse(const DrawingLayer& la, const DrawingLayer& lb) { sameShapeCommon<EllipseLayer>(la, lb); }

void samePolygon(const DrawingLayer& la, const DrawingLayer& lb) {
    sameShapeCommon<PolygonLayer>(la, lb);
    const auto& a = fieldsOf<PolygonLayer>(la);
    const auto& b = fieldsOf<PolygonLayer>(lb);
    EXPECT_SAME_FIELD(sides);
    EXPECT_SAME_FIELD(innerRatio);
}

// The underline and strike flags are checked apart from their optional styles, so a style that
// survives while its flag is lost still fails, and the other way round.
void sameText(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<TextLayer>(la);
    const auto& b = fieldsOf<TextLayer>(lb);
    EXPECT_SAME_FIELD(position);
    EXPECT_SAME_FIELD(text);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(fontSize);
    EXPECT_SAME_FIELD(outlineColor);
    EXPECT_SAME_FIELD(fontWeight);
    EXPECT_SAME_FIELD(fontFamily);
    EXPECT_SAME_FIELD(underline);
    EXPECT_SAME_FIELD(strike);
    EXPECT_SAME_FIELD(italic);
    EXPECT_SAME_FIELD(align);
    EXPECT_SAME_FIELD(backgroundColor);
    EXPECT_SAME_FIELD(backgroundCornerRadius);
    EXPECT_SAME_FIELD(outlineWidthPercent);
    EXPECT_SAME_FIELD(trackingPt);
    EXPECT_SAME_FIELD(lineHeightMultiple);
    EXPECT_SAME_FIELD(backgroundPadding);
    EXPECT_SAME_FIELD(underlineStyle);
    EXPECT_SAME_FIELD(strikeStyle);
}

// The tails are compared as a whole list, in order. This matters because the encoded form repeats
// the first tail under a key of its own, and a reader that used only that one would come back with
// a single tail.
void sameCallout(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<CalloutLayer>(la);
    const auto& b = fieldsOf<CalloutLayer>(lb);
    EXPECT_SAME_FIELD(rect);
    EXPECT_SAME_FIELD(tails);
    EXPECT_SAME_FIELD(text);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(fontSize);
    EXPECT_SAME_FIELD(outlineColor);
    EXPECT_SAME_FIELD(outlineWidth);
    EXPECT_SAME_FIELD(textColor);
    EXPECT_SAME_FIELD(fontWeight);
    EXPECT_SAME_FIELD(fontFamily);
    EXPECT_SAME_FIELD(underline);
    EXPECT_SAME_FIELD(strike);
    EXPECT_SAME_FIELD(italic);
    EXPECT_SAME_FIELD(trackingPt);
    EXPECT_SAME_FIELD(lineHeightMultiple);
    EXPECT_SAME_FIELD(underlineStyle);
    EXPECT_SAME_FIELD(strikeStyle);
    EXPECT_SAME_FIELD(align);
    EXPECT_SAME_FIELD(shape);
    EXPECT_SAME_FIELD(tailStyle);
    EXPECT_SAME_FIELD(rotation);
    EXPECT_SAME_FIELD(padding);
    EXPECT_SAME_FIELD(outlineStyle);
    EXPECT_SAME_FIELD(gradient);
    EXPECT_SAME_FIELD(cornerRadius);
    EXPECT_SAME_FIELD(tailColor);
    EXPECT_SAME_FIELD(tailSize);
    EXPECT_SAME_FIELD(tailLineStyle);
    EXPECT_SAME_FIELD(tailLineCap);
    EXPECT_SAME_FIELD(tailAnchor);
}

void sameStep(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<StepLayer>(la);
    const auto& b = fieldsOf<StepLayer>(lb);
    EXPECT_SAME_FIELD(center);
    EXPECT_SAME_FIELD(number);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(radius);
    EXPECT_SAME_FIELD(textColor);
    EXPECT_SAME_FIELD(sequence);
    EXPECT_SAME_FIELD(shape);
    EXPECT_SAME_FIELD(outlineColor);
    EXPECT_SAME_FIELD(outlineWidth);
    EXPECT_SAME_FIELD(fontWeight);
    EXPECT_SAME_FIELD(outlineStyle);
    EXPECT_SAME_FIELD(fontFamily);
    EXPECT_SAME_FIELD(cornerRadius);
}

void sameStamp(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<StampLayer>(la);
    const auto& b = fieldsOf<StampLayer>(lb);
    EXPECT_SAME_FIELD(center);
    EXPECT_SAME_FIELD(symbolName);
    EXPECT_SAME_FIELD(imagePath);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(size);
    EXPECT_SAME_FIELD(rotation);
    EXPECT_SAME_FIELD(flipH);
    EXPECT_SAME_FIELD(flipV);
}

void sameHighlighter(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<HighlighterLayer>(la);
    const auto& b = fieldsOf<HighlighterLayer>(lb);
    EXPECT_SAME_FIELD(rect);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(shape);
    EXPECT_SAME_FIELD(cornerRadius);
    EXPECT_SAME_FIELD(underlineThickness);
}

// Colour, corner radius and polygon points are checked whatever the style and shape are, so a
// value has to survive even in a sample whose style or shape is a different one.
void sameMosaic(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<MosaicLayer>(la);
    const auto& b = fieldsOf<MosaicLayer>(lb);
    EXPECT_SAME_FIELD(rect);
    EXPECT_SAME_FIELD(style);
    EXPECT_SAME_FIELD(intensity);
    EXPECT_SAME_FIELD(solidColor);
    EXPECT_SAME_FIELD(shape);
    EXPECT_SAME_FIELD(cornerRadius);
    EXPECT_SAME_FIELD(polygonPoints);
}

void sameMagnify(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<MagnifyLayer>(la);
    const auto& b = fieldsOf<MagnifyLayer>(lb);
    EXPECT_SAME_FIELD(center);
    EXPECT_SAME_FIELD(size);
    EXPECT_SAME_FIELD(zoomLevel);
    EXPECT_SAME_FIELD(shape);
    EXPECT_SAME_FIELD(borderColor);
    EXPECT_SAME_FIELD(borderWidth);
    EXPECT_SAME_FIELD(borderStyle);
    EXPECT_SAME_FIELD(sourceOffset);
    EXPECT_SAME_FIELD(cornerRadius);
}

// The optional generation is compared along with the geometry, so a cut-out that has been turned
// cannot match one with the same rectangle that has not.
void sameCutOut(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<CutOutLayer>(la);
    const auto& b = fieldsOf<CutOutLayer>(lb);
    EXPECT_SAME_FIELD(rect);
    EXPECT_SAME_FIELD(orientation);
    EXPECT_SAME_FIELD(edgeStyle);
    EXPECT_SAME_FIELD(density);
    EXPECT_SAME_FIELD(depth);
    EXPECT_SAME_FIELD(generation);
    // The outline is rebuilt, and must come out the same.
    EXPECT_EQ(dynamic_cast<const CutOutLayer&>(la).maskPath(), dynamic_cast<const CutOutLayer&>(lb).maskPath());
}

void sameSimplify(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<SimplifyLayer>(la);
    const auto& b = fieldsOf<SimplifyLayer>(lb);
    EXPECT_SAME_FIELD(rect);
    EXPECT_SAME_FIELD(fillColor);
    EXPECT_SAME_FIELD(shape);
    EXPECT_SAME_FIELD(borderColor);
    EXPECT_SAME_FIELD(borderWidth);
    EXPECT_SAME_FIELD(cornerRadius);
    EXPECT_SAME_FIELD(borderStyle);
}

void sameSpotlight(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<SpotlightLayer>(la);
    const auto& b = fieldsOf<SpotlightLayer>(lb);
    EXPECT_SAME_FIELD(rect);
    EXPECT_SAME_FIELD(dimAlpha);
    EXPECT_SAME_FIELD(shape);
    EXPECT_SAME_FIELD(borderColor);
    EXPECT_SAME_FIELD(borderWidth);
    EXPECT_SAME_FIELD(cornerRadius);
    EXPECT_SAME_FIELD(borderStyle);
    EXPECT_SAME_FIELD(dimColor);
}

void sameFill(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<FillLayer>(la);
    const auto& b = fieldsOf<FillLayer>(lb);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(alpha);
    EXPECT_SAME_FIELD(gradient);
}

// The mask goes through expectSameImage because its pixels matter and its storage format does not.
// The remaining fields are exact, including the tolerance and the two flags.
void sameRegionFill(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<RegionFillLayer>(la);
    const auto& b = fieldsOf<RegionFillLayer>(lb);
    EXPECT_SAME_FIELD(color);
    EXPECT_SAME_FIELD(alpha);
    EXPECT_SAME_FIELD(maskRect);
    EXPECT_SAME_FIELD(seedPoint);
    EXPECT_SAME_FIELD(tolerance);
    EXPECT_SAME_FIELD(transparent);
    EXPECT_SAME_FIELD(globalMode);
    expectSameImage(a.mask, b.mask, "mask");
}

// The target rectangle and the image are independent: the picture may be drawn at another size
// than its own, so each needs its own check.
void samePaste(const DrawingLayer& la, const DrawingLayer& lb) {
    expectSameBase(la, lb);
    const auto& a = fieldsOf<PasteImageLayer>(la);
    const auto& b = fieldsOf<PasteImageLayer>(lb);
    EXPECT_SAME_FIELD(rect);
    expectSameImage(a.image, b.image, "image");
}

// Samples for arrows, pens, erasers and lines. Beside the full and plain variants there are
// degenerate ones: a pen and an eraser with no points, and a line whose start and end coincide.
std::vector<LayerSample> strokeSamples() {
    ArrowLayer::Fields arrow;
    arrow.start = {10.25, -3};
    // 1e6 / 3 is 333333.33..., which has no finite decimal or binary form, so it returns unchanged
    // only if it is stored at full double precision.
    arrow.end = {1e6 / 3, 0.1};
    arrow.color = kOdd;
    arrow.strokeWidth = 4.5;
    arrow.headStyle = ArrowHeadStyle::both;
    arrow.lineStyle = ArrowLineStyle::dotted;
    arrow.headSize = 18;
    arrow.startSize = 0.5;
    arrow.endSize = 1.75;
    arrow.headOutline = true;
    arrow.headOutlineWidth = 2;
    arrow.headColor = kRed;
    arrow.headOutlineColor = kWide;
    arrow.headOutlineStyle = ArrowLineStyle::dashed;
    arrow.lineCap = LineCap::square;
    arrow.controlPoint = QPointF(50, 60);
    arrow.controlPoint2 = QPointF(-70, 80.5);
    // Only the ends, the colour and the head style are assigned. The cap, the outline style and
    // both control points stay unset, which is what the key test expects of "arrow plain".
    ArrowLayer::Fields plainArrow;
    plainArrow.start = {1, 2};
    plainArrow.end = {3, 4};
    plainArrow.color = kRed;
    plainArrow.headStyle = ArrowHeadStyle::none;

    // Positional initialisation: the values follow the declaration order of PenLayer::Fields, so
    // reordering that struct changes their meaning, and does so silently where neighbouring types
    // convert. The coordinate 8e-9 is lost if numbers are written with a fixed number of decimals,
    // since six of them would give 0.
    PenLayer::Fields pen{{{0, 0}, {5.5, 6}, {-7, 8e-9}}, kWide, 3, true, ArrowLineStyle::dashed, LineCap::butt,
                         LineJoin::bevel};
    PenLayer::Fields plainPen{{}, kRed, 1, false, ArrowLineStyle::solid, std::nullopt, std::nullopt};

    LineLayer::Fields line{{0, 0}, {100, 50}, kOdd, 2.25, ArrowLineStyle::dotted, LineCap::round};
    LineLayer::Fields plainLine{{0, 0}, {0, 0}, kRed, 1, ArrowLineStyle::solid, std::nullopt};

    // Names must be unique and stable, because tests look samples up by them; the key test expects
    // "arrow plain", "eraser" and others literally. The tag is the same for all samples of one
    // kind. The last column must be the comparison for the class being made, or its cast throws.
    return {
        {"arrow full", "arrow", ArrowLayer::make(arrow, kBase), sameArrow},
        {"arrow plain", "arrow", ArrowLayer::make(plainArrow), sameArrow},
        {"pen full", "pen", PenLayer::make(pen, {ShadowStyle::soft, 0.25}), samePen},
        {"pen plain", "pen", PenLayer::make(plainPen), samePen},
        {"eraser", "eraserStroke", EraserStrokeLayer::make({{{1, 2}, {3, 4}}, 12.5}), sameEraser},
        {"eraser empty", "eraserStroke", EraserStrokeLayer::make({{}, 0}), sameEraser},
        {"line full", "line", LineLayer::make(line, kBase), sameLine},
        {"line plain", "line", LineLayer::make(plainLine), sameLine},
    };
}

// Samples for the three shapes that share sameShapeCommon. Each has a variant with fill and
// gradient set and one with both unset.
std::vector<LayerSample> shapeSamples() {
    // The width is negative on purpose. Normalising would give (-20, 20, 30, 40), which covers the
    // same area but is not equal as a QRectF, so a normalised copy does not match the original.
    RectLayer::Fields rect{QRectF(10, 20, -30, 40), kOdd, 3, ArrowLineStyle::dashed, kRed, kGradient, 0.75, 12};
    RectLayer::Fields plainRect{QRectF(0, 0, 5, 5), kRed, 1, ArrowLineStyle::solid, std::nullopt, std::nullopt, 0, 0};
    EllipseLayer::Fields ellipse{QRectF(1, 2, 3, 4), kWide, 0, ArrowLineStyle::dotted, kOdd, kGradient, -1.5};
    EllipseLayer::Fields plainEllipse{QRectF(1, 2, 3, 4), kRed, 1, ArrowLineStyle::solid, std::nullopt, std::nullopt, 0};
    // The 7 directly after the rectangle is the number of sides, a position that holds the colour
    // in the other two shapes; the lists cannot be copied from one shape to another.
    PolygonLayer::Fields polygon{QRectF(5, 5, 90, 60), 7, kOdd, 2, ArrowLineStyle::dashed, kRed, kGradient, 3.1, 0.45};
    PolygonLayer::Fields plainPolygon;
    plainPolygon.rect = QRectF(0, 0, 10, 10);
    plainPolygon.color = kRed;
    return {
        {"rect full", "rect", RectLayer::make(rect, kBase), sameRect},
        {"rect plain", "rect", RectLayer::make(plainRect), sameRect},
        {"ellipse full", "ellipse", EllipseLayer::make(ellipse, kBase), sameEllipse},
        {"ellipse plain", "ellipse", EllipseLayer::make(plainEllipse), sameEllipse},
        {"polygon full", "polygon", PolygonLayer::make(polygon, kBase), samePolygon},
        {"polygon plain", "polygon", PolygonLayer::make(plainPolygon), samePolygon},
    };
}

// Samples for text and callouts, the kinds with the most optional fields. They are filled by name
// because a positional list of this length would be hard to check.
std::vector<LayerSample> textSamples() {
    TextLayer::Fields text;
    text.position = {12, 34};
    // The line break, quotes and tab need escaping in JSON, and the ü needs two bytes in UTF-8.
    // The emoji lies outside the basic plane: two UTF-16 units in the QString and four bytes in
    // UTF-8, so handling single units would split it.
    text.text = QStringLiteral("Line one\nzwei \"drei\" / ü 🎯\t");
    text.color = kOdd;
    text.fontSize = 31.5;
    text.outlineColor = kWide;
    text.fontWeight = TextFontWeight::heavy;
    // The family is one that should not be installed. The name itself has to survive, not the name
    // of the font that Qt would substitute when drawing.
    text.fontFamily = QStringLiteral("No Such Family");
    text.underline = true;
    text.strike = true;
    text.italic = true;
    text.align = TextAlign::right;
    text.backgroundColor = kRed;
    text.backgroundCornerRadius = 3;
    text.outlineWidthPercent = -12;
    text.trackingPt = 1.5;
    text.lineHeightMultiple = 1.25;
    text.backgroundPadding = 7;
    text.underlineStyle = TextLineStyle::doubleLine;
    text.strikeStyle = TextLineStyle::thick;
    TextLayer::Fields plainText;
    plainText.color = kRed;
    plainText.fontWeight = TextFontWeight::bold;

    CalloutLayer::Fields callout;
    callout.rect = QRectF(10, 10, 200, 100);
    // Three tails with mixed signs, so that order, count and sign are all tested.
    callout.tails = {{300, 300}, {-5, 6}, {7, -8}};
    callout.text = QStringLiteral("Callout");
    callout.color = kOdd;
    callout.fontSize = 18;
    callout.outlineColor = kWide;
    callout.outlineWidth = 2.5;
    callout.textColor = kRed;
    callout.fontWeight = TextFontWeight::medium;
    callout.fontFamily = QStringLiteral("Serif");
    callout.underline = true;
    callout.strike = true;
    callout.italic = true;
    callout.trackingPt = -0.5;
    callout.lineHeightMultiple = 1.1;
    callout.underlineStyle = TextLineStyle::single;
    callout.strikeStyle = TextLineStyle::doubleLine;
    callout.align = TextAlign::left;
    callout.shape = CalloutShape::cloud;
    callout.tailStyle = CalloutTailStyle::arrow;
    callout.rotation = 0.3;
    // Zero is a set value here and has to come back as 0; code that takes 0 to mean "not given"
    // would replace it. The plain callout uses 8.
    callout.padding = 0;
    callout.outlineStyle = ArrowLineStyle::dotted;
    callout.gradient = kGradient;
    callout.cornerRadius = 9;
    callout.tailColor = kRed;
    callout.tailSize = 14;
    callout.tailLineStyle = ArrowLineStyle::dashed;
    callout.tailLineCap = LineCap::square;
    callout.tailAnchor = CalloutTailAnchor::left;
    CalloutLayer::Fields plainCallout;
    plainCallout.rect = QRectF(0, 0, 50, 40);
    plainCallout.fontWeight = TextFontWeight::semibold;
    plainCallout.padding = 8;

    return {
        {"text full", "text", TextLayer::make(text, kBase), sameText},
        {"text plain", "text", TextLayer::make(plainText), sameText},
        {"callout full", "callout", CalloutLayer::make(callout, kBase), sameCallout},
        {"callout plain", "callout", CalloutLayer::make(plainCallout), sameCallout},
    };
}

// Samples for numbered steps and stamps.
std::vector<LayerSample> badgeSamples() {
    StepLayer::Fields step;
    step.center = {40, 50};
    // Roman numerals have no form for -3, yet the number is data and has to be kept as it is,
    // whatever the sequence can display.
    step.number = -3;
    step.color = kOdd;
    step.radius = 22.5;
    step.textColor = kWide;
    step.sequence = StepSequence::lowerRoman;
    step.shape = StepShape::roundedSquare;
    step.outlineColor = kRed;
    step.outlineWidth = 2;
    step.fontWeight = TextFontWeight::regular;
    step.outlineStyle = ArrowLineStyle::dashed;
    step.fontFamily = QStringLiteral("Mono");
    step.cornerRadius = 4;
    StepLayer::Fields plainStep;
    plainStep.color = kRed;

    // Symbol name and image path are both set, so neither may displace the other. The path
    // contains a space, and it is only compared as text here, so the file need not exist.
    StampLayer::Fields stamp{{5, 6}, QStringLiteral("star.fill"), QStringLiteral("/tmp/stamps/a b.png"), kOdd, 64, -1,
                             true, true};
    StampLayer::Fields plainStamp{{5, 6}, QStringLiteral("checkmark"), std::nullopt, kRed, 48, 0, false, false};
    return {
        {"step full", "step", StepLayer::make(step, kBase), sameStep},
        {"step plain", "step", StepLayer::make(plainStep), sameStep},
        {"stamp full", "stamp", StampLayer::make(stamp, kBase), sameStamp},
        {"stamp plain", "stamp", StampLayer::make(plainStamp), sameStamp},
    };
}

// Samples for highlighters, mosaics, magnifiers, cut-outs, simplified areas, spotlights and fills.
// Mosaics get three variants because their style decides what is written for the block size.
std::vector<LayerSample> effectSamples() {
    HighlighterLayer::Fields highlighter{QRectF(1, 2, 300, 20), kOdd, HighlighterShape::underline, 5, 3};
    HighlighterLayer::Fields plainHighlighter{QRectF(1, 2, 3, 4), kRed, HighlighterShape::rect, std::nullopt, std::nullopt};
    MosaicLayer::Fields mosaic{QRectF(10, 10, 80, 60), MosaicStyle::gaussian, 30, kOdd, MosaicShape::polygon, 6,
                               {{0, 0}, {1, 0}, {0.5, 1}, {0.25, 0.75}}};
    MosaicLayer::Fields pixelMosaic{QRectF(0, 0, 8, 8), MosaicStyle::pixelate, 12, CodableColor::black(),
                                    MosaicShape::rect, std::nullopt, {}};
    MosaicLayer::Fields solidMosaic{QRectF(0, 0, 8, 8), MosaicStyle::solid, 3, kRed, MosaicShape::ellipse, 2, {}};
    MagnifyLayer::Fields magnify{{100, 120}, {80, 60}, 2.5, MagnifyShape::roundedRect, kOdd, 4,
                                 ArrowLineStyle::dotted, {-20, 15.5}, 7};
    MagnifyLayer::Fields plainMagnify{{0, 0}, {50, 50}, 2, MagnifyShape::circle, kRed, 3, ArrowLineStyle::solid, {0, 0},
                                      std::nullopt};
    CutOutLayer::Fields cutOut{QRectF(20, 30, 200, 40), CutOutOrientation::horizontal, CutOutEdgeStyle::zigzag, 1.5,
                               0.8, std::nullopt};
    // The values fit together: the source is a horizontal cut of 100 x 40, and one quarter turn
    // makes it 40 x 100 and vertical, which is the size and orientation given first. Change one
    // side and the other has to follow, or the sample describes a turn that cannot happen.
    CutOutLayer::Fields turnedCutOut{QRectF(200, 100, 40, 100), CutOutOrientation::vertical, CutOutEdgeStyle::wave, 2,
                                     1.2, CutOutGeneration{QRectF(0, 0, 100, 40), CutOutOrientation::horizontal, 1, true}};
    // withAlpha(1) replaces the 0.5 of kOdd, so the fill is opaque while the odd colour components
    // stay.
    SimplifyLayer::Fields simplify{QRectF(3, 4, 50, 20), kOdd.withAlpha(1), MosaicShape::roundedRect, kWide, 2.5, 6,
                                   ArrowLineStyle::dashed};
    SimplifyLayer::Fields plainSimplify{QRectF(3, 4, 50, 20), kRed, MosaicShape::rect, {1, 1, 1, 1}, 0, std::nullopt,
                                        ArrowLineStyle::solid};
    // 1.5 lies outside the usual 0..1 for an alpha, so clamping it on one side would be noticed.
    SpotlightLayer::Fields spotlight{QRectF(3, 4, 50, 20), 1.5, MosaicShape::ellipse, kOdd, 3, 8, ArrowLineStyle::dotted,
                                     kWide};
    SpotlightLayer::Fields plainSpotlight{QRectF(3, 4, 50, 20), 0.5, MosaicShape::rect, {1, 1, 1, 1}, 0, std::nullopt,
                                          ArrowLineStyle::solid, std::nullopt};
    FillLayer::Fields fill{kOdd, 0.6, kGradient};
    FillLayer::Fields plainFill{kRed, 0.25, std::nullopt};
    return {
        {"highlighter full", "highlighter", HighlighterLayer::make(highlighter, kBase), sameHighlighter},
        {"highlighter plain", "highlighter", HighlighterLayer::make(plainHighlighter), sameHighlighter},
        {"mosaic gaussian polygon", "mosaic", MosaicLayer::make(mosaic), sameMosaic},
        {"mosaic pixelate", "mosaic", MosaicLayer::make(pixelMosaic), sameMosaic},
        {"mosaic solid", "mosaic", MosaicLayer::make(solidMosaic), sameMosaic},
        {"magnify full", "magnify", MagnifyLayer::make(magnify, kBase), sameMagnify},
        {"magnify plain", "magnify", MagnifyLayer::make(plainMagnify), sameMagnify},
        {"cutout", "cutout", CutOutLayer::make(cutOut), sameCutOut},
        {"cutout turned", "cutout", CutOutLayer::make(turnedCutOut), sameCutOut},
        {"simplify full", "simplify", SimplifyLayer::make(simplify, ShadowStyle::hard), sameSimplify},
        {"simplify plain", "simplify", SimplifyLayer::make(plainSimplify), sameSimplify},
        {"spotlight full", "spotlight", SpotlightLayer::make(spotlight), sameSpotlight},
        {"spotlight plain", "spotlight", SpotlightLayer::make(plainSpotlight), sameSpotlight},
        {"fill full", "fill", FillLayer::make(fill), sameFill},
        {"fill plain", "fill", FillLayer::make(plainFill), sameFill},
    };
}

// Samples that carry pixels. The mask is made in the size of its rectangle, 33 x 17, and the seed
// point (15, 25) lies inside that rectangle. QImage pads 8-bit rows to a multiple of 4 bytes, so a
// 33-pixel row occupies 36; code that assumes packed rows would shear the mask. The pasted picture
// is 37 x 21 in a rectangle of 74 x 42, exactly twice its size.
std::vector<LayerSample> imageSamples() {
    RegionFillLayer::Fields region{kOdd, 0.8, QRectF(10, 20, 33, 17), sampleMask(33, 17), {15, 25}, 32.5, true, true};
    RegionFillLayer::Fields plainRegion{kRed, 1, QRectF(0, 0, 4, 4), sampleMask(4, 4), {1, 1}, 0, false, false};
    return {
        {"region fill full", "regionFill", RegionFillLayer::make(region, kBase), sameRegionFill},
        {"region fill plain", "regionFill", RegionFillLayer::make(plainRegion), sameRegionFill},
        {"paste", "paste", PasteImageLayer::make({PasteImageLayer::rasterize(samplePicture(37, 21)), QRectF(5, 6, 74, 42)}),
         samePaste},
    };
}

} // namespace

// Paints red over the top left quarter and blue over the bottom right one, leaving green in the
// others, so a flipped or transposed copy differs. For 37 x 21 the halves round down: red covers
// 18 x 10 pixels and blue starts at (18, 10). The blue rectangle reaches past the image and is
// clipped, which takes in the odd last column and row.
QImage samplePicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 200, 90));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, width / 2, height / 2), QColor(250, 10, 10));
    p.fillRect(QRect(width / 2, height / 2, width, height), QColor(0, 0, 255));
    return image;
}

// The fill comes first because a new QImage has uninitialised pixels. Without NoPen the default
// black pen would draw an outline over the edge of the shape. The ellipse spans the full size, so
// it is a circle only when width and height are equal.
QImage sampleMask(int width, int height) {
    QImage mask(width, height, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, width, height));
    return mask;
}

// Builds new layers on every call. A new group has to be added to the list here, or none of its
// samples is ever tested.
std::vector<LayerSample> layerSamples() {
    std::vector<LayerSample> all;
    // The braced list keeps the temporary vectors alive for the whole loop. Its elements are
    // const, so the samples are copied into the result and LayerSample has to stay copyable.
    for (auto&& group : {strokeSamples(), shapeSamples(), textSamples(), badgeSamples(), effectSamples(), imageSamples()})
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

} // namespace vesk::test
