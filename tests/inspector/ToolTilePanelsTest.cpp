// The tile panels of the step, mosaic and callout tools: what each tile draws, when it
// shows selected and what a press writes, without a display.
#include "InspectorFixtures.h"

#include "inspector/CalloutQuickStyles.h"
#include "inspector/MosaicPresets.h"
#include "inspector/MosaicWrites.h"
#include "inspector/StepShapeTiles.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/tiles/ToolTileFaces.h"
#include "layers/MosaicLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace tool_tiles {
namespace {

// The palette's fourth colour, so it is column 3 in tiles laid out by colour.
const CodableColor kAmber = quickColorPalette()[3];

// std::get throws if the cell holds another kind of face, so a wrong kind fails the test. The
// reference points into the cell and is valid only as long as the cell is.
template <typename Face> const Face& faceOf(const PresetCell& cell) { return std::get<Face>(cell.face); }

// Returns every selected index in ascending order, so comparing with a one-element list also
// catches a second tile that is selected by mistake.
std::vector<int> selectedIndices(const std::vector<PresetCell>& cells) {
    std::vector<int> selected;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].selected)
            selected.push_back(int(i));
    return selected;
}

// Paints a face without a window. The image starts transparent because a new QImage holds
// undefined pixels, and the size is rounded to whole pixels.
QImage paintFace(const TileFace& face, QSizeF size, bool selected = false) {
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintTileFace(painter, size, face, TileLook{selected});
    return image;
}

// ----- Step shapes ----------------------------------------------------------------------

TEST(StepShapeTiles, SelectionFollowsColourAndShapeAndSquareShapesSelectNone) {
    auto vm = test::blankModel();
    vm->styles()->setStrokeColor(kAmber.withAlpha(0.4)); // alpha is not compared
    vm->styles()->setStepShape(StepShape::teardrop);
    // Four colours to a shape row: teardrop is row 1 and amber column 3, so 1 * 4 + 3 = 7.
    EXPECT_EQ(selectedIndices(stepShapeCells(*vm)), std::vector<int>{7});
    // The square shapes have no tile of their own, so no tile may claim the current look.
    for (StepShape shape : {StepShape::square, StepShape::roundedSquare}) {
        vm->styles()->setStepShape(shape);
        EXPECT_TRUE(selectedIndices(stepShapeCells(*vm)).empty()) << StepShapes::toRaw(shape).toStdString();
    }

    // A press sets the colour and the shape, and nothing else.
    const std::size_t layers = vm->layers().size();
    // Cells are a snapshot taken when the list is built. Each check after a press therefore asks
    // for a new list, as the old one would keep its former selection.
    stepShapeCells(*vm)[1].action();
    EXPECT_EQ(vm->styles()->strokeColor(), quickColorPalette()[1]);
    EXPECT_EQ(vm->styles()->stepShape(), StepShape::circle);
    EXPECT_EQ(selectedIndices(stepShapeCells(*vm)), std::vector<int>{1});
    // With no layer selected the press writes only the style state, and that makes no undo step.
    EXPECT_TRUE(vm->undoStack().empty());
    EXPECT_EQ(vm->layers().size(), layers);

    EXPECT_EQ(tileFaceToolTip(stepShapeCells(*vm)[0].face), "Circle");
    EXPECT_EQ(tileFaceToolTip(stepShapeCells(*vm)[4].face), "Marker");
}

TEST(StepShapeTiles, EveryTileCarriesTheSequencesFirstLabelInTheNumberColour) {
    auto vm = test::blankModel();
    const std::pair<StepSequence, const char*> cases[] = {
        {StepSequence::numeric, "1"}, {StepSequence::upperLetter, "A"}, {StepSequence::lowerLetter, "a"},
        {StepSequence::upperRoman, "I"}, {StepSequence::lowerRoman, "i"}};
    // The label depends on the sequence alone, so all tiles must show the same one, whatever their
    // shape or colour.
    for (const auto& [sequence, label] : cases) {
        vm->styles()->setStepSequence(sequence);
        for (const PresetCell& cell : stepShapeCells(*vm))
            EXPECT_EQ(faceOf<StepTileFace>(cell).label, label);
    }
    vm->styles()->setStepTextColor({0, 0, 0, 1});
    for (const PresetCell& cell : stepShapeCells(*vm))
        EXPECT_EQ(faceOf<StepTileFace>(cell).textColor, (CodableColor{0, 0, 0, 1}));
}

