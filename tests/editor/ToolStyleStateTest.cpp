/*
 * Checks how ToolStyleState gets its values other than from a snapshot: from the canvas size, from
 * single setters, and from a layer whose style is adopted. Canvas defaults and setters are also
 * checked for their signals, which must fire once per real change and stay silent otherwise. For
 * adoption, a layer is built from a Fields struct, handed to the matching adopt method and read
 * back through the getters. Several properties are set beforehand so that a value the layer lacks
 * can be seen to replace an old one.
 */
#include "editor/ToolStyleState.h"

#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace vesk;

namespace {

// A canvas size and the four defaults expected from it.
struct CanvasCase {
    QSizeF size;
    double fontSize;
    double stepRadius;
    double stampSize;
    double lensSize;
};

const CodableColor kWhite{1, 1, 1, 1};

} // namespace

TEST(ToolStyleState, CanvasSizedDefaultsFollowTheShorterSide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The step radius shows the rule: the shorter side × 0.025, rounded and held between 10 and
    // 40, so 1080 gives 27, 100 gives 10 and 2000 gives 40. The 1000 × 25 canvas proves that the
    // shorter side counts, since the longer one would give 25. At 2000 the font size is 80 and
    // still growing, while the other three have reached their upper bounds. Zero and NaN sizes end
    // on the lower bounds.
    const CanvasCase cases[] = {
        {{1920, 1080}, 44, 27, 76, 170},
        {{1440, 900}, 36, 23, 64, 140}, // 900 × 0.025 = 22.5 rounds away from zero
        {{100, 100}, 18, 10, 20, 60},
        {{6000, 4000}, 120, 40, 120, 320},
        {{1000, 25}, 18, 10, 20, 60},
        {{2000, 2000}, 80, 40, 120, 320},
        {{420, 500}, 18, 11, 30, 70},   // d = 2 × round(10.5) = 22
        {{380, 500}, 18, 10, 26, 60},   // d = 2 × round(9.5) = 20
        {{0, 0}, 18, 10, 20, 60},
        {{nan, nan}, 18, 10, 20, 60},
    };
    for (const CanvasCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        // A new state for each size, so no result can be left over from the previous canvas.
        ToolStyleState state;
        state.applyCanvasSizedDefaults(c.size);
        EXPECT_EQ(state.fontSize(), c.fontSize);
        EXPECT_EQ(state.stepRadius(), c.stepRadius);
        EXPECT_EQ(state.stampSize(), c.stampSize);
        EXPECT_EQ(state.magnifyLensSize(), c.lensSize);
    }
}

TEST(ToolStyleState, CanvasSizedDefaultsAnnounceEachChangeInOrder) {
    ToolStyleState state;
    // All four connections write to one list, which is what makes the order between different
    // signals visible. The slots run directly inside the emitting call, so the list is complete
    // when applyCanvasSizedDefaults returns.
    std::vector<QString> order;
    QObject::connect(&state, &ToolStyleState::fontSizeChanged, [&](double) { order.push_back("font"); });
    QObject::connect(&state, &ToolStyleState::stepRadiusChanged, [&](double) { order.push_back("step"); });
    QObject::connect(&state, &ToolStyleState::stampSizeChanged, [&](double) { order.push_back("stamp"); });
    QObject::connect(&state, &ToolStyleState::magnifyLensSizeChanged, [&](double) { order.push_back("lens"); });
    // This size moves all four values away from their initial ones; a value that stayed the same
    // would be missing from the list.
    state.applyCanvasSizedDefaults({1920, 1080});
    EXPECT_EQ(order, (std::vector<QString>{"font", "step", "stamp", "lens"}));
    // The same values again change nothing and announce nothing.
    order.clear();
    state.applyCanvasSizedDefaults({1920, 1080});
    EXPECT_TRUE(order.empty());
}

