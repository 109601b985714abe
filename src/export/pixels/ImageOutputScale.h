#pragma once

#include <QSize>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vesk {

// The output scale of an image project: horizontal and vertical factors applied to the
// image size on export; 1 and 1 keep the size.
struct ImageOutputScale {
    double x = 1;
    double y = 1;

    bool operator==(const ImageOutputScale&) const = default;

    // The pixel size an image of `width` x `height` pixels is output at: each side times
    // its factor, rounded half away from zero, at least 1, and within the pixel-size
    // guard. Absent when a side or a factor is not finite, a factor is not positive, a
    // side is below 1, or the result is too large to make.
    std::optional<QSize> outputPixelSize(double width, double height) const;

    // {"x": …, "y": …}
    nlohmann::json toJson() const;
    // Both keys are required and must be numbers; anything else fails the read. Other
    // keys are ignored.
    static std::optional<ImageOutputScale> fromJson(const nlohmann::json& json);
};

} // namespace vesk
