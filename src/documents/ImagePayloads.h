#pragma once

#include "documents/PayloadBase.h"
#include "layers/PasteImageLayer.h"
#include "layers/RegionFillLayer.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace vesk {

// The stored records of the two layers that carry a bitmap, kept as PNG bytes (base64 in
// the JSON text). Building a record fails when the bitmap cannot be encoded, and building
// a layer fails when the bytes give no image.

struct PastePayload {
    static constexpr const char* kKindTag = "paste";

    QByteArray imagePNG;
    QRectF rect;

    static Result<PastePayload> fromLayer(const PasteImageLayer& layer);
    // decodeFailed "invalid pasted image" when the bytes give no image.
    Result<LayerPtr> makeLayer() const;
    nlohmann::json toJson() const;
    static Result<PastePayload> fromJson(const nlohmann::json& json);
};

struct RegionFillPayload {
    static constexpr const char* kKindTag = "regionFill";

    QByteArray maskPNG;
    QRectF maskRect;
    CodableColor color;
    double alpha = 0;
    QPointF seedPoint;
    double tolerance = 0;
    std::optional<bool> transparent; // always written; absent: false
    std::optional<bool> globalMode;  // always written; absent: false
    LayerBaseAttrs base;

    static Result<RegionFillPayload> fromLayer(const RegionFillLayer& layer);
    // decodeFailed "invalid mask image" when the bytes give no image.
    Result<LayerPtr> makeLayer() const;
    nlohmann::json toJson() const;
    static Result<RegionFillPayload> fromJson(const nlohmann::json& json);
};

} // namespace vesk
