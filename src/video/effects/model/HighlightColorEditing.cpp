/*
 * Reads, compares and writes the colour of one target, fixed at construction: a captured
 * annotation or the highlighter tool. Reads look the annotation up afresh through AnnotationEdits,
 * so the selected swatch and depth follow edits made elsewhere. Swatches, depth buttons, picks and
 * the reset all end in apply, which alone decides where the value is written.
 */
#include "video/effects/model/HighlightColorEditing.h"

#include "foundation/Localization.h"
#include "foundation/SystemColors.h"
#include "video/effects/model/AnnotationEdits.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/model/VideoEditorVM.h"

#include <cmath>

namespace vesk {
namespace {

double clamp01(double value) { return value > 0 ? (value < 1 ? value : 1.0) : 0.0; } // NaN reads 0

long percent(double alpha) { return std::lround(clamp01(alpha) * 100); }

} // namespace

const std::array<CodableColor, 4>& HighlightColorEditing::baseColors() {
    static const std::array<CodableColor, 4> colors{
        CodableColor{1.0, 0.86, 0.2, 1},
        CodableColor::fromQColor(SystemColors::dark(SystemColor::green)),
        CodableColor::fromQColor(SystemColors::dark(SystemColor::cyan)),
        CodableColor::fromQColor(SystemColors::dark(SystemColor::pink)),
    };
    return colors;
}

const std::array<CodableColor, 16>& HighlightColorEditing::swatchColors() {
    static const std::array<CodableColor, 16> swatches = [] {
        std::array<CodableColor, 16> list{};
        for (std::size_t depth = 0; depth < kDepthLevels.size(); ++depth)
            for (std::size_t hue = 0; hue < 4; ++hue)
                list[depth * 4 + hue] = baseColors()[hue].withAlpha(kDepthLevels[depth]);
        return list;
    }();
    return swatches;
}

HighlightColorEditing::HighlightColorEditing(VideoEditorVM& vm, std::optional<AnnotationRegion> captured)
    : m_vm(vm), m_captured(std::move(captured)) {}

double HighlightColorEditing::targetAlpha() const {
    // Not clamped here: currentAlpha does that for both kinds of target.
    return m_captured ? annotationAlpha(AnnotationEdits::current(m_vm, *m_captured), kDefaultAlpha)
                      : m_vm.annotationHighlightColorRGBA().a;
}

CodableColor HighlightColorEditing::currentColor() const {
    return m_captured ? annotationColor(AnnotationEdits::current(m_vm, *m_captured))
                      : colorFromRGBA(m_vm.annotationHighlightColorRGBA());
}

double HighlightColorEditing::currentAlpha() const { return clamp01(targetAlpha()); }

bool HighlightColorEditing::matches(const CodableColor& a, const CodableColor& b) {
    // Alphas are clamped before they are compared, so a stored 1.2 counts as 1. Alphas 0.42 and
    // 0.44 match, 0.42 and 0.46 do not.
    return colorsMatchInSRGB(a, b) && std::abs(clamp01(a.a) - clamp01(b.a)) < kAlphaTolerance;
}

bool HighlightColorEditing::isSwatchSelected(std::size_t index) const {
    // The alpha is put in separately because currentColor falls back to opaque white for a colour
    // list without exactly four components, while currentAlpha still finds a fourth component or
    // the default depth.
    return matches(swatchColors().at(index), currentColor().withAlpha(currentAlpha()));
}

bool HighlightColorEditing::showsCustomTile() const {
    for (std::size_t i = 0; i < swatchColors().size(); ++i)
        if (isSwatchSelected(i))
            return false;
    return true;
}

bool HighlightColorEditing::isDepthSelected(std::size_t index) const {
    // Neighbouring levels lie at least 0.12 apart, twice the tolerance and more, so no alpha
    // selects two depths.
    return std::abs(currentAlpha() - kDepthLevels.at(index)) < kAlphaTolerance;
}

bool HighlightColorEditing::apply(const CodableColor& color, double alpha, bool useColorAlpha) {
    // Only the alpha is clamped; red, green and blue are stored as given.
    const CodableColor value = rgbaComponents(color, useColorAlpha ? color.a : alpha);
    if (!m_captured) {
        m_vm.setAnnotationHighlightColorRGBA(value);
        return true;
    }
    return AnnotationEdits::write(m_vm, m_captured->id, [&](AnnotationRegion& r) { r.colorRGBA = value; });
}

// The 0 is ignored, since the swatch's own alpha is used.
bool HighlightColorEditing::applySwatch(std::size_t index) { return apply(swatchColors().at(index), 0, true); }

bool HighlightColorEditing::applyDepth(std::size_t index) {
    // An annotation whose colour list is unreadable shows white, so choosing a depth stores white
    // at that level.
    return apply(currentColor(), kDepthLevels.at(index), false);
}

bool HighlightColorEditing::pick(const CodableColor& picked) { return apply(picked, currentAlpha(), false); }

// The default is the yellow at 0.42, which is swatch 4, so that swatch reads as selected after a
// reset.
bool HighlightColorEditing::reset() { return apply(kDefaultColor, 0, true); }

QString HighlightColorEditing::swatchHelpText(const CodableColor& color, bool custom) {
    QString text = custom ? localized("DIY") + QLatin1Char(' ') : QString();
    return text + hexString(color) + QLatin1Char(' ') + QString::number(percent(color.a)) + QLatin1Char('%');
}

QString HighlightColorEditing::depthHelpText(std::size_t index) {
    return QString::number(percent(kDepthLevels.at(index))) + QLatin1Char('%');
}

} // namespace vesk
