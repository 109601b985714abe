#include "editor/ToolStyleState.h"

#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// Whether a set changes nothing. Exact, unlike QPointF's fuzzy comparison, so that no
// real change of a stroke in progress is swallowed; a not-a-number value always counts
// as a change.
template <typename T>
bool sameValue(const T& a, const T& b) {
    return a == b;
}

bool sameValue(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](QPointF p, QPointF q) { return p.x() == q.x() && p.y() == q.y(); });
}

// Clamps with a not-a-number value landing on the lower end.
double atLeastAtMost(double value, double low, double high) {
    if (!(value >= low))
        return low;
    return std::min(value, high);
}

} // namespace

ToolStyleState::ToolStyleState(QObject* parent) : QObject(parent) {}

ToolStyleState::~ToolStyleState() = default;

#define VESK_TOOL_STYLE_SETTER(Type, name, Name, init) \
    void ToolStyleState::set##Name(const Type& value) { \
        if (sameValue(m_##name, value)) \
            return; \
        m_##name = value; \
        emit name##Changed(m_##name); \
    }
VESK_TOOL_STYLE_PROPERTIES(VESK_TOOL_STYLE_SETTER)
#undef VESK_TOOL_STYLE_SETTER

void ToolStyleState::applyCanvasSizedDefaults(QSizeF canvasSize) {
    // std::round rounds halves away from zero; the products are taken in this order so
    // that values falling on a half (900 × 0.025 = 22.5) round as intended.
    const double m = std::min(canvasSize.width(), canvasSize.height());
    setFontSize(atLeastAtMost(2 * std::round(m * 0.02), 18, 120));
    const double diameter = 2 * std::round(m * 0.025);
    setStepRadius(diameter >= 20 ? std::min(diameter, 80.0) / 2 : 10);
    setStampSize(atLeastAtMost(2 * std::round(m * 0.035), 20, 120));
    setMagnifyLensSize(atLeastAtMost(10 * std::round((m * 0.16) / 10), 60, 320));
}

void ToolStyleState::adoptCutOutStyle(const CutOutLayer& layer) {
    const auto& f = layer.fields();
    setCutOutOrientation(f.orientation);
    setCutOutEdgeStyle(f.edgeStyle);
    setCutOutEdgeDensity(f.density);
    setCutOutEdgeDepth(f.depth);
}

void ToolStyleState::adoptCalloutStyle(const CalloutLayer& layer) {
    // Text, tails and rotation belong to the callout itself and are not adopted.
    const auto& f = layer.fields();
    setFontSize(f.fontSize);
    setStrokeColor(f.color);
    setCalloutOutlineColor(f.outlineColor.value_or(CodableColor{1, 1, 1, 1}));
    setCalloutOutlineWidth(f.outlineWidth);
    setCalloutTextColor(f.textColor);
    setCalloutFontWeight(f.fontWeight);
    setCalloutFontFamily(f.fontFamily);
    setCalloutUnderline(f.underline);
    setCalloutStrike(f.strike);
    setCalloutItalic(f.italic);
    setCalloutTrackingPt(f.trackingPt);
    setCalloutLineHeightMultiple(f.lineHeightMultiple);
    setCalloutUnderlineStyle(f.underlineStyle);
    setCalloutStrikeStyle(f.strikeStyle);
    setCalloutAlign(f.align);
    setCalloutShape(f.shape);
    setCalloutTailStyle(f.tailStyle);
    setCalloutPadding(f.padding);
    setCalloutOutlineStyle(f.outlineStyle);
    setCalloutShadow(layer.shadow());
    setCalloutOpacity(layer.opacity());
    setCalloutGradient(f.gradient);
    setCalloutCornerRadius(f.cornerRadius);
    setCalloutTailColor(f.tailColor);
    setCalloutTailSize(f.tailSize);
    setCalloutTailLineStyle(f.tailLineStyle);
    setCalloutTailLineCap(f.tailLineCap);
    setCalloutTailAnchor(f.tailAnchor.value_or(CalloutTailAnchor::automatic));
}

void ToolStyleState::adoptMosaicStyle(const MosaicLayer& layer) {
    const auto& f = layer.fields();
    setMosaicStyle(f.style);
    setMosaicShape(f.shape);
    setMosaicSolidColor(f.solidColor);
    setMosaicCornerRadius(f.cornerRadius);
    // The intensity is a block size or a blur radius; a solid fill has neither.
    switch (f.style) {
    case MosaicStyle::pixelate:
        setMosaicBlockSize(f.intensity);
        break;
    case MosaicStyle::gaussian:
        setBlurRadius(f.intensity);
        break;
    case MosaicStyle::solid:
        break;
    }
}

void ToolStyleState::adoptHighlighterStyle(const HighlighterLayer& layer) {
    const auto& f = layer.fields();
    setStrokeColor(f.color);
    // A highlighter layer has no width of its own; the tool returns to its presets' width.
    setStrokeWidth(8);
    setHighlighterShape(f.shape);
    setHighlighterShadow(layer.shadow());
    setHighlighterOpacity(layer.opacity());
    setHighlighterCornerRadius(f.cornerRadius);
    setHighlighterUnderlineThickness(f.underlineThickness);
}

} // namespace vesk

#include "moc_ToolStyleState.cpp"