TEST(StepShapeTiles, TeardropIsFortyByThirtyWithItsLabelInTheRoundHead) {
    const QSizeF size(70, kStepTileHeight);
    const QRectF frame = stepTileBadgeRect(size, StepShape::teardrop);
    // The teardrop is 10 wider than the 30 by 30 circle; the extra width holds the point on the
    // right.
    EXPECT_EQ(frame.size(), QSizeF(40, 30));
    const QPainterPath drop = stepShapePreviewPath(StepShape::teardrop, frame);
    EXPECT_NEAR(drop.boundingRect().left(), frame.left(), 1e-9);
    EXPECT_NEAR(drop.boundingRect().right(), frame.right(), 1e-9) << "the point touches the right edge";
    EXPECT_NEAR(drop.boundingRect().height(), 30, 1e-6);
    // The head is a circle of radius 15 about (left + 15, middle).
    const QPointF head(frame.left() + 15, frame.center().y());
    // 14 from the centre is just inside the radius of 15. Testing to the left and downwards shows
    // that the head is round there and not cut short.
    EXPECT_TRUE(drop.contains(head + QPointF(-14, 0)));
    EXPECT_TRUE(drop.contains(head + QPointF(0, 14)));
    // The frame's centre is 20 from its left edge and the head's centre 15, so the label moves 5
    // to the left to sit in the head.
    EXPECT_EQ(stepTileLabelCenter(size, StepShape::teardrop), frame.center() - QPointF(5, 0));
    EXPECT_EQ(stepTileLabelCenter(size, StepShape::circle), stepTileBadgeRect(size, StepShape::circle).center());
    EXPECT_EQ(stepTileBadgeRect(size, StepShape::circle).size(), QSizeF(30, 30));

    // Unselected: no ring, but the shadow darkens the plate below the badge.
    const QImage face = paintFace(StepTileFace{StepShape::circle, kAmber, {1, 1, 1, 1}, QStringLiteral("1")}, size);
    const QRectF badge = stepTileBadgeRect(size, StepShape::circle);
    EXPECT_GT(qAlpha(face.pixel(int(badge.center().x()), int(badge.bottom()))), 0) << "the shadow shows below";
    // 6 px in from the left is 9 from the circle's centre, clear of both the edge and the label,
    // so the plain fill is read. The tolerance is two steps of an 8-bit channel.
    const QColor fill = face.pixelColor(int(badge.left()) + 6, int(badge.center().y()));
    EXPECT_NEAR(fill.redF(), kAmber.r, 2.0 / 255);
    EXPECT_NEAR(fill.greenF(), kAmber.g, 2.0 / 255);
}

// ----- Mosaic presets -------------------------------------------------------------------

struct MosaicModel {
    // Model and state go together: the style in use is in the model, while the state remembers the
    // user's own amounts.
    std::unique_ptr<EditorVM> vm = test::blankModel();
    ToolOptionsState state;
    // Built anew at each call, so a test can press a tile and then ask again to see the new
    // selection.
    std::vector<PresetCell> presets() { return mosaicPresetCells(*vm, state); }
    std::vector<PresetCell> diy() { return mosaicDIYCells(*vm, state); }
};

