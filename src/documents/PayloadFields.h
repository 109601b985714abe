/*
 * Joins the fromJson functions of the nested payload types, and the colour form, to a
 * JsonObjectReader, so that a record reads such a field in one call. The required readers return a
 * plain value and the optional ones a std::optional. None of them reports a failure itself: the
 * caller learns of it from the reader, as the records do by returning through finish.
 */
#pragma once

#include "documents/PayloadBase.h"
#include "foundation/coding/JsonObjectReader.h"

#include <optional>

namespace vesk {

// Readers of the nested payload fields, for the records' fromJson.
namespace PayloadFields {

inline LayerBaseAttrs base(JsonObjectReader& in) {
    return in.requiredValue<LayerBaseAttrs>(
        "base", [](const nlohmann::json& v, const QString& p) { return LayerBaseAttrs::fromJson(v, p); });
}

inline std::optional<LayerBaseAttrs> optionalBase(JsonObjectReader& in) {
    return in.optionalValue<LayerBaseAttrs>(
        "base", [](const nlohmann::json& v, const QString& p) { return LayerBaseAttrs::fromJson(v, p); });
}

inline CodableColor color(JsonObjectReader& in, const char* key) {
    return in.requiredValue<CodableColor>(key, PayloadForms::color);
}

inline std::optional<CodableColor> optionalColor(JsonObjectReader& in, const char* key) {
    return in.optionalValue<CodableColor>(key, PayloadForms::color);
}

// The default key is the one under which the shapes store their gradient.
inline std::optional<GradientFillPayload> optionalGradient(JsonObjectReader& in, const char* key = "gradient") {
    return in.optionalValue<GradientFillPayload>(
        key, [](const nlohmann::json& v, const QString& p) { return GradientFillPayload::fromJson(v, p); });
}

} // namespace PayloadFields

} // namespace vesk
