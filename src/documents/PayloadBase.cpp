/*
 * Supplies what the payload records share: the shadow and opacity pair, the two-colour gradient,
 * colour parsing and the writers of optional fields. Layer values enter a record through of and
 * leave through toBase or toGradient. An unknown shadow name survives in the record and is settled
 * only in toBase, through storedShadow.
 */
#include "documents/PayloadBase.h"

#include "foundation/coding/DecodingError.h"
#include "foundation/coding/JsonObjectReader.h"

namespace vesk {

using json = nlohmann::json;

// Matching is exact, so "None" with a capital gives soft. This fallback differs from the "none"
// that a fresh LayerBaseAttrs starts with.
ShadowStyle storedShadow(const QString& raw) {
    if (raw == QLatin1StringView("none"))
        return ShadowStyle::none;
    if (raw == QLatin1StringView("hard"))
        return ShadowStyle::hard;
    return ShadowStyle::soft;
}

// The defaults apply only when the whole base is absent; one that is present was read with both
// fields required.
DrawingLayer::Base baseOrSoft(const std::optional<LayerBaseAttrs>& base) {
    return base ? base->toBase() : DrawingLayer::Base{ShadowStyle::soft, 1.0};
}

LayerBaseAttrs LayerBaseAttrs::of(const DrawingLayer& layer) {
    return {ShadowStyles::toRaw(layer.shadow()), layer.opacity()};
}

DrawingLayer::Base LayerBaseAttrs::toBase() const { return {storedShadow(shadow), opacity}; }

json LayerBaseAttrs::toJson() const { return json{{"shadow", JsonForms::fromString(shadow)}, {"opacity", opacity}}; }

Result<LayerBaseAttrs> LayerBaseAttrs::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    LayerBaseAttrs a;
    a.shadow = in.string("shadow");
    a.opacity = in.number("opacity");
    return in.finish(a);
}

GradientFillPayload GradientFillPayload::of(const GradientFill& g) { return {g.startColor, g.endColor, g.angle}; }

GradientFill GradientFillPayload::toGradient() const { return GradientFill{startColor, endColor, angle}; }

std::optional<GradientFillPayload> GradientFillPayload::ofOptional(const std::optional<GradientFill>& gradient) {
    if (!gradient)
        return std::nullopt;
    return of(*gradient);
}

std::optional<GradientFill> GradientFillPayload::gradientOf(const std::optional<GradientFillPayload>& payload) {
    if (!payload)
        return std::nullopt;
    return payload->toGradient();
}

// The vesk:: is needed: inside this member, plain toJson would find the member function, which
// takes no argument and hides the free one.
json GradientFillPayload::toJson() const {
    return json{{"startColor", vesk::toJson(startColor)}, {"endColor", vesk::toJson(endColor)}, {"angle", angle}};
}

Result<GradientFillPayload> GradientFillPayload::fromJson(const json& value, const QString& path) {
    JsonObjectReader in(value, path);
    GradientFillPayload g;
    g.startColor = in.requiredValue<CodableColor>("startColor", PayloadForms::color);
    g.endColor = in.requiredValue<CodableColor>("endColor", PayloadForms::color);
    g.angle = in.number("angle");
    return in.finish(g);
}

namespace PayloadForms {

// A failed colour parse carries no reason of its own, so the error is built here with the path of
// the field.
Result<CodableColor> color(const json& value, const QString& path) {
    if (auto c = codableColorFromJson(value))
        return *c;
    return std::unexpected<Error>(DecodingError::corrupted(path, QStringLiteral("expected a colour {r, g, b, a}")));
}

// The test is for presence, not value, so 0 here, and false in the next overload, are still
// written. An absent value leaves the object untouched.
void putOptional(json& object, const char* key, const std::optional<double>& value) {
    if (value)
        object[key] = *value;
}
// Keeps flags as JSON booleans; through the double overload, true would be stored as 1.0.
void putOptional(json& object, const char* key, const std::optional<bool>& value) {
    if (value)
        object[key] = *value;
}
void putOptional(json& object, const char* key, const std::optional<QString>& value) {
    if (value)
        object[key] = JsonForms::fromString(*value);
}
void putOptional(json& object, const char* key, const std::optional<CodableColor>& value) {
    if (value)
        object[key] = vesk::toJson(*value);
}
void putOptional(json& object, const char* key, const std::optional<QPointF>& value) {
    if (value)
        object[key] = JsonForms::fromPoint(*value);
}
void putOptional(json& object, const char* key, const std::optional<GradientFillPayload>& value) {
    if (value)
        object[key] = value->toJson();
}
void putOptional(json& object, const char* key, const std::optional<LayerBaseAttrs>& value) {
    if (value)
        object[key] = value->toJson();
}

} // namespace PayloadForms

} // namespace vesk