TEST(ToolStyleState, SetterAnnouncesTheNewValueOnlyWhenItChanges) {
    ToolStyleState state;
    // Holds optionals because clearing the colour is itself a value to announce.
    std::vector<std::optional<CodableColor>> seen;
    QObject::connect(&state, &ToolStyleState::arrowHeadColorChanged,
                     [&](const std::optional<CodableColor>& value) { seen.push_back(value); });
    state.setArrowHeadColor(kWhite);
    // The repeated white must stay silent, which leaves two entries from three calls: white, then
    // no colour.
    state.setArrowHeadColor(kWhite);
    state.setArrowHeadColor(std::nullopt);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], kWhite);
    EXPECT_EQ(state.arrowHeadColor(), std::nullopt);

    // Points of a stroke in progress compare exactly: a move far below QPointF's fuzzy
    // equality is still a change.
    int strokeChanges = 0;
    QObject::connect(&state, &ToolStyleState::penAccumulatedChanged, [&](const auto&) { ++strokeChanges; });
    state.setPenAccumulated({QPointF(1000000, 5)});
    // The two x values differ by a millionth at a size of a million, which a double can still tell
    // apart. A setter that relied on QPointF's == could take the second list for the first and
    // drop the update.
    state.setPenAccumulated({QPointF(1000000.000001, 5)});
    EXPECT_EQ(strokeChanges, 2);
}

TEST(ToolStyleState, AdoptsACutOutsEdge) {
    ToolStyleState state;
    CutOutLayer::Fields f;
    f.rect = QRectF(0, 10, 100, 20);
    f.orientation = CutOutOrientation::vertical;
    f.edgeStyle = CutOutEdgeStyle::wave;
    f.density = 0.7;
    f.depth = 1.6;
    // The layer is not kept after this statement, so the getters below have to return copied
    // values.
    state.adoptCutOutStyle(*CutOutLayer::make(f));
    EXPECT_EQ(state.cutOutOrientation(), CutOutOrientation::vertical);
    EXPECT_EQ(state.cutOutEdgeStyle(), CutOutEdgeStyle::wave);
    EXPECT_EQ(state.cutOutEdgeDensity(), 0.7);
    EXPECT_EQ(state.cutOutEdgeDepth(), 1.6);
}

TEST(ToolStyleState, AdoptsACalloutsStyleButNotItsTextOrTails) {
    // The outline colour, tail anchor and corner radius are left unset at first, to see what
    // adoption does with values the layer does not have.
    CalloutLayer::Fields f;
    f.rect = QRectF(0, 0, 200, 100);
    f.tails = {QPointF(300, 300)};
    f.text = QStringLiteral("hello");
    f.color = {0.1, 0.2, 0.3, 1};
    f.fontSize = 31;
    f.outlineWidth = 2;
    f.textColor = {0, 0, 0, 1};
    f.fontWeight = TextFontWeight::heavy;
    f.fontFamily = QStringLiteral("Serif");
    f.italic = true;
    f.trackingPt = 1.5;
    f.underlineStyle = TextLineStyle::thick;
    f.align = TextAlign::right;
    f.shape = CalloutShape::cloud;
    f.tailStyle = CalloutTailStyle::triangle;
    f.padding = 12;
    f.outlineStyle = ArrowLineStyle::dotted;
    f.gradient = GradientFill::defaultGradient();
    f.tailSize = 9;
    f.tailLineCap = LineCap::square;
    const auto plain = CalloutLayer::make(f, {ShadowStyle::hard, 0.7});

    ToolStyleState state;
    // These three start with values of their own. If adoption skipped what the layer leaves unset,
    // the old red, left and 5 would survive and mix with the new style.
    state.setCalloutOutlineColor({1, 0, 0, 1});
    state.setCalloutTailAnchor(CalloutTailAnchor::left);
    state.setCalloutCornerRadius(5.0);
    state.adoptCalloutStyle(*plain);
    // Font size and colour land in properties shared with other tools, not in callout ones, so
    // adopting a callout also changes what the text tool uses next.
    EXPECT_EQ(state.fontSize(), 31);
    EXPECT_EQ(state.strokeColor(), f.color);
    // A missing value is handled in two ways: the outline colour and the tail anchor fall back to
    // white and automatic, while the corner radius stays unset because the state can hold that
    // too.
    EXPECT_EQ(state.calloutOutlineColor(), kWhite); // the layer has none
    EXPECT_EQ(state.calloutTailAnchor(), CalloutTailAnchor::automatic); // the layer has none
    EXPECT_EQ(state.calloutCornerRadius(), std::nullopt); // unset values are copied too
    EXPECT_EQ(state.calloutOutlineWidth(), 2);
    EXPECT_EQ(state.calloutTextColor(), f.textColor);
    EXPECT_EQ(state.calloutFontWeight(), TextFontWeight::heavy);
    EXPECT_EQ(state.calloutFontFamily(), QStringLiteral("Serif"));
    EXPECT_TRUE(state.calloutItalic());
    EXPECT_EQ(state.calloutTrackingPt(), 1.5);
    EXPECT_EQ(state.calloutUnderlineStyle(), TextLineStyle::thick);
    EXPECT_EQ(state.calloutAlign(), TextAlign::right);
    EXPECT_EQ(state.calloutShape(), CalloutShape::cloud);
    EXPECT_EQ(state.calloutTailStyle(), CalloutTailStyle::triangle);
    EXPECT_EQ(state.calloutPadding(), 12);
    EXPECT_EQ(state.calloutOutlineStyle(), ArrowLineStyle::dotted);
    EXPECT_EQ(state.calloutShadow(), ShadowStyle::hard);
    EXPECT_EQ(state.calloutOpacity(), 0.7);
    EXPECT_EQ(state.calloutGradient(), GradientFill::defaultGradient());
    EXPECT_EQ(state.calloutTailSize(), 9);
    EXPECT_EQ(state.calloutTailLineCap(), LineCap::square);

    // The same fields again, now with the two missing values present, adopted over the fallbacks
    // from the first round.
    f.outlineColor = CodableColor{0, 1, 0, 1};
    f.tailAnchor = CalloutTailAnchor::top;
    state.adoptCalloutStyle(*CalloutLayer::make(f));
    EXPECT_EQ(state.calloutOutlineColor(), (CodableColor{0, 1, 0, 1}));
    EXPECT_EQ(state.calloutTailAnchor(), CalloutTailAnchor::top);
}

