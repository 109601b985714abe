#include "export/pixels/ImageOutputScale.h"

#include <nlohmann/json.hpp>

namespace vesk {

nlohmann::json ImageOutputScale::toJson() const { return nlohmann::json{{"x", x}, {"y", y}}; }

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
