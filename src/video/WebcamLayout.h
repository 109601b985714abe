#pragma once

#include "foundation/Error.h"
#include "video/VideoVocabularies.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vesk {

// Where and how the webcam overlay sits on the output frame.
struct WebcamLayout {
    bool visible = true;
    WebcamAnchor anchor = WebcamAnchor::bottomRight;
    double scale = 0.2; // overlay width as a fraction of the frame's width
    WebcamMaskShape maskShape = WebcamMaskShape::rounded;
    std::optional<WebcamLayoutPreset> layoutPreset; // the preset last chosen, if any
    std::optional<WebcamSizePreset> sizePreset;
    // Centre of the overlay as fractions of the frame, from its left and bottom edges;
    // used with the custom anchor.
    std::optional<double> x;
    std::optional<double> y;

    bool operator==(const WebcamLayout&) const = default;

    // The layout of a webcam that has none yet: visible in the bottom-right corner at a
    // fifth of the width, rounded, no presets, no position.
    static WebcamLayout defaultLayout() { return {}; }

    nlohmann::json toJson() const;
    // An anchor, mask shape or preset outside its vocabulary makes the layout unreadable.
    static Result<WebcamLayout> fromJson(const nlohmann::json& json, const QString& path = {});
};

} // namespace vesk