TEST(ToolStyleState, AdoptsAMosaicsIntensityOnlyIntoItsOwnStyle) {
    struct Case {
        MosaicStyle style;
        double blockSize;
        double blurRadius;
    };
    // A layer has a single intensity, while the state keeps block size and blur radius apart. The
    // 22 goes to the block size for pixelate, to the blur radius for gaussian and nowhere for
    // solid; the untouched property keeps its initial 14 or 10.
    const Case cases[] = {
        {MosaicStyle::pixelate, 22, 10},
        {MosaicStyle::gaussian, 14, 22},
        {MosaicStyle::solid, 14, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MosaicStyles::toRaw(c.style).toStdString());
        MosaicLayer::Fields f;
        f.rect = QRectF(0, 0, 50, 50);
        f.style = c.style;
        f.intensity = 22;
        f.solidColor = {0.2, 0.4, 0.6, 1};
        f.shape = MosaicShape::ellipse;
        ToolStyleState state;
        // The layer has no corner radius, so the 6 must be gone afterwards.
        state.setMosaicCornerRadius(6.0);
        state.adoptMosaicStyle(*MosaicLayer::make(f));
        EXPECT_EQ(state.mosaicStyle(), c.style);
        EXPECT_EQ(state.mosaicShape(), MosaicShape::ellipse);
        EXPECT_EQ(state.mosaicSolidColor(), f.solidColor);
        EXPECT_EQ(state.mosaicCornerRadius(), std::nullopt);
        EXPECT_EQ(state.mosaicBlockSize(), c.blockSize);
        EXPECT_EQ(state.blurRadius(), c.blurRadius);
    }
}

TEST(ToolStyleState, AdoptingAHighlighterAlwaysSetsWidthEight) {
    // One width above 8 and one below, so code that merely raised or merely lowered the width
    // would fail in one of the rounds.
    for (double before : {10.0, 3.0}) {
        ToolStyleState state;
        state.setStrokeWidth(before);
        state.setHighlighterCornerRadius(4.0);
        HighlighterLayer::Fields f;
        f.rect = QRectF(0, 0, 80, 20);
        f.color = {1, 0.8, 0, 0.65};
        f.shape = HighlighterShape::underline;
        f.underlineThickness = 5;
        state.adoptHighlighterStyle(*HighlighterLayer::make(f, {ShadowStyle::soft, 0.5}));
        // The layer's fields set no stroke width, so a fixed one is written. Width 8 is also what
        // the highlighter presets use; a leftover 10 would keep an adopted preset look from being
        // recognised as built in.
        EXPECT_EQ(state.strokeWidth(), 8);
        EXPECT_EQ(state.strokeColor(), f.color);
        EXPECT_EQ(state.highlighterShape(), HighlighterShape::underline);
        EXPECT_EQ(state.highlighterShadow(), ShadowStyle::soft);
        EXPECT_EQ(state.highlighterOpacity(), 0.5);
        EXPECT_EQ(state.highlighterCornerRadius(), std::nullopt);
        EXPECT_EQ(state.highlighterUnderlineThickness(), 5);
    }
}
