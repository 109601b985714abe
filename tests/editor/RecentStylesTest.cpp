/*
 * Follows a tool's style through the editor's state in both directions. Setters fill a
 * ToolStyleState, recordRecentStyle takes the part one tool uses as a snapshot and files it in
 * that tool's recent list, and applyToolStyle writes a snapshot back into the properties. The
 * restyle tests go one step further, to what an existing mosaic or highlighter layer should
 * become. Each test creates its own state, so no order between them matters, but within a test the
 * setters must run before the record or apply call that reads them.
 */
#include "editor/ToolStyleState.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace vesk;

namespace {

// Not one of the preset colours, so that the styles below are never built in.
const CodableColor kPurple{0.6, 0.2, 0.8, 1};

// An arrow style of the given width that no preset matches.
void setArrow(ToolStyleState& state, double width, const CodableColor& color = kPurple) {
    // Colour and width belong to no single tool: applying a stamp writes the same strokeColor.
    // Purple is what keeps the style off the presets, so a caller that passes a preset red with a
    // width near 10 gets a built-in style instead.
    state.setStrokeColor(color);
    state.setStrokeWidth(width);
}

// Keeps the order of the list, so one vector comparison checks count, order and content together.
std::vector<double> widths(const std::vector<ToolStyleSnapshot>& styles) {
    std::vector<double> result;
    for (const auto& s : styles)
        result.push_back(s.strokeWidth);
    return result;
}

// An empty prepare means the case needs no setup. It has to be tested before the call, because
// calling an empty std::function throws.
struct SkipCase {
    const char* name;
    ToolKind tool;
    std::function<void(ToolStyleState&)> prepare;
};

} // namespace

TEST(RecentStyles, KeepsTheThreeNewestDistinctStylesNewestFirst) {
    ToolStyleState state;
    int changes = 0;
    QObject::connect(&state, &ToolStyleState::recentStylesByToolChanged, [&] { ++changes; });
    setArrow(state, 4);
    state.recordRecentStyle(ToolKind::arrow);
    // Recording an unchanged style keeps the list at one entry but still emits the signal, which
    // the total of 5 below depends on: two records at width 4, then one each for 12, 20 and 30.
    state.recordRecentStyle(ToolKind::arrow);
    EXPECT_EQ(widths(state.recentStyles(ToolKind::arrow)), (std::vector<double>{4}));
    for (double w : {12.0, 20.0, 30.0}) {
        setArrow(state, w);
        state.recordRecentStyle(ToolKind::arrow);
    }
    // The fourth distinct style pushes out the oldest, so 4 is gone although it was recorded
    // twice.
    EXPECT_EQ(widths(state.recentStyles(ToolKind::arrow)), (std::vector<double>{30, 20, 12}));
    EXPECT_EQ(changes, 5);
    // Lists are kept per tool, so the arrow's records must not show up for the pen.
    EXPECT_TRUE(state.recentStyles(ToolKind::pen).empty());
}

TEST(RecentStyles, ANearlyEqualStyleReplacesTheOldEntry) {
    struct Case {
        double second;
        std::vector<double> expected;
    };
    // Widths match when they differ by less than 0.5. 10.3 is 0.3 away from 10, so the old entry
    // goes and the newer value is the one kept; 10.6 is 0.6 away, so both stay.
    for (const Case& c : {Case{10.3, {10.3}}, Case{10.6, {10.6, 10}}}) {
        SCOPED_TRACE(c.second);
        ToolStyleState state;
        setArrow(state, 10);
        state.recordRecentStyle(ToolKind::arrow);
        setArrow(state, c.second);
        state.recordRecentStyle(ToolKind::arrow);
        EXPECT_EQ(widths(state.recentStyles(ToolKind::arrow)), c.expected);
    }
}

TEST(RecentStyles, FieldsTheToolDoesNotUseDoNotTellStylesApart) {
    ToolStyleState state;
    setArrow(state, 4);
    state.recordRecentStyle(ToolKind::arrow);
    // These three change between two arrow records. If they reached the snapshot, the second
    // record would look like a new style and the list would grow to two.
    state.setTextFontFamily(QStringLiteral("Serif"));
    state.setMosaicStyle(MosaicStyle::solid);
    state.setStampSize(90);
    state.recordRecentStyle(ToolKind::arrow);
    ASSERT_EQ(state.recentStyles(ToolKind::arrow).size(), 1u);
    const ToolStyleSnapshot& kept = state.recentStyles(ToolKind::arrow).front();
    // The unused fields hold neutral values, not the current ones: the family is empty instead of
    // Serif, and the stamp size is 40 instead of the 90 just set.
    EXPECT_TRUE(kept.textFontFamily.isEmpty());
    EXPECT_EQ(kept.stampSize, 40);
    EXPECT_EQ(kept.arrowHeadSize, 29); // used by the arrow, so kept
}

