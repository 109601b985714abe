/*
 * Checks what the inspector tiles draw, in two ways. The glyph, dash and rectangle functions are
 * called with small canvases whose results can be worked out by hand, and whole faces are painted
 * into off-screen images whose pixels are then read. The cut-out test joins the two: it rebuilds
 * the mask path from the same geometry functions and compares it with the painted tile. The last
 * tests cover the cache of painted faces and the keys that tell one face from another.
 */
#include "inspector/tiles/TileFaces.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "layers/CutOutMask.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace vesk {
namespace {

TEST(TileFaces, SolidArrowGlyphKeepsAVisibleShaftAndHeadsThatNeverCross) {
    // Width 10: half-width 1.25; width 4 would be 0.5 but stays at 0.75.
    EXPECT_DOUBLE_EQ(miniArrowGlyph({60, 42}, ArrowHeadStyle::end, ArrowLineStyle::solid, 10).halfWidth * 2, 2.5);
    EXPECT_DOUBLE_EQ(miniArrowGlyph({60, 42}, ArrowHeadStyle::end, ArrowLineStyle::solid, 4).halfWidth * 2, 1.5);

    // A canvas 20 × 12 gives a glyph 8 long, running horizontally.
    const MiniArrowGlyph shortGlyph = miniArrowGlyph({20, 12}, ArrowHeadStyle::start, ArrowLineStyle::solid, 8);
    EXPECT_DOUBLE_EQ(shortGlyph.length, 8);
    // The head takes 0.85 of the length, 0.85 × 8 = 6.8. Its half-width is 6.8 × tan 30° = 3.926,
    // which makes the head an equilateral triangle.
    EXPECT_NEAR(shortGlyph.headLength, 6.8, 1e-12);
    EXPECT_NEAR(shortGlyph.headHalfWidth, 3.926, 0.001);

    const MiniArrowGlyph both = miniArrowGlyph({22, 12}, ArrowHeadStyle::both, ArrowLineStyle::solid, 6);
    EXPECT_DOUBLE_EQ(both.length, 10);
    // With two heads each gets 0.44 of the length, 0.44 × 10 = 4.4, so 1.2 stays free between
    // them. The start neck at 5 stays before the end neck at 6.35, which is what keeps the outline
    // from crossing itself.
    EXPECT_NEAR(both.headLength, 4.4, 1e-12);
    EXPECT_NEAR(both.startNeck, 5, 1e-12);
    EXPECT_NEAR(both.endNeck, 6.35, 1e-12);
    EXPECT_EQ(both.body.size(), 10);
}

TEST(TileFaces, BrokenArrowGlyphStrokesAThinShaftBetweenSeparateHeads) {
    const MiniArrowGlyph dashed = miniArrowGlyph({60, 60}, ArrowHeadStyle::start, ArrowLineStyle::dashed, 8);
    ASSERT_TRUE(dashed.shaft.has_value());
    // The thin shaft is a fifth of the stroke width: 8 gives 1.6 here, and 6 gives 1.2 below.
    EXPECT_DOUBLE_EQ(dashed.shaftWidth, 1.6);
    EXPECT_EQ(dashed.shaftDash, (DashPattern{5, 3}));
    // The shaft begins 8.66 away from the tip, so the dashes do not run under the head.
    EXPECT_NEAR(QLineF(QPointF(54, 6), dashed.shaft->p1()).length(), 8.66, 0.001);
    ASSERT_EQ(dashed.heads.size(), 1u);
    EXPECT_EQ(dashed.heads[0][0], QPointF(54, 6)) << "the start head's tip is at S";

    const MiniArrowGlyph dotted = miniArrowGlyph({60, 60}, ArrowHeadStyle::none, ArrowLineStyle::dotted, 6);
    EXPECT_DOUBLE_EQ(dotted.shaftWidth, 1.2);
    // Without heads the shaft runs the whole way between the two end points, each 6 inside the 60
    // × 60 canvas.
    EXPECT_EQ(dotted.shaft->p1(), QPointF(54, 6));
    EXPECT_EQ(dotted.shaft->p2(), QPointF(6, 54));
    EXPECT_TRUE(dotted.heads.empty());

    // An inset of 6 on each side leaves nothing of a 12 × 12 canvas, so the glyph reports itself
    // empty instead of dividing by a zero length.
    EXPECT_TRUE(miniArrowGlyph({12, 12}, ArrowHeadStyle::end, ArrowLineStyle::solid, 10).empty);
}

TEST(TileFaces, PenLineAndCutOutGeometry) {
    // A width of 30 is held at 22, which is 4 less than the canvas height of 26; a width of 6 fits
    // and passes unchanged.
    EXPECT_DOUBLE_EQ(penCurveStrokeWidth({60, 26}, 30), 22);
    EXPECT_DOUBLE_EQ(penCurveStrokeWidth({60, 26}, 6), 6);
    EXPECT_EQ(lineTileDash(ArrowLineStyle::dashed), (DashPattern{6, 4}));
    EXPECT_EQ(lineTileDash(ArrowLineStyle::dotted), (DashPattern{2, 4}));

    // The picture starts at (6, 7) and each side is kept at 1 or more, so a canvas smaller than
    // the margins still gives a valid rectangle.
    EXPECT_EQ(cutOutPictureRect({5, 5}), QRectF(6, 7, 1, 1));
    for (QSizeF canvas : {QSizeF(60, 50), QSizeF(200, 80)}) {
        const QRectF picture = cutOutPictureRect(canvas);
        // The band's thickness is a share of the picture, 0.16 of its height or 0.12 of its width,
        // so it scales with the tile.
        EXPECT_NEAR(cutOutBandRect(picture, CutOutOrientation::horizontal).height(), 0.16 * picture.height(), 1e-12);
        EXPECT_NEAR(cutOutBandRect(picture, CutOutOrientation::vertical).width(), 0.12 * picture.width(), 1e-12);
        EXPECT_EQ(cutOutBandRect(picture, CutOutOrientation::vertical).center(), picture.center());
    }
}

TEST(TileFaces, CutOutToolTipNamesTheSetting) {
    EXPECT_EQ(tileFaceToolTip(CutOutTileFace{CutOutOrientation::horizontal, CutOutEdgeStyle::straight, 2, 3, false}),
              "Horizontal Line");
    // The last field marks a DIY face: it adds the prefix and the two numbers with one decimal
    // each. The preset above shows neither.
    EXPECT_EQ(tileFaceToolTip(CutOutTileFace{CutOutOrientation::vertical, CutOutEdgeStyle::torn, 1.5, 12, true}),
              QString::fromUtf8("DIY Vertical Torn \u00B7 1.5 / 12.0"));
    EXPECT_TRUE(tileFaceToolTip(PenTileFace{}).isEmpty());
}

TEST(TilePalette, LabelColourAndPreviewMapping) {
    EXPECT_EQ(contrastingLabelColor({1, 1, 0, 1}), (CodableColor{0, 0, 0, 1}));
    EXPECT_EQ(contrastingLabelColor({1, 0, 0, 1}), (CodableColor{1, 1, 1, 1}));
    // The faint alpha of 0.1 plays no part in the choice, and the label colour comes back opaque.
    EXPECT_EQ(contrastingLabelColor({0.6, 0.6, 0.6, 0.1}), (CodableColor{1, 1, 1, 1})) << "0.6 is not above 0.6";
    // Both axes scale by one half (50 / 100 and 100 / 200), so (10, 20, 30, 40) becomes (5, 10,
    // 15, 20).
    EXPECT_EQ(mapImageRectToPreview({10, 20, 30, 40}, {0, 0, 50, 100}, {100, 200}), QRectF(5, 10, 15, 20));
    // An image of zero width has no scale, so the result is an empty rectangle.
    EXPECT_EQ(mapImageRectToPreview({10, 20, 30, 40}, {7, 9, 50, 100}, {0, 200}), QRectF());
    EXPECT_EQ(inspectorTileBackground(), (CodableColor{0.3, 0.23, 0.15, 1}));
}

// Paints one face into a fresh image of the given size. The accent is fixed here so that the ring
// test knows which colour to look for.
QImage paintFace(const TileFace& face, QSize size, bool selected = false) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it lets a later alpha check tell painted from
    // unpainted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintTileFace(painter, QSizeF(size), face, TileLook{selected, {0, 0.5, 1, 1}});
    return image;
}