TEST(MosaicPresets, PresetAndDIYSelectionTable) {
    struct Case {
        const char* name;
        MosaicStyle style;
        double amount;
        std::vector<int> presets; // selected preset indices
        int diyTiles;
        bool diySelected;
        const char* diyTip;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A preset matches when the amount is less than 0.5 away: 8.4 is 0.4 from 8 and selects it,
    // 8.5 is exactly 0.5 away and gets a DIY tile. Its tip cuts the amount down to 8. Solid and an
    // amount that is not a number give neither a preset nor a DIY tile.
    const Case cases[] = {
        {"exact preset", MosaicStyle::pixelate, 8, {1}, 0, false, ""},
        {"within half a pixel", MosaicStyle::pixelate, 8.4, {1}, 0, false, ""},
        {"half a pixel off is the user's own", MosaicStyle::pixelate, 8.5, {}, 1, true, "DIY Mosaic Rect 8"},
        {"blur preset", MosaicStyle::gaussian, 37, {6}, 0, false, ""},
        {"solid has no presets", MosaicStyle::solid, 0, {}, 0, false, ""},
        {"a damaged amount", MosaicStyle::pixelate, nan, {}, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MosaicModel m;
        m.vm->styles()->setMosaicStyle(c.style);
        // The amount goes to the property that the style reads, and the other property gets an
        // ordinary value. In the blur row the block size of 14 is itself a preset amount, yet only
        // blur tile 6 may be selected.
        m.vm->styles()->setMosaicBlockSize(c.style == MosaicStyle::gaussian ? 14 : c.amount);
        m.vm->styles()->setBlurRadius(c.style == MosaicStyle::gaussian ? c.amount : 10);
        EXPECT_EQ(selectedIndices(m.presets()), c.presets);
        const std::vector<PresetCell> diy = m.diy();
        // The count is asserted before the first tile is read; rows that expect no tile leave
        // their last two columns unused.
        ASSERT_EQ(int(diy.size()), c.diyTiles);
        if (!diy.empty()) {
            EXPECT_EQ(diy[0].selected, c.diySelected);
            EXPECT_EQ(tileFaceToolTip(diy[0].face), c.diyTip);
        }
    }
}

TEST(MosaicPresets, CustomBlockSizeThenAPresetKeepsTheDIYTileUnselected) {
    MosaicModel m;
    // 10 lies between the presets 8 and 14 and is too far from both to match, so it becomes the
    // user's own amount.
    applyMosaicBlockSize(*m.vm, m.state, 10);
    ASSERT_EQ(m.diy().size(), 1u);
    EXPECT_TRUE(m.diy()[0].selected);
    EXPECT_TRUE(selectedIndices(m.presets()).empty());

    m.presets()[2].action(); // Mosaic 14
    EXPECT_EQ(selectedIndices(m.presets()), std::vector<int>{2});
    // The press changes the current amount to 14 but does not forget the 10, so the DIY tile stays
    // on offer, unselected.
    ASSERT_EQ(m.diy().size(), 1u);
    EXPECT_FALSE(m.diy()[0].selected);
    EXPECT_EQ(faceOf<MosaicTileFace>(m.diy()[0]).amount, 10);

    // Back to the DIY tile: it is selected again and the preset is not.
    m.diy()[0].action();
    EXPECT_EQ(m.vm->styles()->mosaicBlockSize(), 10);
    EXPECT_TRUE(m.diy()[0].selected);
    EXPECT_TRUE(selectedIndices(m.presets()).empty());
}

TEST(MosaicPresets, APressRestylesTheSelectedMosaicOnceAndKeepsItsColour) {
    MosaicModel m;
    MosaicLayer::Fields f;
    f.rect = {20, 20, 100, 60};
    f.style = MosaicStyle::pixelate;
    f.intensity = 8;
    f.cornerRadius = 6;
    // The layer starts as a pixelated one of 8 with a corner radius of 6, so each field that the
    // press changes or keeps can be told apart afterwards.
    test::addSelected(*m.vm, MosaicLayer::make(f));
    // This shape is set in the styles before the press and must end up in the layer together with
    // the blur and its 25, all in one undo step.
    m.vm->styles()->setMosaicShape(MosaicShape::ellipse);

    m.presets()[5].action(); // Blur 25
    ASSERT_EQ(m.vm->undoStack().size(), 1u);
    // The reference leads into the layer selected now, so it is read before the next press. The
    // cast is unchecked and relies on the mosaic added above still being the selected layer.
    const auto& layer = static_cast<const MosaicLayer&>(*m.vm->selectedLayer()).fields();
    EXPECT_EQ(layer.style, MosaicStyle::gaussian);
    EXPECT_EQ(layer.intensity, 25);
    EXPECT_EQ(layer.shape, MosaicShape::ellipse);
    EXPECT_EQ(layer.cornerRadius, std::optional<double>(6));
    EXPECT_EQ(m.vm->styles()->blurRadius(), 25);
    // A preset is now in use, so no DIY style may remain active.
    EXPECT_EQ(m.state.activeMosaicDIYStyle(), std::nullopt);

    m.presets()[5].action();
    EXPECT_EQ(m.vm->undoStack().size(), 1u) << "the same look again is no step";
}

TEST(MosaicPresets, TooltipsAndClipShapes) {
    EXPECT_EQ(mosaicTileHelpText(MosaicStyle::pixelate, MosaicShape::rect, false, 14), "Mosaic Rect 14");
    // The amount is cut to a whole number and not rounded: 30.9 shows as 30.
    EXPECT_EQ(mosaicTileHelpText(MosaicStyle::gaussian, MosaicShape::ellipse, true, 30.9), "DIY Blur Ellipse 30");

    // A margin of 5 on each side of 110 by 42 leaves 100 by 32, and the corners are fractions of
    // that. The first is at (17, 14.6), the third at (93, 12.68).
    const QPainterPath polygon = mosaicTileClipPath(MosaicShape::polygon, {110, 42});
    ASSERT_EQ(polygon.elementCount(), 6); // five corners, closed
    EXPECT_EQ(QPointF(polygon.elementAt(0)), QPointF(5 + 0.12 * 100, 5 + 0.30 * 32));
    EXPECT_EQ(QPointF(polygon.elementAt(2)), QPointF(5 + 0.88 * 100, 5 + 0.24 * 32));
    // A tile of 4 by 4 is smaller than its margins, and the clip then keeps a size of 1 by 1
    // instead of turning negative.
    EXPECT_EQ(mosaicTileClipPath(MosaicShape::rect, {4, 4}).boundingRect(), QRectF(5, 5, 1, 1));

    // An ellipse clip leaves the tile's corners plate-coloured; a rect fills them.
    const QSizeF size(70, kMosaicTileHeight);
    const QImage ellipse = paintFace(MosaicTileFace{MosaicStyle::pixelate, MosaicShape::ellipse, 8, false}, size);
    const QImage rect = paintFace(MosaicTileFace{MosaicStyle::pixelate, MosaicShape::rect, 8, false}, size);
    const QColor plate = inspectorTileBackground().toQColor();
    EXPECT_EQ(ellipse.pixelColor(10, 10).rgb(), plate.rgb());
    EXPECT_NE(rect.pixelColor(10, 10).rgb(), plate.rgb());
}

TEST(MosaicPresets, PixelatePreviewCyclesTheSixGreys) {
    const std::vector<PreviewSquare> squares = pixelatePreviewSquares({64, 32}, 14); // block 6.3
    // More than six squares are needed for the greys to start over at least once; with fewer the
    // loop would not show the cycle.
    ASSERT_GT(squares.size(), 6u);
    for (std::size_t i = 0; i < squares.size(); ++i)
        EXPECT_EQ(squares[i].white, kMosaicPreviewGreys[i % 6]);
    // Each square is drawn 1 smaller than its block of 6.3, which leaves a gap between neighbours.
    EXPECT_EQ(squares[0].rect, QRectF(4, 3, 5.3, 5.3));
    // With the block raised to 3 the second square starts at 4 + 3 = 7.
    EXPECT_EQ(pixelatePreviewSquares({64, 32}, 2)[1].rect.left(), 7) << "the block is at least 3";
    // A height of 5 has no room for a square, and the result is an empty list.
    EXPECT_TRUE(pixelatePreviewSquares({64, 5}, 14).empty());
}

// ----- Callout quick styles -------------------------------------------------------------

TEST(CalloutQuickStyles, TwentyFourTilesByStyleRowAndColourColumn) {
    auto vm = test::blankModel();
    const std::vector<PresetCell> cells = calloutQuickStyleCells(*vm);
    ASSERT_EQ(cells.size(), 24u);
    // The order is fixed here because the other tests address tiles by number.
    const char* ids[] = {"pointer", "speech", "arrow", "outline-rect", "rounded", "cloud"};
    for (int i = 0; i < 24; ++i) {
        // i / 4 is the style row and i % 4 the colour column: tile 13 is row 3, outline-rect, in
        // colour 1.
        const CalloutQuickStyle& style = calloutQuickStyles()[std::size_t(i / 4)];
        EXPECT_EQ(style.id, ids[i / 4]);
        EXPECT_EQ(faceOf<CalloutTileFace>(cells[std::size_t(i)]).shape, style.shape);
        EXPECT_EQ(faceOf<CalloutTileFace>(cells[std::size_t(i)]).outline, quickColorPalette()[std::size_t(i % 4)]);
    }
}

TEST(CalloutQuickStyles, BlueOutlineRectWritesItsWholeLook) {
    auto vm = test::blankModel();
    ToolStyleState& s = *vm->styles();
    // These start with values that differ from the ones expected below, so a property that the
    // press failed to write would show. The font family is the exception and must survive.
    s.setFontSize(40);
    s.setCalloutFontWeight(TextFontWeight::heavy);
    s.setCalloutPadding(20);
    s.setCalloutOpacity(0.5);
    s.setCalloutGradient(GradientFill{});
    s.setCalloutTailColor(CodableColor{0, 1, 0, 1});
    s.setCalloutTailLineStyle(ArrowLineStyle::dotted);
    s.setCalloutTailAnchor(CalloutTailAnchor::left);
    s.setCalloutTailSize(40.0);
    s.setCalloutFontFamily(QStringLiteral("Serif"));

    // Row 3 is outline-rect and column 1 is blue, which makes tile 13.
    calloutQuickStyleCells(*vm)[3 * 4 + 1].action();
    const CodableColor white{1, 1, 1, 1};
    EXPECT_EQ(s.strokeColor(), white);
    EXPECT_EQ(s.calloutTextColor(), test::kBlue);
    EXPECT_EQ(s.calloutOutlineColor(), test::kBlue);
    EXPECT_EQ(s.calloutOutlineWidth(), 5);
    EXPECT_EQ(s.calloutShadow(), ShadowStyle::none);
    EXPECT_EQ(s.calloutShape(), CalloutShape::rectangle);
    EXPECT_EQ(s.calloutTailStyle(), CalloutTailStyle::none);
    EXPECT_EQ(s.fontSize(), 24);
    EXPECT_EQ(s.calloutFontWeight(), TextFontWeight::regular);
    EXPECT_EQ(s.calloutPadding(), 8);
    EXPECT_EQ(s.calloutOpacity(), 1);
    EXPECT_FALSE(s.calloutGradient());
    // The optional tail settings must be cleared and not just overwritten, or the earlier green,
    // dotted tail of size 40 would show again with the next style that has a tail.
    EXPECT_FALSE(s.calloutTailColor());
    EXPECT_FALSE(s.calloutTailLineStyle());
    EXPECT_FALSE(s.calloutTailSize());
    EXPECT_EQ(s.calloutTailAnchor(), CalloutTailAnchor::automatic);
    EXPECT_EQ(s.calloutFontFamily(), "Serif") << "not part of a quick style";
    EXPECT_EQ(selectedIndices(calloutQuickStyleCells(*vm)), std::vector<int>{13});
    EXPECT_TRUE(vm->undoStack().empty());

    // Tail sizes by style: pointer 18, speech 16.
    calloutQuickStyleCells(*vm)[0].action();
    EXPECT_EQ(s.calloutTailSize(), std::optional<double>(18));
    calloutQuickStyleCells(*vm)[4].action();
    EXPECT_EQ(s.calloutTailSize(), std::optional<double>(16));

    // The preview: a white rectangle outlined in blue with a blue "A".
    const QImage face = paintFace(calloutQuickStyleCells(*vm)[13].face, {70, kCalloutTileHeight});
    // The 2 is the margin round the preview and the 5 the body's own inset, so x 7 falls on the
    // outline. 5 px further in, on the next line, the pixel is the white fill.
    EXPECT_EQ(face.pixelColor(2 + 5, 27).rgb(), test::kBlue.toQColor().rgb()) << "the outline on the left edge";
    EXPECT_EQ(face.pixelColor(2 + 10, 12).rgb(), QColor(Qt::white).rgb());
}

TEST(CalloutQuickStyles, SelectionComparesOpaqueColoursAndOutlineWidth) {
    auto vm = test::blankModel();
    ToolStyleState& s = *vm->styles();
    // Tile 2 is in row 0, so it is the pointer style in the palette's third colour.
    calloutQuickStyleCells(*vm)[2].action(); // green pointer
    s.setStrokeColor(s.strokeColor().withAlpha(0.3));
    EXPECT_EQ(selectedIndices(calloutQuickStyleCells(*vm)), std::vector<int>{2}) << "a translucent fill still matches";

    // Unlike alpha, the outline width does count: one that differs from the style's leaves no tile
    // selected.
    s.setCalloutOutlineWidth(1);
    EXPECT_TRUE(selectedIndices(calloutQuickStyleCells(*vm)).empty());
    s.setCalloutOutlineWidth(0);
    // The tiles stand for plain fills, so a gradient, even a default one, keeps every tile from
    // matching.
    s.setCalloutGradient(GradientFill{});
    EXPECT_TRUE(selectedIndices(calloutQuickStyleCells(*vm)).empty());
}

TEST(CalloutQuickStyles, PreviewPaths) {
    // An arrow tail whose base and tip are within half a point is left out.
    EXPECT_TRUE(calloutPreviewTailPath(CalloutTailStyle::arrow, QRectF(5, 5, 0, 21), 30).isEmpty());
    const QRectF body = calloutPreviewBodyRect({66, 50}, CalloutTailStyle::arrow);
    // Margins of 5 turn 66 by 50 into 56 by 40, and the arrow tail takes another 11 of the height,
    // leaving 29.
    EXPECT_EQ(body, QRectF(5, 5, 56, 40 - 11));
    const QPainterPath arrow = calloutPreviewTailPath(CalloutTailStyle::arrow, body, 50);
    ASSERT_EQ(arrow.elementCount(), 8);
    // The tip sits at 5 + 0.05 * 56 = 7.8 across, and 5 above the bottom of the face's height of
    // 50.
    EXPECT_EQ(QPointF(arrow.elementAt(3)), QPointF(body.left() + 0.05 * body.width(), 45)) << "the tip";

    // A wide, low arrowRight body keeps a 16 deep head.
    const QPainterPath wide = calloutPreviewBodyPath(CalloutShape::arrowRight, QRectF(0, 0, 200, 10));
    // The head starts at 200 - 16 = 184; 0.42 of the width would have made it 84 deep.
    EXPECT_EQ(QPointF(wide.elementAt(1)), QPointF(184, 0));
    const QPainterPath narrow = calloutPreviewBodyPath(CalloutShape::arrowRight, QRectF(0, 0, 20, 10));
    // On a width of 20 the share is the smaller figure: 0.42 * 20 = 8.4, so the head starts at
    // 11.6.
    EXPECT_NEAR(narrow.elementAt(1).x, 20 - 0.42 * 20, 1e-9);
    const QPainterPath cloud = calloutCloudPath(QRectF(10, 20, 100, 50));
    // The points are shares of the rectangle: 10 + 0.13 * 100 = 23 across and 20 + 0.6 * 50 = 50
    // down.
    EXPECT_EQ(QPointF(cloud.elementAt(0)), QPointF(23, 50));
    // A cubic curve adds three elements, two control points and the end, so after the start at
    // element 0 the first curve ends at element 3.
    EXPECT_EQ(QPointF(cloud.elementAt(3)), QPointF(29, 34)) << "the end of the first curve";
}

} // namespace
} // namespace tool_tiles
} // namespace vesk
