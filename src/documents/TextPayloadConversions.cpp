/*
 * Turns text and callout layers into their stored records and back. fromLayer() copies a layer's
 * fields out and replaces enums with their raw strings; makeLayer() looks those strings up again,
 * fills the gaps and hands the finished fields, with the base attributes, to the layer's factory.
 * The two directions are not exact mirrors: a record may hold absent values or unknown strings,
 * and once makeLayer() has settled them, a new record of that layer shows the chosen defaults.
 * Neither direction reports an error.
 */
#include "documents/TextPayloads.h"

namespace vesk {

using PayloadForms::caseOf;
using PayloadForms::rawOf;

// Optionals filled from plain layer values are present even for false or an empty string, so a
// record made here can differ from one read from a file without those keys. Values the layer
// itself keeps optional, such as the tracking, pass through unchanged.
TextPayload TextPayload::fromLayer(const TextLayer& layer) {
    const TextLayer::Fields& f = layer.fields();
    TextPayload p;
    p.position = f.position;
    p.text = f.text;
    p.color = f.color;
    p.fontSize = f.fontSize;
    p.outlineColor = f.outlineColor;
    p.fontWeight = TextFontWeights::toRaw(f.fontWeight);
    p.base = LayerBaseAttrs::of(layer);
    p.fontFamily = f.fontFamily;
    p.underline = f.underline;
    p.strike = f.strike;
    p.italic = f.italic;
    p.align = TextAligns::toRaw(f.align);
    p.backgroundColor = f.backgroundColor;
    p.backgroundCornerRadius = f.backgroundCornerRadius;
    p.outlineWidthPercent = f.outlineWidthPercent;
    p.trackingPt = f.trackingPt;
    p.lineHeightMultiple = f.lineHeightMultiple;
    p.backgroundPadding = f.backgroundPadding;
    // The flag and the style are stored separately, so an underline may be on with no style of its
    // own, and a style is kept while the underline is off.
    p.underlineStyle = rawOf(kTextLineStyles, f.underlineStyle);
    p.strikeStyle = rawOf(kTextLineStyles, f.strikeStyle);
    return p;
}

LayerPtr TextPayload::makeLayer() const {
    TextLayer::Fields f;
    f.position = position;
    f.text = text;
    f.color = color;
    f.fontSize = fontSize;
    f.outlineColor = outlineColor;
    // The fallback weight differs by kind, bold here and semibold for a callout, so sharing one
    // default would change how one of them looks.
    f.fontWeight = TextFontWeights::fromRaw(fontWeight).value_or(TextFontWeight::bold);
    f.fontFamily = fontFamily.value_or(QString());
    f.underline = underline.value_or(false);
    f.strike = strike.value_or(false);
    f.italic = italic.value_or(false);
    f.align = caseOf(kTextAligns, align).value_or(TextAlign::left);
    f.backgroundColor = backgroundColor.value_or(CodableColor::clear());
    // Passed on without a default, so the layer can still tell "not set" from a stored 0.
    f.backgroundCornerRadius = backgroundCornerRadius;
    f.outlineWidthPercent = outlineWidthPercent;
    f.trackingPt = trackingPt;
    f.lineHeightMultiple = lineHeightMultiple;
    f.backgroundPadding = backgroundPadding;
    f.underlineStyle = caseOf(kTextLineStyles, underlineStyle);
    f.strikeStyle = caseOf(kTextLineStyles, strikeStyle);
    return TextLayer::make(std::move(f), base.toBase());
}

CalloutPayload CalloutPayload::fromLayer(const CalloutLayer& layer) {
    const CalloutLayer::Fields& f = layer.fields();
    CalloutPayload p;
    p.rect = f.rect;
    // front() needs a non-empty list, so a callout without tails leaves tailTip absent. With tails
    // (10, 20) and (30, 40), tailTip is (10, 20) and the list below holds both.
    if (!f.tails.empty())
        p.tailTip = f.tails.front();
    p.text = f.text;
    p.color = f.color;
    p.fontSize = f.fontSize;
    p.outlineColor = f.outlineColor;
    p.outlineWidth = f.outlineWidth;
    p.textColor = f.textColor;
    p.fontWeight = TextFontWeights::toRaw(f.fontWeight);
    p.base = LayerBaseAttrs::of(layer);
    p.fontFamily = f.fontFamily;
    p.underline = f.underline;
    p.strike = f.strike;
    p.italic = f.italic;
    p.trackingPt = f.trackingPt;
    p.lineHeightMultiple = f.lineHeightMultiple;
    p.underlineStyle = rawOf(kTextLineStyles, f.underlineStyle);
    p.strikeStyle = rawOf(kTextLineStyles, f.strikeStyle);
    p.align = TextAligns::toRaw(f.align);
    p.shape = CalloutShapes::toRaw(f.shape);
    p.tailStyle = CalloutTailStyles::toRaw(f.tailStyle);
    // Present even when empty, which is how makeLayer() tells a callout without tails from a
    // record that carries only tailTip.
    p.tails = f.tails;
    p.rotation = f.rotation;
    p.padding = f.padding;
    p.outlineStyle = ArrowLineStyles::toRaw(f.outlineStyle);
    p.gradient = GradientFillPayload::ofOptional(f.gradient);
    p.cornerRadius = f.cornerRadius;
    p.tailColor = f.tailColor;
    p.tailSize = f.tailSize;
    p.tailLineStyle = rawOf(kArrowLineStyles, f.tailLineStyle);
    p.tailLineCap = rawOf(kLineCaps, f.tailLineCap);
    p.tailAnchor = rawOf(kCalloutTailAnchors, f.tailAnchor);
    return p;
}

LayerPtr CalloutPayload::makeLayer() const {
    CalloutLayer::Fields f;
    f.rect = rect;
    // Tests the optional, not the list's length: an empty list beside tailTip (10, 20) gives no
    // tails, and (10, 20) becomes the single tail only when the list is absent.
    if (tails)
        f.tails = *tails;
    else if (tailTip)
        f.tails = {*tailTip};
    f.text = text;
    f.color = color;
    f.fontSize = fontSize;
    f.outlineColor = outlineColor;
    f.outlineWidth = outlineWidth;
    f.textColor = textColor;
    f.fontWeight = TextFontWeights::fromRaw(fontWeight).value_or(TextFontWeight::semibold);
    f.fontFamily = fontFamily.value_or(QString());
    f.underline = underline.value_or(false);
    f.strike = strike.value_or(false);
    f.italic = italic.value_or(false);
    f.trackingPt = trackingPt;
    f.lineHeightMultiple = lineHeightMultiple;
    f.underlineStyle = caseOf(kTextLineStyles, underlineStyle);
    f.strikeStyle = caseOf(kTextLineStyles, strikeStyle);
    f.align = caseOf(kTextAligns, align).value_or(TextAlign::center);
    f.shape = caseOf(kCalloutShapes, shape).value_or(CalloutShape::speechBubble);
    f.tailStyle = caseOf(kCalloutTailStyles, tailStyle).value_or(CalloutTailStyle::triangle);
    f.rotation = rotation.value_or(0);
    f.padding = padding.value_or(8);
    f.outlineStyle = caseOf(kArrowLineStyles, outlineStyle).value_or(ArrowLineStyle::solid);
    f.gradient = GradientFillPayload::gradientOf(gradient);
    f.cornerRadius = cornerRadius;
    f.tailColor = tailColor;
    f.tailSize = tailSize;
    // No fallback here, unlike the outline style above: an absent or unknown string leaves the
    // tail's own line style and cap unset.
    f.tailLineStyle = caseOf(kArrowLineStyles, tailLineStyle);
    f.tailLineCap = caseOf(kLineCaps, tailLineCap);
    // "auto" names the automatic anchor, which the layer keeps as no anchor.
    const auto anchor = caseOf(kCalloutTailAnchors, tailAnchor);
    // An absent or unknown string gives no case at all, so it ends up the same as "auto": the
    // field stays unset. "top" sets it.
    if (anchor && *anchor != CalloutTailAnchor::automatic)
        f.tailAnchor = anchor;
    return CalloutLayer::make(std::move(f), base.toBase());
}

} // namespace vesk
