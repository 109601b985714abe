/*
 * Converts a webcam layout to a JSON object and back, with enum values passing through the
 * vocabulary tables. Both directions use the same key names, so a key changed in one must change
 * in the other.
 */
#include "video/WebcamLayout.h"

#include "foundation/coding/JsonObjectReader.h"
#include "video/RecordFields.h"

namespace vesk {

using json = nlohmann::json;

json WebcamLayout::toJson() const {
    json out{
        {"visible", visible},
        {"anchor", RecordFields::fromVocabulary(kWebcamAnchors, anchor)},
        {"scale", scale},
        {"maskShape", RecordFields::fromVocabulary(kWebcamMaskShapes, maskShape)},
    };
    // Optional fields are written only when set; a default layout gives just visible, anchor,
    // scale and maskShape.
    if (layoutPreset)
        out["layoutPreset"] = RecordFields::fromVocabulary(kWebcamLayoutPresets, *layoutPreset);
    if (sizePreset)
        out["sizePreset"] = RecordFields::fromVocabulary(kWebcamSizePresets, *sizePreset);
    if (x)
        out["x"] = *x;
    if (y)
        out["y"] = *y;
    return out;
}

Result<WebcamLayout> WebcamLayout::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    WebcamLayout w;
    w.visible = in.boolean("visible");
    w.anchor = in.requiredValue<WebcamAnchor>("anchor", RecordFields::vocabulary(kWebcamAnchors));
    w.scale = in.number("scale");
    w.maskShape = in.requiredValue<WebcamMaskShape>("maskShape", RecordFields::vocabulary(kWebcamMaskShapes));
    w.layoutPreset = in.optionalValue<WebcamLayoutPreset>("layoutPreset", RecordFields::vocabulary(kWebcamLayoutPresets));
    w.sizePreset = in.optionalValue<WebcamSizePreset>("sizePreset", RecordFields::vocabulary(kWebcamSizePresets));
    // The two coordinates are read independently and not compared with the anchor: a custom anchor
    // without them, or only one of the two, is not rejected here.
    w.x = in.optionalNumber("x");
    w.y = in.optionalNumber("y");
    return in.finish(std::move(w));
}

} // namespace vesk
