/*
 * Pins down which styles count as built-in presets, the test that decides whether a style is kept
 * out of the recent list. Small builders make a neutral snapshot with one tool's preset values, a
 * case may then move a single field, and isBuiltInPreset judges the result for the given tool. The
 * first test probes both sides of the limits by hand, and the second walks the preset tables
 * themselves so that table and test cannot drift apart. The builders return fresh values and share
 * nothing but two constant colours.
 */
#include "editor/ToolStylePresets.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace vesk;

namespace {

const CodableColor kPresetRed{0.93, 0.27, 0.27, 1};
const CodableColor kPresetBlue{0.22, 0.56, 0.96, 1};

// The styles as the editor hands them over: every field a tool does not use neutral.
ToolStyleSnapshot arrow(double width) {
    // The head size is set explicitly because a bare snapshot starts with a different one, while
    // the state hands over 29 for an arrow whose head size was not changed.
    ToolStyleSnapshot s;
    s.color = kPresetRed;
    s.strokeWidth = width;
    s.arrowHeadSize = 29;
    return s;
}

// Serves the shapes, the line and the pen alike, since colour, width and line style are what their
// presets vary. A case that needs another field changes it through with().
ToolStyleSnapshot stroke(const CodableColor& color, double width, ArrowLineStyle lineStyle) {
    ToolStyleSnapshot s;
    s.color = color;
    s.strokeWidth = width;
    s.arrowLineStyle = lineStyle;
    return s;
}

// The alignment is passed as a name because that is how a snapshot stores it. The colour is fixed
// to the preset blue, so a failing text case is due to size, alignment or the field it changes.
ToolStyleSnapshot text(double size, const char* align) {
    ToolStyleSnapshot s;
    s.color = kPresetBlue;
    s.fontSize = size;
    s.textAlign = QString::fromLatin1(align);
    return s;
}

// Builds on text() but centres the alignment, as the callout presets expect; the same centring
// makes a text style miss its preset.
ToolStyleSnapshot callout(double size, TextFontWeight weight) {
    ToolStyleSnapshot s = text(size, "center");
    s.textFontWeight = weight;
    return s;
}

ToolStyleSnapshot mosaic(MosaicStyle style, MosaicShape shape, std::function<void(ToolStyleSnapshot&)> set = {}) {
    ToolStyleSnapshot s;
    s.mosaicStyle = style;
    s.mosaicShape = shape;
    // The default argument is an empty function, which must not be called. The callback runs last,
    // so it can also override the style and shape given as arguments.
    if (set)
        set(s);
    return s;
}

ToolStyleSnapshot highlighterPreset(double alpha, ShadowStyle shadow) {
    ToolStyleSnapshot s;
    // The alpha goes into the colour and leaves the snapshot's opacity alone. The two are judged
    // separately: a colour alpha of 0.65 is a preset, an opacity of 0.99 is not.
    s.color = ToolStylePresets::highlighterColors()[0].withAlpha(alpha);
    s.strokeWidth = 8;
    s.shadow = shadow;
    return s;
}

ToolStyleSnapshot stamp(double size) {
    ToolStyleSnapshot s;
    s.color = kPresetRed;
    s.stampSymbol = QStringLiteral("star.fill"); // not part of the test
    s.stampSize = size;
    return s;
}

template <typename F>
ToolStyleSnapshot with(ToolStyleSnapshot s, F change) {
    // The snapshot is taken by value, so the change touches a copy and the caller's style can be
    // used again.
    change(s);
    return s;
}

// One expectation: whether this style, judged for this tool, counts as a preset. The tool matters
// because each one is compared with its own table and its own fields.
struct PresetCase {
    const char* name;
    ToolKind tool;
    ToolStyleSnapshot style;
    bool builtIn;
};

} // namespace

