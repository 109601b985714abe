#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vesk {

// The output scale of an image project: horizontal and vertical factors applied to the
// image size on export; 1 and 1 keep the size.
struct ImageOutputScale {
    double x = 1;
    double y = 1;

    bool operator==(const ImageOutputScale&) const = default;

    // {"x": …, "y": …}
    nlohmann::json toJson() const;
    // Both keys are required and must be numbers; anything else fails the read. Other
    // keys are ignored.
    static std::optional<ImageOutputScale> fromJson(const nlohmann::json& json);
};

} // namespace vesk
