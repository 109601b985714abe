/*
 * Holds the fixed tables of preset values and decides whether a style falls on a combination drawn
 * from them. The test has two stages: matchesPresetDefaults checks what all tiles of an arrow,
 * pen, text or callout share, then isBuiltInPreset looks up the values that tell the tiles apart,
 * through small helpers over the tables. Numbers and colours match within a tolerance, while
 * enums, flags and strings must be equal. The tables are constant, so an answer depends on the
 * arguments alone.
 */
#include "editor/ToolStylePresets.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace ToolStylePresets {

// Like the other tables here, a function-local static: it is built no later than the first call
// and is the same object ever after, so a caller may keep the reference.
const std::array<CodableColor, 4>& accentColors() {
    static const std::array<CodableColor, 4> colors{{
        {0.93, 0.27, 0.27, 1}, {0.22, 0.56, 0.96, 1}, {0.20, 0.78, 0.35, 1}, {1.00, 0.74, 0.00, 1},
    }};
    return colors;
}

const std::array<CodableColor, 4>& highlighterColors() {
    // Our own fixed marker colours, the same in light and dark appearance.
    static const std::array<CodableColor, 4> colors{{
        {1.00, 0.80, 0.00, 1}, {0.20, 0.78, 0.35, 1}, {0.20, 0.68, 0.90, 1}, {1.00, 0.18, 0.33, 1},
    }};
    return colors;
}

const std::array<CodableColor, 4>& mosaicSolidColors() {
    static const std::array<CodableColor, 4> colors{{
        {0, 0, 0, 1}, {0.5, 0.5, 0.5, 1}, {1, 1, 1, 1}, {0.93, 0.27, 0.27, 1},
    }};
    return colors;
}

const std::array<CodableColor, 4>& greyColors() {
    static const std::array<CodableColor, 4> colors{{
        {0, 0, 0, 1}, {0.3, 0.3, 0.3, 1}, {0.55, 0.55, 0.55, 1}, {0.85, 0.85, 0.85, 1},
    }};
    return colors;
}

// A row is matched as a whole: a dashed line with a start head is built in at width 8, but not at
// 10.
const std::array<ArrowRow, 4>& arrowRows() {
    static const std::array<ArrowRow, 4> rows{{
        {ArrowHeadStyle::end, ArrowLineStyle::solid, 10},
        {ArrowHeadStyle::both, ArrowLineStyle::solid, 10},
        {ArrowHeadStyle::start, ArrowLineStyle::dashed, 8},
        {ArrowHeadStyle::none, ArrowLineStyle::dotted, 6},
    }};
    return rows;
}

const std::array<StrokeRow, 4>& shapeRows() {
    static const std::array<StrokeRow, 4> rows{{
        {1.5, ArrowLineStyle::solid}, {3, ArrowLineStyle::solid}, {6, ArrowLineStyle::solid}, {2, ArrowLineStyle::dashed},
    }};
    return rows;
}

// Three rows share width 2 and differ in line style alone, so a width by itself does not identify
// a row.
const std::array<StrokeRow, 4>& lineRows() {
    static const std::array<StrokeRow, 4> rows{{
        {2, ArrowLineStyle::solid}, {2, ArrowLineStyle::dashed}, {2, ArrowLineStyle::dotted}, {5, ArrowLineStyle::solid},
    }};
    return rows;
}

const std::array<double, 4>& penWidths() {
    static const std::array<double, 4> values{1.5, 3, 6, 10};
    return values;
}

const std::array<double, 4>& textFontSizes() {
    static const std::array<double, 4> values{14, 18, 24, 30};
    return values;
}

const std::array<double, 4>& calloutFontSizes() {
    static const std::array<double, 4> values{12, 15, 18, 22};
    return values;
}

const std::array<double, 4>& mosaicBlockSizes() {
    static const std::array<double, 4> values{4, 8, 14, 22};
    return values;
}

const std::array<double, 4>& blurRadii() {
    static const std::array<double, 4> values{2, 5, 10, 18};
    return values;
}

// Neighbours lie at least 0.17 apart, more than twice the 0.05 alpha tolerance of
// presetColorMatches, so one alpha cannot match two entries.
const std::array<double, 4>& highlighterAlphas() {
    static const std::array<double, 4> values{0.45, 0.65, 0.82, 1.0};
    return values;
}

} // namespace ToolStylePresets