TEST(ToolStylePresets, MatchingAndNearMissStylesPerTool) {
    // Only green is replaced; red, blue and alpha still match the preset, so the NaN alone has to
    // cause the mismatch.
    const ToolStyleSnapshot nanColour = with(arrow(10), [](auto& s) { s.color.g = std::numeric_limits<double>::quiet_NaN(); });
    // Width and line style must fit the same row. A rect of 1.8 is 0.3 from the solid 1.5 row and
    // 0.2 from the dashed 2 row, so it passes either way, but each time through a different row.
    // In the same manner an arrow of 10 passes with two heads and fails once those heads are also
    // dashed. Widths match below a difference of 0.5: 10.4 passes against 10, 10.5 does not.
    const PresetCase cases[] = {
        {"arrow 10.4", ToolKind::arrow, arrow(10.4), true},
        {"arrow 10.5", ToolKind::arrow, arrow(10.5), false},
        {"arrow opacity 0.96", ToolKind::arrow, with(arrow(10), [](auto& s) { s.opacity = 0.96; }), true},
        {"arrow opacity 0.94", ToolKind::arrow, with(arrow(10), [](auto& s) { s.opacity = 0.94; }), false},
        {"arrow both heads", ToolKind::arrow, with(arrow(10), [](auto& s) { s.arrowHeadStyle = ArrowHeadStyle::both; }), true},
        {"arrow both heads dashed", ToolKind::arrow,
         with(arrow(10), [](auto& s) { s.arrowHeadStyle = ArrowHeadStyle::both; s.arrowLineStyle = ArrowLineStyle::dashed; }), false},
        {"arrow hollow heads", ToolKind::arrow, with(arrow(10), [](auto& s) { s.arrowHeadOutline = true; }), false},
        {"arrow start size 1.1", ToolKind::arrow, with(arrow(10), [](auto& s) { s.arrowStartSize = 1.1; }), false},
        {"arrow colour not a number", ToolKind::arrow, nanColour, false},
        {"arrow purple", ToolKind::arrow, with(arrow(10), [](auto& s) { s.color = {0.6, 0.2, 0.8, 1}; }), false},
        {"rect 1.8 solid (row 1.5)", ToolKind::rect, stroke(kPresetRed, 1.8, ArrowLineStyle::solid), true},
        {"rect 1.8 dashed (row 2)", ToolKind::rect, stroke(kPresetRed, 1.8, ArrowLineStyle::dashed), true},
        {"rect 4 solid", ToolKind::rect, stroke(kPresetRed, 4, ArrowLineStyle::solid), false},
        {"ellipse 6 without shadow", ToolKind::ellipse,
         with(stroke(kPresetBlue, 6, ArrowLineStyle::solid), [](auto& s) { s.shadow = ShadowStyle::none; }), false},
        {"polygon 3 blue", ToolKind::polygon, stroke(kPresetBlue, 3, ArrowLineStyle::solid), true},
        {"line 5 solid", ToolKind::line, stroke(kPresetRed, 5, ArrowLineStyle::solid), true},
        {"line 5 dashed", ToolKind::line, stroke(kPresetRed, 5, ArrowLineStyle::dashed), false},
        {"line opacity 0.5", ToolKind::line, with(stroke(kPresetRed, 2, ArrowLineStyle::dotted), [](auto& s) { s.opacity = 0.5; }), false},
        {"pen 6", ToolKind::pen, stroke(kPresetRed, 6, ArrowLineStyle::solid), true},
        {"pen 6 unsmoothed", ToolKind::pen, with(stroke(kPresetRed, 6, ArrowLineStyle::solid), [](auto& s) { s.penSmoothCurves = false; }), false},
        {"text blue 18 left", ToolKind::text, text(18, "left"), true},
        {"text blue 18 centred", ToolKind::text, text(18, "center"), false},
        {"text grey outline", ToolKind::text, with(text(18, "left"), [](auto& s) { s.textOutlineColor = {0.5, 0.5, 0.5, 1}; }), false},
        {"callout 15 semibold", ToolKind::callout, callout(15, TextFontWeight::semibold), true},
        {"callout 15 bold", ToolKind::callout, callout(15, TextFontWeight::bold), false},
        {"callout 16 semibold", ToolKind::callout, callout(16, TextFontWeight::semibold), false},
        {"mosaic pixelate 22", ToolKind::mosaic, mosaic(MosaicStyle::pixelate, MosaicShape::rect, [](auto& s) { s.mosaicBlockSize = 22; }), true},
        {"mosaic pixelate 22 ellipse", ToolKind::mosaic,
         mosaic(MosaicStyle::pixelate, MosaicShape::ellipse, [](auto& s) { s.mosaicBlockSize = 22; }), false},
        {"mosaic gaussian 18.4", ToolKind::mosaic, mosaic(MosaicStyle::gaussian, MosaicShape::rect, [](auto& s) { s.blurRadius = 18.4; }), true},
        {"mosaic gaussian 12", ToolKind::mosaic, mosaic(MosaicStyle::gaussian, MosaicShape::rect, [](auto& s) { s.blurRadius = 12; }), false},
        {"mosaic solid grey", ToolKind::mosaic,
         mosaic(MosaicStyle::solid, MosaicShape::rect, [](auto& s) { s.mosaicSolidColor = {0.5, 0.5, 0.5, 1}; }), true},
        {"mosaic solid blue", ToolKind::mosaic, mosaic(MosaicStyle::solid, MosaicShape::rect, [](auto& s) { s.mosaicSolidColor = kPresetBlue; }), false},
        {"blur 5", ToolKind::blur, mosaic(MosaicStyle::pixelate, MosaicShape::rect, [](auto& s) { s.blurRadius = 5; }), true},
        {"blur 7", ToolKind::blur, mosaic(MosaicStyle::pixelate, MosaicShape::rect, [](auto& s) { s.blurRadius = 7; }), false},
        {"highlighter alpha 0.65", ToolKind::highlighter, highlighterPreset(0.65, ShadowStyle::none), true},
        {"highlighter alpha 0.65 soft shadow", ToolKind::highlighter, highlighterPreset(0.65, ShadowStyle::soft), false},
        {"highlighter alpha 0.55", ToolKind::highlighter, highlighterPreset(0.55, ShadowStyle::none), false},
        {"highlighter opacity 0.99", ToolKind::highlighter,
         with(highlighterPreset(1, ShadowStyle::none), [](auto& s) { s.opacity = 0.99; }), false},
        {"highlighter width 10", ToolKind::highlighter, with(highlighterPreset(1, ShadowStyle::none), [](auto& s) { s.strokeWidth = 10; }), false},
        {"stamp 40 red", ToolKind::stamp, stamp(40), true},
        {"stamp 41 red", ToolKind::stamp, stamp(41), false},
        {"step", ToolKind::step, ToolStyleSnapshot{}, true},
        {"spotlight", ToolKind::spotlight, ToolStyleSnapshot{}, true},
    };
    // Tolerance depends on the tool. An arrow still passes at opacity 0.96, while a highlighter
    // already fails at 0.99, and a stamp of 41 fails against 40. A mosaic is judged by the amount
    // of its own style, whereas the blur tool reads the blur radius even though its snapshot says
    // pixelate. Step and spotlight pass with a bare snapshot.
    for (const PresetCase& c : cases) {
        // The comparison alone would print just two booleans, so the trace names the case that
        // failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBuiltInPreset(c.style, c.tool), c.builtIn);
    }
}

