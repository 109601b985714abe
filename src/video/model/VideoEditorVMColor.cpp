/*
 * Turns stored RGBA components into a QColor, returning the caller's fallback when there is no
 * colour or not exactly four components. The optional and struct overloads both end in the span
 * one, so range handling sits in one place.
 */
#include "video/model/VideoEditorVM.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

namespace {

// NaN is caught first because std::clamp would pass it through, while 1.7 becomes 1.0.
double unitComponent(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

} // namespace

QColor VideoEditorVM::color(std::span<const double> rgba, const QColor& fallback) {
    if (rgba.size() != 4)
        return fallback;
    return QColor::fromRgbF(static_cast<float>(unitComponent(rgba[0])), static_cast<float>(unitComponent(rgba[1])),
                            static_cast<float>(unitComponent(rgba[2])), static_cast<float>(unitComponent(rgba[3])));
}

QColor VideoEditorVM::color(const CodableColor& rgba, const QColor& fallback) {
    const std::array<double, 4> components{rgba.r, rgba.g, rgba.b, rgba.a};
    return color(std::span<const double>(components), fallback);
}

QColor VideoEditorVM::color(const std::optional<CodableColor>& rgba, const QColor& fallback) {
    return rgba ? color(*rgba, fallback) : fallback;
}

} // namespace vesk