TEST(RecentStyles, AColourThatIsNotANumberIsNeverMerged) {
    ToolStyleState state;
    // NaN compares unequal even to itself, so the search for an earlier equal entry finds nothing
    // and the second record is added beside the first.
    setArrow(state, 4, {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1});
    state.recordRecentStyle(ToolKind::arrow);
    state.recordRecentStyle(ToolKind::arrow);
    EXPECT_EQ(state.recentStyles(ToolKind::arrow).size(), 2u);
}

TEST(RecentStyles, ToolsAndStylesThatAreNotRecorded) {
    // A record is skipped for one of three reasons: the tool keeps no recent styles, the style
    // holds something a snapshot has no field for (a gradient or an image path), or it matches a
    // preset. The last arrow case is the third kind: red at 10.2 lies within 0.5 of the preset
    // width 10.
    const SkipCase cases[] = {
        {"step", ToolKind::step, {}},
        {"crop", ToolKind::crop, {}},
        {"magnify", ToolKind::magnify, {}},
        {"eraser", ToolKind::eraser, {}},
        {"spotlight (always built in)", ToolKind::spotlight, {}},
        {"rect with a gradient", ToolKind::rect, [](auto& s) { s.setShapeGradient(GradientFill::defaultGradient()); }},
        {"callout with a gradient", ToolKind::callout, [](auto& s) { s.setCalloutGradient(GradientFill::defaultGradient()); }},
        {"custom stamp image", ToolKind::stamp, [](auto& s) { s.setStampImagePath(QStringLiteral("/tmp/stamp.png")); }},
        {"built-in arrow", ToolKind::arrow, [](auto& s) { setArrow(s, 10.2, {0.93, 0.27, 0.27, 1}); }},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolStyleState state;
        // Purple comes first so that the gradient cases cannot be skipped merely for having a
        // preset colour. The built-in arrow case overwrites it in prepare.
        setArrow(state, 4);
        if (c.prepare)
            c.prepare(state);
        int changes = 0;
        QObject::connect(&state, &ToolStyleState::recentStylesByToolChanged, [&] { ++changes; });
        state.recordRecentStyle(c.tool);
        // Looks at the whole map instead of the tool's own list, so a skipped record may not leave
        // an empty list behind or file the style under another tool.
        EXPECT_TRUE(state.recentStyles().byTool().empty());
        EXPECT_EQ(changes, 0);
    }
}

TEST(RecentStyles, EachToolReadsItsOwnLineStyleShadowAndTextFields) {
    ToolStyleState state;
    state.setShapeLineStyle(ArrowLineStyle::dotted);
    state.setShapeShadow(ShadowStyle::hard);
    state.setShapeOpacity(0.4);
    state.setStampShadow(ShadowStyle::none);
    state.setCalloutFontWeight(TextFontWeight::medium);
    state.setCalloutAlign(TextAlign::right);
    state.setTextOutlineColor({0, 0, 0, 1});

    EXPECT_EQ(state.toolStyle(ToolKind::ellipse).arrowLineStyle, ArrowLineStyle::dotted);
    // The line tool is split: its line style comes from the arrow's property, still solid here,
    // while its shadow and opacity come from the shape properties set above.
    EXPECT_EQ(state.toolStyle(ToolKind::line).arrowLineStyle, ArrowLineStyle::solid);
    EXPECT_EQ(state.toolStyle(ToolKind::line).shadow, ShadowStyle::hard);
    EXPECT_EQ(state.toolStyle(ToolKind::line).opacity, 0.4);
    EXPECT_EQ(state.toolStyle(ToolKind::stamp).shadow, ShadowStyle::none);
    EXPECT_EQ(state.toolStyle(ToolKind::text).shadow, ShadowStyle::soft); // no shadow of its own here

    const ToolStyleSnapshot callout = state.toolStyle(ToolKind::callout);
    EXPECT_EQ(callout.textFontWeight, TextFontWeight::medium);
    // A snapshot stores the alignment as a string, whereas the state holds an enum.
    EXPECT_EQ(callout.textAlign, QStringLiteral("right"));
    // The black outline was set for the text tool, so the callout reports the neutral white.
    EXPECT_EQ(callout.textOutlineColor, (CodableColor{1, 1, 1, 1}));
    const ToolStyleSnapshot text = state.toolStyle(ToolKind::text);
    // The callout's medium weight and right alignment must not leak into the text tool, which
    // keeps its own bold and left.
    EXPECT_EQ(text.textFontWeight, TextFontWeight::bold);
    EXPECT_EQ(text.textAlign, QStringLiteral("left"));
}

