// Snapshots of a tool's style: taking them, recent styles, and writing them back.
#include "editor/DeviceColor.h"
#include "editor/ToolStylePresets.h"
#include "editor/ToolStyleState.h"

#include <cmath>

namespace vesk {
namespace {

// What every tool that draws a coloured stroke keeps of its style: colour, width, shadow
// and opacity.
void keepStroke(ToolStyleSnapshot& s, const ToolStyleSnapshot& current) {
    // The stamp does not come through here: it has no stroke width, so its case in
    // normalizedToolStyle copies colour, shadow and opacity itself and leaves strokeWidth at 0.
    s.color = current.color;
    s.strokeWidth = current.strokeWidth;
    s.shadow = current.shadow;
    s.opacity = current.opacity;
}

} // namespace

// The line tool lands in the default branch and so shares its line style with the arrow.
// applyToolStyle has to split the tools the same way, or a style read from one property would be
// written back to another.
ArrowLineStyle ToolStyleState::lineStyle(ToolKind tool) const {
    switch (tool) {
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon:
        return m_shapeLineStyle;
    default:
        return m_arrowLineStyle;
    }
}

// The line tool takes the shape pair here although its line style is the arrow's.
std::pair<ShadowStyle, double> ToolStyleState::shadowAndOpacity(ToolKind tool) const {
    switch (tool) {
    case ToolKind::arrow:
        return {m_arrowShadow, m_arrowOpacity};
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::line:
    case ToolKind::polygon:
        return {m_shapeShadow, m_shapeOpacity};
    case ToolKind::pen:
        return {m_penShadow, m_penOpacity};
    case ToolKind::highlighter:
        return {m_highlighterShadow, m_highlighterOpacity};
    case ToolKind::stamp:
        return {m_stampShadow, m_stampOpacity};
    // Text, callout, step and magnify end here despite having shadow and opacity properties of
    // their own. Their snapshots carry soft and 1, and applyToolStyle leaves those properties
    // alone.
    default:
        return {ShadowStyle::soft, 1.0};
    }
}

// Fills every field, whether or not the tool uses it: a text snapshot still carries the current
// stroke width and arrow head size. Use normalizedToolStyle where such leftovers must not count in
// a comparison.
ToolStyleSnapshot ToolStyleState::toolStyle(ToolKind tool) const {
    const bool callout = tool == ToolKind::callout;
    const auto [shadow, opacity] = shadowAndOpacity(tool);
    ToolStyleSnapshot s;
    s.color = m_strokeColor;
    s.strokeWidth = m_strokeWidth;
    s.fontSize = m_fontSize;
    s.arrowHeadStyle = m_arrowHeadStyle;
    s.arrowLineStyle = lineStyle(tool);
    s.arrowHeadSize = m_arrowHeadSize;
    s.mosaicBlockSize = m_mosaicBlockSize;
    s.blurRadius = m_blurRadius;
    s.mosaicStyle = m_mosaicStyle;
    s.mosaicShape = m_mosaicShape;
    s.mosaicSolidColor = m_mosaicSolidColor;
    s.stampSymbol = m_stampSymbol;
    s.stampSize = m_stampSize;
    s.shadow = shadow;
    s.opacity = opacity;
    s.penSmoothCurves = m_penSmoothCurves;
    s.arrowStartSize = m_arrowStartSize;
    s.arrowEndSize = m_arrowEndSize;
    s.arrowHeadOutline = m_arrowHeadOutline;
    // The callout's own outline colour is not recorded. The fixed white equals the neutral value,
    // so the text tool's outline colour cannot make two callout styles differ.
    s.textOutlineColor = callout ? CodableColor{1, 1, 1, 1} : m_textOutlineColor;
    s.textFontWeight = callout ? m_calloutFontWeight : m_textFontWeight;
    s.textFontFamily = callout ? m_calloutFontFamily : m_textFontFamily;
    s.textUnderline = callout ? m_calloutUnderline : m_textUnderline;
    s.textStrike = callout ? m_calloutStrike : m_textStrike;
    // Stored as the raw string; applyToolStyle parses it back and needs a fallback for a string
    // that names no alignment.
    s.textAlign = TextAligns::toRaw(callout ? m_calloutAlign : m_textAlign);
    return s;
}

// Starts from a neutral snapshot and copies over only what the tool uses, so two styles of one
// tool differ only where the tool does. With the default properties, a text style has strokeWidth
// 0 instead of 10 and arrowHeadSize 12 instead of 29. A field newly used by a tool must be added
// here as well as in applyToolStyle, or it is lost from recent styles.
ToolStyleSnapshot ToolStyleState::normalizedToolStyle(ToolKind tool) const {
    const ToolStyleSnapshot current = toolStyle(tool);
    ToolStyleSnapshot s; // every field neutral
    switch (tool) {
    case ToolKind::arrow:
        keepStroke(s, current);
        s.arrowHeadStyle = current.arrowHeadStyle;
        s.arrowLineStyle = current.arrowLineStyle;
        s.arrowHeadSize = current.arrowHeadSize;
        s.arrowStartSize = current.arrowStartSize;
        s.arrowEndSize = current.arrowEndSize;
        s.arrowHeadOutline = current.arrowHeadOutline;
        break;
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::line:
    case ToolKind::polygon:
        keepStroke(s, current);
        s.arrowLineStyle = current.arrowLineStyle;
        break;
    case ToolKind::text:
    case ToolKind::callout:
        s.color = current.color;
        s.fontSize = current.fontSize;
        s.textOutlineColor = current.textOutlineColor;
        s.textFontWeight = current.textFontWeight;
        s.textFontFamily = current.textFontFamily;
        s.textUnderline = current.textUnderline;
        s.textStrike = current.textStrike;
        s.textAlign = current.textAlign;
        break;
    case ToolKind::mosaic:
        s.mosaicStyle = current.mosaicStyle;
        s.mosaicShape = current.mosaicShape;
        // Only the amount that the chosen mosaic style draws with is kept. Two pixelate styles
        // with block size 14 but blur radii 10 and 25 therefore normalise to the same snapshot.
        if (current.mosaicStyle == MosaicStyle::pixelate)
            s.mosaicBlockSize = current.mosaicBlockSize;
        else if (current.mosaicStyle == MosaicStyle::gaussian)
            s.blurRadius = current.blurRadius;
        else
            s.mosaicSolidColor = current.mosaicSolidColor;
        break;
    case ToolKind::blur:
        s.blurRadius = current.blurRadius;
        break;
    case ToolKind::pen:
        keepStroke(s, current);
        s.penSmoothCurves = current.penSmoothCurves;
        break;
    case ToolKind::highlighter:
        keepStroke(s, current);
        break;
    case ToolKind::stamp:
        s.color = current.color;
        s.stampSymbol = current.stampSymbol;
        s.stampSize = current.stampSize;
        s.shadow = current.shadow;
        s.opacity = current.opacity;
        break;
    default:
        break;
    }
    return s;
}

// Looks at the live properties, not at a snapshot, so the answer holds only as long as the
// gradient and stamp image path stay as they are.
bool ToolStyleState::isRecorded(ToolKind tool) const {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::text:
    case ToolKind::mosaic:
    case ToolKind::blur:
    case ToolKind::line:
    case ToolKind::pen:
    case ToolKind::highlighter:
    case ToolKind::simplify:
    case ToolKind::spotlight:
        return true;
    // A gradient or a custom stamp image is not part of a snapshot, so a tile made from
    // one would bring back a different style.
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon:
        return !m_shapeGradient.has_value();
    case ToolKind::callout:
        return !m_calloutGradient.has_value();
    case ToolKind::stamp:
        return !m_stampImagePath.has_value();
    default:
        return false;
    }
}

