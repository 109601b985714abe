#pragma once

#include "foundation/coding/JsonForms.h"
#include "foundation/Error.h"
#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/GradientFill.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vesk {

// Rules shared by every payload record: a record is a plain value; its JSON form is one
// object keyed by the field names; required fields are always written and must be present
// and non-null on read; optional fields are written only when they hold a value and read
// as absent when missing or null; unknown keys are ignored; a record itself applies no
// default, range check or clamp and keeps style strings as they were read. What an absent
// field or an unknown style becomes in a layer is decided by each record's makeLayer().

// The shadow and opacity of a layer, nested under "base" in the records that carry them.
struct LayerBaseAttrs {
    QString shadow = QStringLiteral("none"); // a ShadowStyle raw value, kept as read
    double opacity = 1;

    bool operator==(const LayerBaseAttrs&) const = default;

    static LayerBaseAttrs of(const DrawingLayer& layer);
    // "none" and "hard" give their styles; every other string, "soft" included, gives soft.
    DrawingLayer::Base toBase() const;

    nlohmann::json toJson() const;
    static Result<LayerBaseAttrs> fromJson(const nlohmann::json& json, const QString& path = {});
};

// The shadow rule of stored records ("none" and "hard" as named, anything else soft).
ShadowStyle storedShadow(const QString& raw);

// The base of a layer whose record may leave "base" out (steps, stamps, loupes): without
// it, a soft shadow at full opacity.
DrawingLayer::Base baseOrSoft(const std::optional<LayerBaseAttrs>& base);

// The stored form of a two-colour gradient; also the wallpaper gradient of a video
// project.
struct GradientFillPayload {
    CodableColor startColor;
    CodableColor endColor;
    double angle = 0;

    // All nine numbers equal as doubles: no tolerance, -0 equals 0, NaN equals nothing.
    bool operator==(const GradientFillPayload&) const = default;

    static GradientFillPayload of(const GradientFill& gradient);
    GradientFill toGradient() const;
    // The same for a layer's optional gradient, both ways; absent stays absent.
    static std::optional<GradientFillPayload> ofOptional(const std::optional<GradientFill>& gradient);
    static std::optional<GradientFill> gradientOf(const std::optional<GradientFillPayload>& payload);

    nlohmann::json toJson() const;
    static Result<GradientFillPayload> fromJson(const nlohmann::json& json, const QString& path = {});
};

// Value forms of payload fields beyond the plain ones of JsonForms.
namespace PayloadForms {
// A colour object {"r", "g", "b", "a"}, all four numbers.
Result<CodableColor> color(const nlohmann::json& value, const QString& path);
inline nlohmann::json fromColor(const CodableColor& color) { return toJson(color); }

// Writers of optional fields: the key is left out for an absent value.
void putOptional(nlohmann::json& object, const char* key, const std::optional<double>& value);
void putOptional(nlohmann::json& object, const char* key, const std::optional<bool>& value);
void putOptional(nlohmann::json& object, const char* key, const std::optional<QString>& value);
void putOptional(nlohmann::json& object, const char* key, const std::optional<CodableColor>& value);
void putOptional(nlohmann::json& object, const char* key, const std::optional<QPointF>& value);
void putOptional(nlohmann::json& object, const char* key, const std::optional<GradientFillPayload>& value);
void putOptional(nlohmann::json& object, const char* key, const std::optional<LayerBaseAttrs>& value);

// The raw value of an optional style, or absent.
template <typename Table, typename Enum>
std::optional<QString> rawOf(const Table& table, const std::optional<Enum>& value) {
    if (!value)
        return std::nullopt;
    return table.toRaw(*value);
}
// The case an optional stored string names; absent when it is absent or names none.
template <typename Table>
auto caseOf(const Table& table, const std::optional<QString>& raw) -> decltype(table.fromRaw(QStringView())) {
    if (!raw)
        return std::nullopt;
    return table.fromRaw(*raw);
}
} // namespace PayloadForms

} // namespace vesk