TEST(TileFaces, EveryFaceSurvivesDegenerateSizesAndValues) {
    const double nan = std::nan("");
    const TileFace faces[] = {
        ArrowTileFace{{1, 0, 0, 1}, ArrowHeadStyle::both, ArrowLineStyle::solid, nan, true},
        LineTileFace{{1, 0, 0, 1}, ArrowLineStyle::dotted, 1e300},
        ShapeTileFace{{nan, 0, 0, 1}, 3, true, ToolKind::polygon},
        PenTileFace{{1, 0, 0, 1}, -5},
        TextTileFace{{1, 0, 0, 1}, nan},
        HighlighterTileFace{{1, 1, 0, 0.5}},
        FillTileFace{{0, 0, 1, 1}},
        CutOutTileFace{CutOutOrientation::vertical, CutOutEdgeStyle::wave, 2, 1, true},
    };
    // There is nothing to compare here: the check is that each face comes through each size. A
    // size of 0 × 0 gives a null image, on which the painter does not become active.
    for (const TileFace& face : faces)
        for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(11, 13), QSize(60, 54)})
            paintFace(face, size);
    // A cut-out canvas under 12 × 14 still paints its picture.
    const QImage tiny = paintFace(CutOutTileFace{}, QSize(14, 16));
    EXPECT_NE(tiny.pixelColor(8, 9).alpha(), 0);
}

