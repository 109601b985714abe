/*
 * Converts colours between stored doubles, QColor and JSON, and hashes them. Clamping happens only
 * on the way to a QColor; hashing and JSON use the raw components. The hash must stay in step with
 * operator==, so change them together.
 */
#include "layers/CodableColor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesk {
namespace {

float paintComponent(double value) {
    // std::clamp would hand NaN back unchanged, since its comparisons with both bounds are false.
    if (std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

void combine(std::size_t& seed, double value) {
    // operator== treats -0.0 and 0.0 as equal, and equal colours must hash alike.
    if (value == 0)
        value = 0; // negative zero hashes as zero
    seed ^= std::hash<double>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

CodableColor CodableColor::fromQColor(const QColor& color) {
    // QColor keeps its components in the sRGB space; only colours given in another
    // model need converting. ExtendedRgb keeps components outside 0…1 as they are.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    float r = 0, g = 0, b = 0, a = 0;
    rgb.getRgbF(&r, &g, &b, &a);
    return {r, g, b, a};
}

QColor CodableColor::toQColor() const {
    return QColor::fromRgbF(paintComponent(r), paintComponent(g), paintComponent(b), paintComponent(a));
}

bool CodableColor::differsFrom(const CodableColor& other, double tolerance) const {
    // The comparison is strict: 0.5 against 0.25 with tolerance 0.25 is no difference.
    return std::abs(r - other.r) > tolerance || std::abs(g - other.g) > tolerance ||
           std::abs(b - other.b) > tolerance || std::abs(a - other.a) > tolerance;
}

std::size_t hashValue(const CodableColor& color) {
    std::size_t seed = 0;
    combine(seed, color.r);
    combine(seed, color.g);
    combine(seed, color.b);
    combine(seed, color.a);
    return seed;
}

nlohmann::json toJson(const CodableColor& color) {
    return nlohmann::json{{"r", color.r}, {"g", color.g}, {"b", color.b}, {"a", color.a}};
}

std::optional<CodableColor> codableColorFromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    double values[4];
    const char* keys[] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        const auto it = json.find(keys[i]);
        // Integers pass too, so 1 reads as 1.0; one missing or non-numeric key rejects the whole
        // colour.
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        values[i] = it->get<double>();
    }
    return CodableColor{values[0], values[1], values[2], values[3]};
}

} // namespace vesk