void ToolStyleState::recordRecentStyle(ToolKind tool) {
    if (!isRecorded(tool))
        return;
    // The normalised form serves both the preset test and the list, so values left over from other
    // tools neither hide a match with a preset nor get stored.
    const ToolStyleSnapshot style = normalizedToolStyle(tool);
    if (isBuiltInPreset(style, tool))
        return;
    m_recentStyles.remember(tool, style);
    // Emitted after the list is updated, so that a slot reading recentStyles() sees the new entry.
    emit recentStylesByToolChanged();
}

// Each setter emits its signal at once and only on a real change, so a slot can run while the
// style is still half written. The stroke colour, stroke width and font size are shared, so
// applying a pen style also changes what the arrow draws with next.
void ToolStyleState::applyToolStyle(const ToolStyleSnapshot& s, ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
        setStrokeColor(s.color);
        setStrokeWidth(s.strokeWidth);
        setArrowHeadStyle(s.arrowHeadStyle);
        setArrowLineStyle(s.arrowLineStyle);
        setArrowHeadSize(s.arrowHeadSize);
        setArrowShadow(s.shadow);
        setArrowOpacity(s.opacity);
        setArrowStartSize(s.arrowStartSize);
        setArrowEndSize(s.arrowEndSize);
        setArrowHeadOutline(s.arrowHeadOutline);
        break;
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon:
        setStrokeColor(s.color);
        setStrokeWidth(s.strokeWidth);
        // The snapshot has a single line style field; for these tools it holds the shape's, as
        // lineStyle() filled it.
        setShapeLineStyle(s.arrowLineStyle);
        setShapeShadow(s.shadow);
        setShapeOpacity(s.opacity);
        break;
    case ToolKind::line:
        setStrokeColor(s.color);
        setStrokeWidth(s.strokeWidth);
        setArrowLineStyle(s.arrowLineStyle);
        // The line tool mixes both sets: the arrow's line style above, the shapes' shadow and
        // opacity here, matching lineStyle() and shadowAndOpacity().
        setShapeShadow(s.shadow);
        setShapeOpacity(s.opacity);
        break;
    case ToolKind::text:
        setStrokeColor(s.color);
        setFontSize(s.fontSize);
        setTextOutlineColor(s.textOutlineColor);
        setTextFontWeight(s.textFontWeight);
        setTextFontFamily(s.textFontFamily);
        setTextUnderline(s.textUnderline);
        setTextStrike(s.textStrike);
        setTextAlign(TextAligns::fromRaw(s.textAlign).value_or(TextAlign::left));
        break;
    case ToolKind::callout:
        setStrokeColor(s.color);
        setFontSize(s.fontSize);
        setCalloutFontWeight(s.textFontWeight);
        setCalloutFontFamily(s.textFontFamily);
        setCalloutUnderline(s.textUnderline);
        setCalloutStrike(s.textStrike);
        // An unreadable alignment falls back to centre here but to left for text, the default of
        // each property.
        setCalloutAlign(TextAligns::fromRaw(s.textAlign).value_or(TextAlign::center));
        // A snapshot cannot hold a gradient, so one still set from earlier would not belong to the
        // applied style.
        setCalloutGradient(std::nullopt);
        break;
    case ToolKind::mosaic:
        // Block size, blur radius and solid colour are all written whatever the style is. A
        // normalised pixelate snapshot thus also sets blurRadius, which the blur tool shares, to
        // its neutral 10.
        setMosaicStyle(s.mosaicStyle);
        setMosaicBlockSize(s.mosaicBlockSize);
        setBlurRadius(s.blurRadius);
        setMosaicShape(s.mosaicShape);
        setMosaicSolidColor(s.mosaicSolidColor);
        break;
    case ToolKind::blur:
        setBlurRadius(s.blurRadius);
        break;
    case ToolKind::pen:
        setStrokeColor(s.color);
        setStrokeWidth(s.strokeWidth);
        setPenShadow(s.shadow);
        setPenOpacity(s.opacity);
        setPenSmoothCurves(s.penSmoothCurves);
        break;
    case ToolKind::highlighter:
        setStrokeColor(s.color);
        setStrokeWidth(s.strokeWidth);
        setHighlighterShadow(s.shadow);
        setHighlighterOpacity(s.opacity);
        break;
    case ToolKind::step:
        // Colour is the only part of a snapshot that a step badge takes; its radius, outline and
        // font stay as they are.
        setStrokeColor(s.color);
        break;
    case ToolKind::stamp:
        setStrokeColor(s.color);
        setStampSymbol(s.stampSymbol);
        // A snapshot knows only the symbol, and a set image path would mean a custom image
        // instead.
        setStampImagePath(std::nullopt);
        setStampSize(s.stampSize);
        setStampShadow(s.shadow);
        setStampOpacity(s.opacity);
        break;
    default:
        break;
    }
}

