/*
 * Applies two scale factors to an image size and converts them to and from JSON; their range is
 * checked when a size is computed, not when they are read.
 */
#include "export/pixels/ImageOutputScale.h"

#include "foundation/InputLimits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vesk {

nlohmann::json ImageOutputScale::toJson() const { return nlohmann::json{{"x", x}, {"y", y}}; }

// A 3 x 1000 image at factors 0.1 and 0.5 gives 0.3, rounded to 0 and raised to 1, by 500.
std::optional<QSize> ImageOutputScale::outputPixelSize(double width, double height) const {
    const bool finite = std::isfinite(width) && std::isfinite(height) && std::isfinite(x) && std::isfinite(y);
    if (!finite || !(x > 0) || !(y > 0) || !(width >= 1) || !(height >= 1))
        return std::nullopt;
    // std::round rounds halves away from zero.
    return checkedPixelSize(std::max(1.0, std::round(width * x)), std::max(1.0, std::round(height * y)));
}

std::optional<ImageOutputScale> ImageOutputScale::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    const auto x = json.find("x");
    const auto y = json.find("y");
    if (x == json.end() || y == json.end() || !x->is_number() || !y->is_number())
        return std::nullopt;
    return ImageOutputScale{x->get<double>(), y->get<double>()};
}

} // namespace vesk