TEST(ToolStylePresets, EveryTileOfTheTablesIsBuiltIn) {
    // The tables the inspector draws its tiles from must pass the test the recent styles
    // are filtered by, or a tile's own style would turn up again as a recent one.
    namespace P = ToolStylePresets;
    // Each accent colour is combined with each row of the four tables below, so a colour that is
    // accepted for one tool but not for another shows up here.
    for (const CodableColor& color : P::accentColors()) {
        for (const auto& row : P::arrowRows()) {
            // The row supplies width, head style and line style. The rest, such as the head size
            // of 29, comes from the builder and has to equal what the preset test assumes.
            ToolStyleSnapshot s = arrow(row.width);
            s.color = color;
            s.arrowHeadStyle = row.headStyle;
            s.arrowLineStyle = row.lineStyle;
            EXPECT_TRUE(isBuiltInPreset(s, ToolKind::arrow));
        }
        // The ellipse stands in for the shapes here; rect and polygon are covered by hand-written
        // cases above.
        for (const auto& row : P::shapeRows())
            EXPECT_TRUE(isBuiltInPreset(stroke(color, row.width, row.lineStyle), ToolKind::ellipse));
        for (const auto& row : P::lineRows())
            EXPECT_TRUE(isBuiltInPreset(stroke(color, row.width, row.lineStyle), ToolKind::line));
        // Sizes are tried with semibold, the weight that passes above where bold fails at the same
        // size. The builder's blue is replaced by the accent colour of the current round.
        for (double size : P::calloutFontSizes())
            EXPECT_TRUE(isBuiltInPreset(with(callout(size, TextFontWeight::semibold), [&](auto& s) { s.color = color; }),
                                        ToolKind::callout));
    }
    // Here the alpha varies with the colour. The builder's own colour is overwritten, so only its
    // width of 8, missing shadow and neutral fields are used.
    for (const CodableColor& base : P::highlighterColors())
        for (double alpha : P::highlighterAlphas())
            EXPECT_TRUE(isBuiltInPreset(with(highlighterPreset(1, ShadowStyle::none), [&](auto& s) { s.color = base.withAlpha(alpha); }),
                                        ToolKind::highlighter));
}