TEST(TileFaces, CutOutBandIsTheMaskPathOfTheLayers) {
    const CutOutTileFace face{CutOutOrientation::horizontal, CutOutEdgeStyle::zigzag, 2, 1.5, false};
    const QSize size(120, 54);
    const QImage tile = paintFace(face, size);
    const QRectF canvas = cutOutCanvasRect(QSizeF(size));
    // The band is worked out in canvas coordinates and must be moved by the canvas's corner to
    // match the tile's pixels.
    const QRectF band = cutOutBandRect(cutOutPictureRect(canvas.size()), face.orientation)
                            .translated(canvas.topLeft());
    const QPainterPath mask = CutOutMask::makeMaskPath(band, face.orientation, face.edgeStyle, face.density, face.depth);
    // Inside the path well away from its edge the band is white under a faint checkerboard;
    // outside it the landscape shows.
    int inside = 0;
    int outside = 0;
    for (int x = int(band.left()) + 4; x < int(band.right()) - 4; x += 3) {
        const QPointF centre(x + 0.5, band.center().y());
        const QColor pixel = tile.pixelColor(x, int(band.center().y()));
        // Testing the point and its neighbours 2 above and below keeps columns near the zigzag
        // edge, where colours blend, out of the check.
        if (mask.contains(centre) && mask.contains(centre + QPointF(0, 2)) && mask.contains(centre - QPointF(0, 2))) {
            EXPECT_GT(pixel.lightness(), 220) << x;
            ++inside;
        }
        const QPointF above(x + 0.5, band.top() - 3);
        // Likewise a 4 × 4 square around the outside point must be clear of the mask.
        if (!mask.intersects(QRectF(above - QPointF(2, 2), QSizeF(4, 4)))) {
            EXPECT_LT(tile.pixelColor(x, int(above.y())).lightness(), 220) << x;
            ++outside;
        }
    }
    // The two counts make sure that the loop really compared pixels and did not skip all of them.
    EXPECT_GT(inside, 10);
    EXPECT_GT(outside, 10);
}

TEST(TileFaces, DashedLineTileRepeatsEveryTenPointsAtWidthTwo) {
    // Dashes of 6 on and 4 off, measured in points (not in pen widths): with round caps
    // each dash grows by the width, so 8 show and 2 stay open, every 10.
    const QImage tile = paintFace(LineTileFace{{0, 0, 1, 1}, ArrowLineStyle::dashed, 2}, {120, 34});
    std::vector<int> starts;
    bool inDash = false;
    for (int x = 0; x < tile.width(); ++x) {
        // Row 17 is the middle of the 34 high tile, where the line runs.
        const bool blue = tile.pixelColor(x, 17).blue() > 200 && tile.pixelColor(x, 17).red() < 120;
        if (blue && !inDash)
            starts.push_back(x);
        inDash = blue;
    }
    // Fewer starts would leave too few gaps to show a steady period.
    ASSERT_GE(starts.size(), 5u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], 10, 1) << i;
}