TEST(ApplyToolStyle, WritesTheToolsPropertiesAndClearsWhatASnapshotCannotHold) {
    ToolStyleSnapshot style;
    style.color = kPurple;
    style.fontSize = 26;
    style.textFontWeight = TextFontWeight::heavy;
    style.textAlign = QStringLiteral("justified"); // none of the three names
    style.stampSymbol = QStringLiteral("star.fill");
    style.stampSize = 64;
    style.shadow = ShadowStyle::hard;
    style.opacity = 0.5;

    ToolStyleState state;
    // Both alignments start away from their fallbacks, left for text and centre for callouts, so
    // the checks fail if an unknown name is ignored instead of replaced.
    state.setTextAlign(TextAlign::right);
    state.setCalloutAlign(TextAlign::left);
    // Neither the gradient nor the image path fits in a snapshot, so applying one has to clear
    // them; otherwise they would stay part of a style that was meant to be replaced.
    state.setCalloutGradient(GradientFill::defaultGradient());
    state.setStampImagePath(QStringLiteral("/tmp/stamp.png"));

    state.applyToolStyle(style, ToolKind::text);
    EXPECT_EQ(state.textAlign(), TextAlign::left);
    EXPECT_EQ(state.textFontWeight(), TextFontWeight::heavy);
    EXPECT_EQ(state.fontSize(), 26);

    state.applyToolStyle(style, ToolKind::callout);
    EXPECT_EQ(state.calloutAlign(), TextAlign::center);
    EXPECT_EQ(state.calloutFontWeight(), TextFontWeight::heavy);
    EXPECT_EQ(state.calloutGradient(), std::nullopt);

    state.applyToolStyle(style, ToolKind::stamp);
    EXPECT_EQ(state.stampImagePath(), std::nullopt);
    EXPECT_EQ(state.stampSymbol(), QStringLiteral("star.fill"));
    EXPECT_EQ(state.stampSize(), 64);
    EXPECT_EQ(state.stampShadow(), ShadowStyle::hard);
    EXPECT_EQ(state.stampOpacity(), 0.5);
    EXPECT_EQ(state.strokeColor(), kPurple);
}

TEST(ApplyToolStyle, ShapesAndLinesWriteTheirOwnLineStyle) {
    ToolStyleSnapshot style;
    style.strokeWidth = 7;
    style.arrowLineStyle = ArrowLineStyle::dashed;
    style.shadow = ShadowStyle::none;

    // Two separate states, so that values written for the rect cannot satisfy the checks for the
    // line.
    ToolStyleState rect;
    rect.applyToolStyle(style, ToolKind::rect);
    EXPECT_EQ(rect.shapeLineStyle(), ArrowLineStyle::dashed);
    EXPECT_EQ(rect.arrowLineStyle(), ArrowLineStyle::solid);
    EXPECT_EQ(rect.shapeShadow(), ShadowStyle::none);

    ToolStyleState line;
    line.applyToolStyle(style, ToolKind::line);
    EXPECT_EQ(line.arrowLineStyle(), ArrowLineStyle::dashed);
    EXPECT_EQ(line.shapeLineStyle(), ArrowLineStyle::solid);
    EXPECT_EQ(line.shapeShadow(), ShadowStyle::none);
    EXPECT_EQ(line.strokeWidth(), 7);
}

TEST(ApplyToolStyle, RecentArrowStyleComesBackAsRecorded) {
    ToolStyleState state;
    // Purple matters here: a built-in style would not be recorded, and front() on the empty list
    // would be undefined behaviour.
    setArrow(state, 5);
    state.setArrowHeadStyle(ArrowHeadStyle::both);
    state.setArrowShadow(ShadowStyle::hard);
    state.setArrowStartSize(1.6);
    state.recordRecentStyle(ToolKind::arrow);
    const ToolStyleSnapshot recorded = state.recentStyles(ToolKind::arrow).front();

    ToolStyleState other;
    other.applyToolStyle(recorded, ToolKind::arrow);
    // The recorded snapshot has its unused fields neutral, so it is compared with the normalized
    // style. That comparison is tolerant, so the start size is checked exactly below.
    EXPECT_EQ(other.normalizedToolStyle(ToolKind::arrow), recorded);
    EXPECT_EQ(other.arrowShadow(), ShadowStyle::hard);
    EXPECT_EQ(other.arrowStartSize(), 1.6);
}

