#pragma once

#include <QColor>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>

namespace vesk {

// The colour of the layer model: sRGB components and alpha as four doubles, nominally 0
// to 1 but neither clamped nor checked, so a stored colour comes back exactly as it was
// written. It turns into a QColor only for painting.
struct CodableColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // Numeric equality of all four components: a not-a-number component never compares
    // equal, not even to itself.
    bool operator==(const CodableColor& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }

    // The sRGB components of `color` (a colour given in another model, such as HSV or
    // CMYK, is converted first; extended components outside 0…1 are kept).
    static CodableColor fromQColor(const QColor& color);

    // The colour for painting: components clamped to 0…1, a not-a-number component read
    // as 0, so that an out-of-range stored value paints as the nearest colour.
    QColor toQColor() const;

    // The same colour with alpha replaced.
    CodableColor withAlpha(double alpha) const { return {r, g, b, alpha}; }

    // True when any component differs from `other` by more than `tolerance`.
    bool differsFrom(const CodableColor& other, double tolerance) const;

    static CodableColor black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static CodableColor clear() { return {0, 0, 0, 0}; }
};

// Hash of r, g, b and a in that order, negative zero hashed as zero.
std::size_t hashValue(const CodableColor& color);

struct CodableColorHash {
    std::size_t operator()(const CodableColor& color) const { return hashValue(color); }
};

// The JSON form: one object with the number keys "r", "g", "b" and "a". Reading needs
// all four as numbers and ignores any other key; values are not clamped.
nlohmann::json toJson(const CodableColor& color);
std::optional<CodableColor> codableColorFromJson(const nlohmann::json& json);

} // namespace vesk
