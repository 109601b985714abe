/*
 * Holds the inspector's fixed colour tables, built once on first use and handed out by reference,
 * and two stateless calculations: the label colour for a background and the scaling of an image
 * rectangle into a preview.
 */
#include "inspector/tiles/TilePalette.h"

#include "editor/ToolStylePresets.h"

#include <cmath>

namespace vesk {

const CodableColor& inspectorTileBackground() {
    static const CodableColor color{0.3, 0.23, 0.15, 1};
    return color;
}

const std::array<CodableColor, 4>& quickColorPalette() { return ToolStylePresets::accentColors(); }

const std::array<CodableColor, 8>& fillPalette() {
    static const std::array<CodableColor, 8> colors{{
        {1, 0.29, 0.26, 1},
        {0.43, 0.21, 0.68, 1},
        {0, 0.74, 0.64, 1},
        {1, 0.75, 0.03, 1},
        {0.94, 0.94, 0.94, 1},
        {1, 1, 1, 1},
        {0.26, 0.26, 0.26, 1},
        {0, 0, 0, 1},
    }};
    return colors;
}

CodableColor contrastingLabelColor(const CodableColor& color) {
    // Amber (1, 0.75, 0.03) comes to about 0.75 and takes black; the green (0, 0.74, 0.64) comes
    // to about 0.58 and takes white.
    const double luminance = 0.2126 * color.r + 0.7152 * color.g + 0.0722 * color.b;
    // A damaged colour gives no luminance; white is the label of the dark tiles it sits on.
    return luminance > 0.6 ? CodableColor{0, 0, 0, 1} : CodableColor{1, 1, 1, 1};
}

QRectF mapImageRectToPreview(const QRectF& rect, const QRectF& preview, QSizeF imageSize) {
    // Negated comparisons turn a NaN side away too, before it reaches the divisions.
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return {};
    const double sx = preview.width() / imageSize.width();
    const double sy = preview.height() / imageSize.height();
    return {preview.x() + rect.x() * sx, preview.y() + rect.y() * sy, rect.width() * sx, rect.height() * sy};
}

} // namespace vesk
