/*
 * Builds a fixed list of named layers and the striped picture they are drawn over, for tests that
 * compare painted pixels with computed extents. Each block fills the fields of one kind, passes
 * them to make(), mostly with a shared shadow and opacity, and adds the result under a name that
 * labels failures. Some blocks change the same fields and add a second sample, so the order of the
 * assignments matters. Arrow, text and mosaic appear more than once; PaintExtentTest counts the
 * distinct kinds and fails when one is missing.
 */
#include "KindSamples.h"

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

namespace vesk::test {
namespace {

const CodableColor kRed{0.9, 0.1, 0.1, 1};
const CodableColor kBlue{0.1, 0.3, 0.9, 1};
// The only one of the three colours that is not opaque, so what lies below a yellow fill shows
// through.
const CodableColor kYellow{1, 0.85, 0, 0.8};
const DrawingLayer::Base kSoft{ShadowStyle::soft, 1};
const DrawingLayer::Base kHard{ShadowStyle::hard, 0.8};

// For a side of 80 the circle runs from 2 to 78, which leaves a black rim on every side.
// Antialiasing gives its edge grey levels between black and white.
QImage disc(int side) {
    QImage mask(side, side, QImage::Format_Grayscale8);
    // A new QImage holds undefined pixels, and the painter only touches the circle.
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    return mask;
}

} // namespace

QImage kindSampleBase() {
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 160, 90));
    QPainter p(&image);
    // The stripes start at heights 0, 70, 140, 10 and so on, since 30 * 7 = 210 wraps to 10. The
    // one at x = 170 starts at 190 and is cut off by the lower edge. On an even colour, blurring
    // or pixelating would change no pixel, and those samples would count as drawing nothing.
    for (int x = 0; x < 300; x += 10)
        p.fillRect(x, (x * 7) % 200, 5, 40, QColor(250, 250, 240));
    return image;
}

