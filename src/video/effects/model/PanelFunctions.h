#pragma once

#include "layers/CodableColor.h"
#include "video/AnnotationRegion.h"

#include <QString>

#include <optional>

namespace vesk {

// The formatting and colour rules every section of the video effects panel shares. The
// model keeps its colours as four doubles of sRGB; these work on that form, so that a
// colour reaches its text or its comparison without a detour through 16-bit steps.

// "m:ss" of the whole seconds (truncated toward zero); minutes are not wrapped into
// hours. A value that is not finite or does not fit 64 bits gives "0:00".
QString formatMinutesSeconds(double seconds);

// The colour clamped into 0…1 in every component (a not-a-number component reads 0).
CodableColor colorFromRGBA(const CodableColor& rgba);
// The colour's red, green and blue as they are, with `alpha` clamped into 0…1.
CodableColor rgbaComponents(const CodableColor& color, double alpha);
inline CodableColor opaqueRGBAComponents(const CodableColor& color) { return rgbaComponents(color, 1); }
// The colour an annotation shows in the panel: its stored colour, unclamped, or opaque
// white when the stored list does not hold exactly four components.
inline CodableColor annotationColor(const AnnotationRegion& region) {
    return region.colorRGBA.value_or(CodableColor{1, 1, 1, 1});
}
// The annotation's own alpha: the fourth stored component when the list has at least
// four, else `withoutOne`.
inline double annotationAlpha(const AnnotationRegion& region, double withoutOne) {
    if (region.colorRGBA)
        return region.colorRGBA->a;
    return region.unreadableColorRGBA.size() >= 4 ? region.unreadableColorRGBA[3] : withoutOne;
}

// "#RRGGBB": each of red, green and blue times 255, rounded half away from zero and
// clamped to 0…255 (a not-a-number component reads 0). Alpha is not written.
QString hexString(const CodableColor& color);
// The opaque colour of a typed code: blanks and line breaks around it are dropped, one
// leading "#" is dropped, three digits are widened (abc → AABBCC); then exactly six ASCII
// hexadecimal digits must remain. Anything else (signs, "0x", other scripts' digits,
// inner blanks, more lines) gives none.
std::optional<CodableColor> colorFromHex(const QString& text);
// True when red, green and blue each differ by less than 0.04; alpha is ignored.
bool colorsMatchInSRGB(const CodableColor& a, const CodableColor& b);

} // namespace vesk
