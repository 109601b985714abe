/*
 * Scales the point size when the font has one, else the pixel size, rounded: 20 pixels become 17
 * at small and 15 at mini.
 */
#include "ui/ControlSize.h"

#include <algorithm>

namespace vesk {

QFont controlFont(const QFont& base, ControlSize size) {
    QFont font = base;
    const double factor = size == ControlSize::small ? 0.85 : size == ControlSize::mini ? 0.75 : 1.0;
    if (factor == 1.0)
        return font;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * factor + 0.5)));
    return font;
}

} // namespace vesk