std::vector<KindSample> everyKindSamples() {
    std::vector<KindSample> out;

    ArrowLayer::Fields arrow;
    arrow.start = {40, 150};
    arrow.end = {180, 60};
    arrow.color = kRed;
    arrow.strokeWidth = 10;
    arrow.headSize = 30;
    arrow.headStyle = ArrowHeadStyle::both;
    out.push_back({"arrow", ArrowLayer::make(arrow, kSoft)});
    // Reuses the fields above, so both heads and the width of 10 remain. The control point lies
    // outside the box of the two ends (x 40 to 180, y 60 to 150), so the ends alone do not bound a
    // curve bent towards it.
    arrow.controlPoint = QPointF(30, 20);
    arrow.headOutline = true;
    arrow.headOutlineWidth = 6;
    arrow.lineStyle = ArrowLineStyle::dashed;
    out.push_back({"arrow curved", ArrowLayer::make(arrow, kHard)});

    // Values given by position follow the order in which the fields are declared; a field inserted
    // there would shift them. A square cap of a 14 wide line reaches 7 past each end.
    out.push_back({"line", LineLayer::make({{20, 20}, {250, 170}, kBlue, 14, ArrowLineStyle::solid, LineCap::square}, kSoft)});

    RectLayer::Fields rect{QRectF(60, 40, 150, 90), kRed, 12, ArrowLineStyle::solid, kYellow, std::nullopt, 0.5, 0};
    out.push_back({"rect turned", RectLayer::make(rect, kSoft)});
    out.push_back({"ellipse", EllipseLayer::make({QRectF(50, 30, 180, 120), kBlue, 16, ArrowLineStyle::dotted,
                                                  std::nullopt, std::nullopt, 0.3},
                                                 kSoft)});
    PolygonLayer::Fields star{QRectF(80, 40, 120, 110), 7, kRed, 9, ArrowLineStyle::solid, kYellow, std::nullopt, 0.2, 0.3};
    out.push_back({"polygon star", PolygonLayer::make(star, kSoft)});

    TextLayer::Fields text;
    text.position = {30, 40};
    // Two lines with letters that hang below the baseline; together with the slant and the thick
    // underline they test the bounds beyond plain line height.
    text.text = QStringLiteral("Wjgy Ag\nSecond line");
    text.color = CodableColor{1, 1, 1, 1};
    text.fontSize = 36;
    text.outlineColor = CodableColor{0, 0, 0, 1};
    text.outlineWidthPercent = 60;
    text.italic = true;
    text.underline = true;
    text.underlineStyle = TextLineStyle::thick;
    out.push_back({"text outlined", TextLayer::make(text, kSoft)});
    // Outline, slant and underline stay set, so the box and its padding of 12 come on top of them.
    text.backgroundColor = kBlue;
    text.backgroundPadding = 12;
    out.push_back({"text boxed", TextLayer::make(text, kHard)});

    CalloutLayer::Fields callout;
    callout.rect = QRectF(70, 40, 140, 80);
    // Both tips lie outside the rectangle (x 70 to 210, y 40 to 120), one to the lower right and
    // one to the upper left, so the rectangle alone cannot give the extent.
    callout.tails = {QPointF(250, 180), QPointF(20, 20)};
    callout.text = QStringLiteral("Look");
    callout.color = kYellow;
    callout.outlineColor = kRed;
    callout.outlineWidth = 8;
    callout.textColor = CodableColor{0, 0, 0, 1};
    callout.tailStyle = CalloutTailStyle::arrow;
    callout.rotation = 0.4;
    out.push_back({"callout", CalloutLayer::make(callout, kSoft)});

    StepLayer::Fields step;
    step.center = {150, 100};
    step.number = 12;
    step.color = kRed;
    step.radius = 30;
    step.textColor = CodableColor{1, 1, 1, 1};
    step.shape = StepShape::teardrop;
    step.outlineColor = kBlue;
    step.outlineWidth = 6;
    out.push_back({"step", StepLayer::make(step, kSoft)});

    StampLayer::Fields stamp;
    stamp.center = {150, 100};
    stamp.symbolName = QStringLiteral("star.fill");
    stamp.color = kRed;
    stamp.size = 90;
    // A square 90 wide can span up to about 127 once it is turned, so the size alone is no bound.
    stamp.rotation = 0.7;
    out.push_back({"stamp", StampLayer::make(stamp, kSoft)});

    // At the zigzag's corners an uncut miter of a 16 wide stroke reaches about 20 past the point,
    // where a round join would reach 8.
    out.push_back({"pen", PenLayer::make({{{30, 170}, {90, 30}, {150, 170}, {210, 30}, {270, 170}}, kBlue, 16, false,
                                          ArrowLineStyle::solid, LineCap::square, LineJoin::miter},
                                         kSoft)});
    // Takes no shadow or opacity. The points stay inside the base, as an eraser changes only base
    // pixels.
    out.push_back({"eraser", EraserStrokeLayer::make({{{40, 40}, {120, 160}, {260, 60}}, 24})});

    HighlighterLayer::Fields marker{QRectF(60, 90, 160, 12), kYellow, HighlighterShape::underline, std::nullopt, 40};
    out.push_back({"highlighter underline", HighlighterLayer::make(marker, kSoft)});

    MosaicLayer::Fields pixelate;
    pixelate.rect = QRectF(80, 50, 120, 90);
    pixelate.style = MosaicStyle::pixelate;
    pixelate.intensity = 9;
    pixelate.shape = MosaicShape::polygon;
    // Corners are fractions of the rectangle: (-0.3, -0.2) lands at (44, 32) and (1.4, 0.3) at
    // (248, 77), both outside it.
    pixelate.polygonPoints = {{-0.3, -0.2}, {1.4, 0.3}, {0.5, 1.5}};
    out.push_back({"mosaic pixelate polygon", MosaicLayer::make(pixelate)});
    MosaicLayer::Fields blur;
    blur.rect = QRectF(70, 40, 150, 110);
    blur.style = MosaicStyle::gaussian;
    blur.intensity = 14;
    blur.shape = MosaicShape::ellipse;
    out.push_back({"mosaic gaussian", MosaicLayer::make(blur)});
    // Keeps the ellipse and its rectangle; unlike the blur, a solid mosaic reads nothing from
    // below.
    MosaicLayer::Fields solid = blur;
    solid.style = MosaicStyle::solid;
    solid.solidColor = kBlue;
    out.push_back({"mosaic solid", MosaicLayer::make(solid)});

    MagnifyLayer::Fields loupe;
    loupe.center = {180, 100};
    loupe.size = {110, 110};
    loupe.zoomLevel = 2.5;
    loupe.borderColor = CodableColor{1, 1, 1, 1};
    loupe.borderWidth = 8;
    // The loupe shows the area around (90, 120), to the left of its own frame, which starts at x =
    // 125.
    loupe.sourceOffset = {-90, 20};
    out.push_back({"magnify", MagnifyLayer::make(loupe, kSoft)});

    CutOutLayer::Fields cut;
    cut.rect = QRectF(0, 80, 300, 40);
    cut.orientation = CutOutOrientation::horizontal;
    cut.edgeStyle = CutOutEdgeStyle::torn;
    cut.depth = 2;
    out.push_back({"cut-out torn", CutOutLayer::make(cut)});

    SpotlightLayer::Fields spot;
    spot.rect = QRectF(90, 50, 110, 80);
    spot.dimAlpha = 0.6;
    spot.borderColor = kYellow;
    spot.borderWidth = 10;
    out.push_back({"spotlight", SpotlightLayer::make(spot)});

    SimplifyLayer::Fields simplify;
    simplify.rect = QRectF(60, 50, 170, 100);
    simplify.fillColor = CodableColor{0.95, 0.95, 0.95, 1};
    simplify.shape = MosaicShape::roundedRect;
    simplify.borderColor = kRed;
    simplify.borderWidth = 10;
    // Takes a shadow alone, without an opacity.
    out.push_back({"simplify", SimplifyLayer::make(simplify, ShadowStyle::soft)});

    // No geometry is given, so the extent has to come from the base size handed to paintExtent().
    out.push_back({"fill", FillLayer::make({kBlue, 0.4, std::nullopt})});

    RegionFillLayer::Fields region;
    region.color = kRed;
    region.maskRect = QRectF(100, 60, 80, 80);
    // As large as maskRect, so one mask pixel covers one image pixel. The seed point is the centre
    // of the circle.
    region.mask = disc(80);
    region.seedPoint = {140, 100};
    out.push_back({"region fill", RegionFillLayer::make(region)});

    QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 30, 200));
    // The 40 x 30 picture is stretched by 2.25 across and 2 down. Its colour occurs nowhere in the
    // base, so covering it shows as a change.
    out.push_back({"pasted image", PasteImageLayer::make({PasteImageLayer::rasterize(picture), QRectF(120, 70, 90, 60)})});
    return out;
}

} // namespace vesk::test