namespace {

namespace P = ToolStylePresets;

// Half a unit either way: against penWidths(), 3.4 counts as 3, while 3.6 matches neither 3 nor 6.
bool nearSize(double value, double preset) {
    return withinTolerance(value, preset, 0.5);
}

bool isOpaque(double opacity) {
    return withinTolerance(opacity, 1, 0.05);
}

template <std::size_t N>
bool nearAnySize(double value, const std::array<double, N>& presets) {
    return std::any_of(presets.begin(), presets.end(), [&](double p) { return nearSize(value, p); });
}

// Alpha is compared too, so an accent red at half transparency is not an accent colour.
bool isAccentColor(const CodableColor& color) {
    const auto& accents = P::accentColors();
    return std::any_of(accents.begin(), accents.end(), [&](const CodableColor& c) { return presetColorMatches(color, c); });
}

// Width and line style must come from the same row. With shapeRows(), a width of 2.3 matches when
// dashed (row 2) but not when solid, being 0.8 from 1.5 and 0.7 from 3.
bool matchesStrokeRow(const ToolStyleSnapshot& s, const std::array<P::StrokeRow, 4>& rows) {
    return std::any_of(rows.begin(), rows.end(), [&](const P::StrokeRow& row) {
        return row.lineStyle == s.arrowLineStyle && nearSize(s.strokeWidth, row.width);
    });
}

// Shadow, opacity and head sizes are not looked at here; isBuiltInPreset has already put them
// through matchesPresetDefaults.
bool isArrowPreset(const ToolStyleSnapshot& s) {
    const auto& rows = P::arrowRows();
    return isAccentColor(s.color) && std::any_of(rows.begin(), rows.end(), [&](const P::ArrowRow& row) {
               return row.headStyle == s.arrowHeadStyle && row.lineStyle == s.arrowLineStyle &&
                      nearSize(s.strokeWidth, row.width);
           });
}

bool isMosaicPreset(const ToolStyleSnapshot& s) {
    if (s.mosaicShape != MosaicShape::rect)
        return false;
    // Only the value the current style uses is compared: a pixelating mosaic on block size 8 is a
    // preset whatever its blur radius or solid colour.
    switch (s.mosaicStyle) {
    case MosaicStyle::pixelate:
        return nearAnySize(s.mosaicBlockSize, P::mosaicBlockSizes());
    case MosaicStyle::gaussian:
        return nearAnySize(s.blurRadius, P::blurRadii());
    case MosaicStyle::solid: {
        const auto& solids = P::mosaicSolidColors();
        return std::any_of(solids.begin(), solids.end(),
                           [&](const CodableColor& c) { return presetColorMatches(s.mosaicSolidColor, c); });
    }
    }
    return false;
}

// A highlighter's transparency is carried by its colour's alpha, so the separate opacity must be
// 1, within a tighter 0.01 than isOpaque allows. The loops then try the 16 pairs of base colour
// and alpha.
bool isHighlighterPreset(const ToolStyleSnapshot& s) {
    if (s.shadow != ShadowStyle::none || !withinTolerance(s.opacity, 1, 0.01) || !nearSize(s.strokeWidth, P::kHighlighterWidth))
        return false;
    for (const CodableColor& base : P::highlighterColors())
        for (double alpha : P::highlighterAlphas())
            if (presetColorMatches(s.color, base.withAlpha(alpha)))
                return true;
    return false;
}

} // namespace

// Every component has to pass by itself: a red of 0.95 matches the accent's 0.93, but 0.97 does
// not, however close the other components are.
bool presetColorMatches(const CodableColor& a, const CodableColor& b) {
    return withinTolerance(a.r, b.r, 0.03) && withinTolerance(a.g, b.g, 0.03) && withinTolerance(a.b, b.b, 0.03) && withinTolerance(a.a, b.a, 0.05);
}

bool matchesPresetDefaults(const ToolStyleSnapshot& s, ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
        return s.shadow == ShadowStyle::soft && isOpaque(s.opacity) && !s.arrowHeadOutline &&
               withinTolerance(s.arrowStartSize, 1, 0.1) && withinTolerance(s.arrowEndSize, 1, 0.1);
    case ToolKind::pen:
        return s.shadow == ShadowStyle::soft && isOpaque(s.opacity) && s.penSmoothCurves;
    case ToolKind::text:
        return presetColorMatches(s.textOutlineColor, {1, 1, 1, 1}) && s.textFontWeight == TextFontWeight::bold &&
               s.textFontFamily.isEmpty() && !s.textUnderline && !s.textStrike && s.textAlign == u"left";
    case ToolKind::callout:
        return s.textFontWeight == TextFontWeight::semibold && s.textFontFamily.isEmpty() && !s.textUnderline &&
               !s.textStrike && s.textAlign == u"center";
    // Rectangle, ellipse, polygon, line, stamp and highlighter also need fixed shadow and opacity
    // values, but isBuiltInPreset checks those in their own cases.
    default:
        return true;
    }
}

// For example, a soft, opaque pen stroke with smoothed curves in accent blue passes the defaults;
// at width 6.3 it matches penWidths() and is built in, at 8 it is not, since 6 and 10 are both 2
// away.
bool isBuiltInPreset(const ToolStyleSnapshot& s, ToolKind tool) {
    if (!matchesPresetDefaults(s, tool))
        return false;
    // Without a default label, compilers that check enum switches can warn when a new ToolKind is
    // not listed.
    switch (tool) {
    case ToolKind::arrow:
        return isArrowPreset(s);
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon:
        return s.shadow == ShadowStyle::soft && isOpaque(s.opacity) && isAccentColor(s.color) &&
               matchesStrokeRow(s, P::shapeRows());
    case ToolKind::line:
        return s.shadow == ShadowStyle::soft && isOpaque(s.opacity) && isAccentColor(s.color) &&
               matchesStrokeRow(s, P::lineRows());
    case ToolKind::pen:
        return isAccentColor(s.color) && nearAnySize(s.strokeWidth, P::penWidths());
    case ToolKind::text:
        return isAccentColor(s.color) && nearAnySize(s.fontSize, P::textFontSizes());
    case ToolKind::callout:
        return isAccentColor(s.color) && nearAnySize(s.fontSize, P::calloutFontSizes());
    case ToolKind::mosaic:
        return isMosaicPreset(s);
    case ToolKind::blur:
        return nearAnySize(s.blurRadius, P::blurRadii());
    case ToolKind::highlighter:
        return isHighlighterPreset(s);
    case ToolKind::stamp:
        return nearSize(s.stampSize, P::kStampSize) && s.shadow == ShadowStyle::soft && isOpaque(s.opacity) &&
               isAccentColor(s.color);
    case ToolKind::crop:
    case ToolKind::step:
    case ToolKind::selection:
    case ToolKind::fill:
    case ToolKind::eraser:
    case ToolKind::cutout:
    case ToolKind::magnify:
    case ToolKind::simplify:
    case ToolKind::spotlight:
    case ToolKind::chapter:
        return true;
    }
    return true;
}

} // namespace vesk