TEST(ApplyToolStyle, ToolsWithoutStylesChangeNothing) {
    ToolStyleState state;
    ToolStyleSnapshot style;
    style.color = kPurple;
    int changes = 0;
    QObject::connect(&state, &ToolStyleState::strokeColorChanged, [&](const CodableColor&) { ++changes; });
    for (ToolKind tool : {ToolKind::crop, ToolKind::eraser, ToolKind::magnify, ToolKind::selection})
        state.applyToolStyle(style, tool);
    EXPECT_EQ(changes, 0);
    // Also proves that the connection works and that purple differs from the current colour, so
    // the zero above means nothing was written.
    state.applyToolStyle(style, ToolKind::step); // the step takes the colour only
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.stepShadow(), ShadowStyle::soft);
}

TEST(ApplyToolStyle, MosaicRestyleCarriesTheAmountOfTheStyle) {
    struct Case {
        MosaicStyle style;
        double amount;
    };
    // A snapshot carries block size and blur radius side by side, but a restyle has one amount,
    // picked by the style: 8 from the block size, 18 from the blur radius, and 0 for solid, which
    // uses neither.
    for (const Case& c : {Case{MosaicStyle::pixelate, 8}, Case{MosaicStyle::gaussian, 18}, Case{MosaicStyle::solid, 0}}) {
        SCOPED_TRACE(MosaicStyles::toRaw(c.style).toStdString());
        ToolStyleSnapshot style;
        style.mosaicStyle = c.style;
        style.mosaicBlockSize = 8;
        style.blurRadius = 18;
        style.mosaicShape = MosaicShape::polygon;
        style.mosaicSolidColor = kPurple;
        ToolStyleState state;
        state.setMosaicCornerRadius(3.0);
        state.applyToolStyle(style, ToolKind::mosaic);
        const ToolStyleState::MosaicRestyle restyle = state.mosaicRestyle();
        EXPECT_EQ(restyle.style, c.style);
        EXPECT_EQ(restyle.amount, c.amount);
        EXPECT_EQ(restyle.shape, MosaicShape::polygon);
        EXPECT_EQ(restyle.solidColor, kPurple);
        EXPECT_EQ(state.mosaicCornerRadius(), 3.0); // not part of a snapshot
    }
}

TEST(ApplyToolStyle, HighlighterRestyleOnlyWhenTheLookChanges) {
    HighlighterLayer::Fields f;
    f.rect = QRectF(5, 5, 60, 20);
    f.color = {1, 0.8, 0, 0.65};
    f.shape = HighlighterShape::rounded;
    f.cornerRadius = 3;
    f.underlineThickness = 4;
    const auto layer = HighlighterLayer::make(f, {ShadowStyle::none, 1.0});
    // Locked on purpose, to show at the end that the restyled layer does not inherit the lock.
    layer->setLocked(true);

    ToolStyleSnapshot style;
    style.color = {1, 0.805, 0, 0.65}; // the same colour on screen
    style.strokeWidth = 8;
    style.shadow = ShadowStyle::none;
    style.opacity = 0.995;
    ToolStyleState state;
    state.applyToolStyle(style, ToolKind::highlighter);
    // Green is 0.005 off and opacity 0.005 off, too little to count as a new look. A null result
    // tells the caller that there is nothing to replace.
    EXPECT_EQ(state.restyledHighlighter(*layer), nullptr);

    style.opacity = 0.5;
    state.applyToolStyle(style, ToolKind::highlighter);
    const auto restyled = state.restyledHighlighter(*layer);
    ASSERT_NE(restyled, nullptr);
    EXPECT_EQ(restyled->opacity(), 0.5);
    EXPECT_EQ(restyled->shadow(), ShadowStyle::none);
    // Once the opacity forces a restyle, the new layer takes the style's exact colour, 0.805
    // included, while rectangle, shape, corner radius and underline thickness come from the old
    // layer.
    EXPECT_EQ(restyled->fields().color, style.color);
    EXPECT_EQ(restyled->fields().rect, f.rect);
    EXPECT_EQ(restyled->fields().shape, HighlighterShape::rounded);
    EXPECT_EQ(restyled->fields().cornerRadius, 3);
    EXPECT_EQ(restyled->fields().underlineThickness, 4);
    EXPECT_FALSE(restyled->isLocked());
}