TEST(TileFaces, PlateShowsTheAccentRingOnlyWhenSelected) {
    const QImage plain = paintFace(PenTileFace{{1, 0, 0, 1}, 3}, {60, 34});
    const QImage chosen = paintFace(PenTileFace{{1, 0, 0, 1}, 3}, {60, 34}, true);
    // Pixel (30, 1) lies in the middle of the top edge, on the ring. The accent has no red and
    // full blue, while the plain plate shows more red than blue there.
    const QColor ring = chosen.pixelColor(30, 1);
    EXPECT_LT(ring.red(), 40);
    EXPECT_GT(ring.blue(), 200);
    EXPECT_GT(plain.pixelColor(30, 1).red(), plain.pixelColor(30, 1).blue());
}

// A kept face is painted once per look, size and pixel ratio; another look or another
// size is painted anew.
TEST(KeptFace, PaintsEachLookAndSizeOnce) {
    QWidget tile;
    tile.resize(30, 20);
    int painted = 0;
    const auto paint = [&](QPainter& p, QSizeF size) {
        ++painted;
        p.fillRect(QRectF(QPointF(0, 0), size), QColor(10, 200, 30));
    };
    const QImage first = keptFace(QStringLiteral("test green"), tile, paint);
    // The image matches the widget's size pixel for pixel, which assumes a device pixel ratio of
    // 1.
    ASSERT_EQ(first.size(), QSize(30, 20));
    EXPECT_EQ(first.pixelColor(5, 5), QColor(10, 200, 30));
    // Copies of a QImage share a cacheKey, so an equal key shows that the kept image came back and
    // not an identical repaint.
    EXPECT_EQ(keptFace(QStringLiteral("test green"), tile, paint).cacheKey(), first.cacheKey());
    EXPECT_EQ(painted, 1);
    keptFace(QStringLiteral("test green selected"), tile, paint);
    EXPECT_EQ(painted, 2);
    // The text stays the same and just the width changes by one, so the size must be part of what
    // the cache looks up.
    tile.resize(31, 20);
    EXPECT_EQ(keptFace(QStringLiteral("test green"), tile, paint).size(), QSize(31, 20));
    EXPECT_EQ(painted, 3);
}

// Equal faces share a key; a face differing in any one thing it is painted from has its
// own, across the kinds of face too.
TEST(TileFaces, KeysTellApartWhatPaintsApart) {
    const CodableColor red{1, 0, 0, 1};
    // Neighbours differ in one field at a time. A width of 3 against 3.0000001 calls for keys that
    // do not round, and the pen and text faces hold equal values, so the kind of face must be in
    // the key as well.
    const std::vector<TileFace> faces{
        ArrowTileFace{red, ArrowHeadStyle::end, ArrowLineStyle::solid, 3, false},
        ArrowTileFace{red, ArrowHeadStyle::end, ArrowLineStyle::solid, 3, true},
        ArrowTileFace{red, ArrowHeadStyle::end, ArrowLineStyle::dashed, 3, false},
        ArrowTileFace{red, ArrowHeadStyle::end, ArrowLineStyle::solid, 3.0000001, false},
        ArrowTileFace{{1, 0, 0, 0.5}, ArrowHeadStyle::end, ArrowLineStyle::solid, 3, false},
        PenTileFace{red, 3},
        TextTileFace{red, 3},
        StepTileFace{StepShape::circle, red, {1, 1, 1, 1}, QStringLiteral("1")},
        StepTileFace{StepShape::circle, red, {1, 1, 1, 1}, QStringLiteral("A")},
        MosaicTileFace{MosaicStyle::gaussian, MosaicShape::ellipse, 25, false},
        MosaicTileFace{MosaicStyle::gaussian, MosaicShape::rect, 25, false},
        CalloutTileFace{CalloutShape::speechBubble, CalloutTailStyle::none, red, red, red, true},
        CalloutTileFace{CalloutShape::speechBubble, CalloutTailStyle::none, red, red, red, false},
    };
    std::set<QString> keys;
    for (const TileFace& face : faces) {
        EXPECT_EQ(tileFaceKey(face), tileFaceKey(TileFace(face)));
        keys.insert(tileFaceKey(face));
    }
    // The set drops duplicates, so equal sizes mean that no two faces share a key.
    EXPECT_EQ(keys.size(), faces.size());
}

} // namespace
} // namespace vesk
