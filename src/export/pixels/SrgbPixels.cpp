/*
 * Hands back the same implicitly shared image unless it carries a valid colour space other than
 * sRGB, which costs a converted copy.
 */
#include "export/pixels/SrgbPixels.h"

#include <QColorSpace>

namespace vesk {

QImage srgbPixels(const QImage& image) {
    const QColorSpace space = image.colorSpace();
    static const QColorSpace srgb(QColorSpace::SRgb);
    if (!space.isValid() || space == srgb)
        return image;
    QImage converted = image.convertedToColorSpace(srgb);
    if (converted.isNull())
        return {};
    converted.setColorSpace(srgb);
    return converted;
}

} // namespace vesk
