#pragma once

#include "video/AnnotationRegion.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

class VideoEditorVM;

// The highlight colour editor's rules: sixteen swatches (four depths of four hues), the
// depth buttons, the custom tile shown when no swatch matches, and the writes. The target
// is one highlight annotation (written through AnnotationEdits, with the autosave) or,
// without one, the highlighter tool's colour (written directly: the tool style is neither
// saved nor undone).
class HighlightColorEditing {
public:
    static constexpr std::array<double, 4> kDepthLevels{0.30, 0.42, 0.58, 0.74};
    static constexpr double kDefaultAlpha = 0.42;
    static constexpr CodableColor kDefaultColor{1.0, 0.86, 0.2, 0.42};
    static constexpr double kColorTolerance = 0.04;
    static constexpr double kAlphaTolerance = 0.03;

    // The four hues, opaque: the highlighter's yellow, then the dark appearance's green,
    // cyan and pink.
    static const std::array<CodableColor, 4>& baseColors();
    // Depth by depth, the four hues at that depth's alpha.
    static const std::array<CodableColor, 16>& swatchColors();

    // `captured`: the highlight annotation as its editor was built, or none for the tool.
    HighlightColorEditing(VideoEditorVM& vm, std::optional<AnnotationRegion> captured);

    bool editsTool() const { return !m_captured; }
    // The alpha stored now: the annotation's current one (its copy's once it has gone; the
    // default depth where its list holds no fourth component), or the tool's.
    double targetAlpha() const;
    // The colour shown: the annotation's as stored, the tool's clamped into 0…1.
    CodableColor currentColor() const;
    // The target's alpha clamped into 0…1.
    double currentAlpha() const;

    // Red, green and blue within 0.04 each, alpha within 0.03.
    static bool matches(const CodableColor& a, const CodableColor& b);
    bool isSwatchSelected(std::size_t index) const;
    bool showsCustomTile() const;
    bool isDepthSelected(std::size_t index) const;

    // Stores [r, g, b, alpha] of `color`: its own alpha when `useColorAlpha`, else
    // `alpha`, clamped. False when the annotation has gone (nothing written).
    bool apply(const CodableColor& color, double alpha, bool useColorAlpha);
    // All four components of the swatch.
    bool applySwatch(std::size_t index);
    // The current hue at the level: only the depth changes.
    bool applyDepth(std::size_t index);
    // A colour from the picker keeps the current depth.
    bool pick(const CodableColor& picked);
    bool reset();

    // "#FFDB33 42%"; the custom tile's help starts with "DIY ".
    static QString swatchHelpText(const CodableColor& color, bool custom);
    // "30%", "42%", "58%", "74%".
    static QString depthHelpText(std::size_t index);

private:
    VideoEditorVM& m_vm;
    std::optional<AnnotationRegion> m_captured;
};

} // namespace vesk