ToolStyleState::MosaicRestyle ToolStyleState::mosaicRestyle() const {
    // Stays 0 for a solid fill. This reverses adoptMosaicStyle, which sorts a layer's one
    // intensity into block size or blur radius.
    double amount = 0;
    if (m_mosaicStyle == MosaicStyle::pixelate)
        amount = m_mosaicBlockSize;
    else if (m_mosaicStyle == MosaicStyle::gaussian)
        amount = m_blurRadius;
    return {m_mosaicStyle, amount, m_mosaicSolidColor, m_mosaicShape};
}

// Reads the properties, so applyToolStyle must have run first for a stored style to reach the
// layer.
std::shared_ptr<const HighlighterLayer> ToolStyleState::restyledHighlighter(const HighlighterLayer& layer) const {
    // All three must match to skip the restyle. Against a tool opacity of 1, a layer at 0.995
    // counts as unchanged, while one at 0.98 gets a new layer.
    if (layer.shadow() == m_highlighterShadow && std::abs(layer.opacity() - m_highlighterOpacity) < 0.01 &&
        sameDeviceRGBColor(layer.fields().color, m_strokeColor))
        return nullptr;
    // A copy, as the given layer is left untouched; whatever is not overwritten below carries
    // over. The stroke width plays no part, since a highlighter layer has none.
    HighlighterLayer::Fields fields = layer.fields();
    fields.color = m_strokeColor;
    return HighlighterLayer::make(fields, {m_highlighterShadow, m_highlighterOpacity});
}

} // namespace vesk
