/*
 * Carries single edits from the callout's option rows into the tool style, and reads a few of them
 * back. Gradient edits share one helper that changes a copy and stores it whole; each override
 * switch stores a starting value when turned on and clears the optional when turned off.
 */
#include "inspector/CalloutStyleWrites.h"

#include "editor/ToolStyleState.h"
#include "inspector/ColorMatching.h"

#include <cmath>
#include <numbers>

namespace vesk {

namespace {

// With no gradient set the edit is never called, so changing a colour or angle cannot bring a
// gradient into being.
template <typename Edit> void editCalloutGradient(ToolStyleState& styles, Edit edit) {
    std::optional<GradientFill> gradient = styles.calloutGradient();
    if (!gradient)
        return;
    edit(*gradient);
    styles.setCalloutGradient(gradient);
}

} // namespace

void pickCalloutFillColor(ToolStyleState& styles, const CodableColor& color) {
    styles.setStrokeColor(color.withAlpha(1));
    styles.setCalloutGradient(std::nullopt);
}

bool isCalloutFillSwatchSelected(const ToolStyleState& styles, const CodableColor& swatch) {
    return !styles.calloutGradient() && isNearlyEqual(swatch, styles.strokeColor().withAlpha(1));
}

void setCalloutGradientStartColor(ToolStyleState& styles, const CodableColor& color) {
    editCalloutGradient(styles, [&](GradientFill& g) { g.startColor = color.withAlpha(1); });
}

void setCalloutGradientEndColor(ToolStyleState& styles, const CodableColor& color) {
    editCalloutGradient(styles, [&](GradientFill& g) { g.endColor = color.withAlpha(1); });
}

void setCalloutGradientAngleDegrees(ToolStyleState& styles, double degrees) {
    // Keeps NaN and infinity out of the stored angle. A valid 90 is stored as pi / 2 and read back
    // by calloutGradientAngleDegrees, which gives 0 without a gradient.
    if (!std::isfinite(degrees))
        return;
    editCalloutGradient(styles, [&](GradientFill& g) { g.angle = degrees * std::numbers::pi / 180; });
}

double calloutGradientAngleDegrees(const ToolStyleState& styles) {
    const auto& g = styles.calloutGradient();
    return g ? g->angle * 180 / std::numbers::pi : 0;
}

double calloutDefaultCornerRadius(CalloutShape shape) {
    switch (shape) {
    case CalloutShape::speechBubble: return 48;
    case CalloutShape::rectangle: return 0;
    case CalloutShape::arrowRight: return 0;
    case CalloutShape::roundedRect: return 24;
    case CalloutShape::cloud: return 18;
    }
    return 0;
}

double calloutFirstTailSize(CalloutTailStyle style) { return style == CalloutTailStyle::arrow ? 14 : 32; }

// Passing true while the override is already on stores the shape's default again and loses a
// radius set since, so call it only when the switch changes.
void setCalloutCornerOverride(ToolStyleState& styles, bool on) {
    styles.setCalloutCornerRadius(on ? std::optional(calloutDefaultCornerRadius(styles.calloutShape())) : std::nullopt);
}

// The stored colour is a copy, so a later change of the body colour does not reach the tail.
void setCalloutTailColorOverride(ToolStyleState& styles, bool on) {
    styles.setCalloutTailColor(on ? std::optional(styles.strokeColor().withAlpha(1)) : std::nullopt);
}

void setCalloutTailSizeOverride(ToolStyleState& styles, bool on) {
    styles.setCalloutTailSize(on ? std::optional(calloutFirstTailSize(styles.calloutTailStyle())) : std::nullopt);
}

// Starts from the outline's line style, so the tail's line looks the same until it is changed.
void setCalloutTailLineOverride(ToolStyleState& styles, bool on) {
    styles.setCalloutTailLineStyle(on ? std::optional(styles.calloutOutlineStyle()) : std::nullopt);
}

} // namespace vesk
