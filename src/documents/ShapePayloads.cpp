/*
 * Converts rectangles, ellipses and polygons between three forms: the layer, the flat record and
 * its JSON. Saving runs fromLayer and then toJson, loading runs fromJson and then makeLayer. The
 * record holds values as they were stored; defaults and bounds are applied only in makeLayer, so a
 * record that was just read may still hold an unknown line style or a side count out of range. The
 * three toJson share commonJson, while each fromJson names its keys itself, so a change to a
 * shared key has to be made in commonJson and in all three readers.
 */
#include "documents/ShapePayloads.h"

#include "documents/PayloadFields.h"

#include <algorithm>

namespace vesk {

using json = nlohmann::json;
using PayloadForms::putOptional;

namespace {

// The keys the three shapes share, in their order.
json commonJson(const QRectF& rect, const CodableColor& color, double strokeWidth, const QString& lineStyle,
                const std::optional<CodableColor>& fillColor, const LayerBaseAttrs& base,
                const std::optional<double>& rotation, const std::optional<GradientFillPayload>& gradient) {
    // Each element is a pair that begins with a string, which is what makes nlohmann build an
    // object from the list instead of an array. These five are the keys that fromJson reads as
    // required.
    json out{
        {"rect", JsonForms::fromRect(rect)},
        {"color", PayloadForms::fromColor(color)},
        {"strokeWidth", strokeWidth},
        {"lineStyle", JsonForms::fromString(lineStyle)},
        {"base", base.toJson()},
    };
    putOptional(out, "fillColor", fillColor);
    putOptional(out, "rotation", rotation);
    putOptional(out, "gradient", gradient);
    return out;
}

// Text that fromRaw does not know becomes solid instead of failing the load. The fallback reaches
// the layer only, so a record made from that layer later holds the raw form of solid and no longer
// the text that was read.
ArrowLineStyle lineStyleOf(const QString& raw) { return ArrowLineStyles::fromRaw(raw).value_or(ArrowLineStyle::solid); }

} // namespace

// The radius is added after the shared keys, but nlohmann::json keeps an object's keys sorted, so
// the order of insertion does not show: "cornerRadius" comes between "color" and "fillColor".
json RectPayload::toJson() const {
    json out = commonJson(rect, color, strokeWidth, lineStyle, fillColor, base, rotation, gradient);
    putOptional(out, "cornerRadius", cornerRadius);
    return out;
}

// The reads run to the end without a test in between; finish turns the state of the reader and the
// filled record into the one result.
Result<RectPayload> RectPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    RectPayload p;
    p.rect = in.rect("rect");
    p.color = PayloadFields::color(in, "color");
    p.strokeWidth = in.number("strokeWidth");
    p.lineStyle = in.string("lineStyle");
    p.fillColor = PayloadFields::optionalColor(in, "fillColor");
    p.base = PayloadFields::base(in);
    p.rotation = in.optionalNumber("rotation");
    p.gradient = PayloadFields::optionalGradient(in);
    p.cornerRadius = in.optionalNumber("cornerRadius");
    return in.finish(std::move(p));
}

// Filled by position, so the values must follow the order in which the header declares the
// members. Rotation and corner radius have the same type there, and the compiler would not notice
// if they changed places.
RectPayload RectPayload::fromLayer(const RectLayer& layer) {
    const RectLayer::Fields& f = layer.fields();
    return {f.rect, f.color, f.strokeWidth, ArrowLineStyles::toRaw(f.lineStyle), f.fillColor,
            LayerBaseAttrs::of(layer), f.rotation, GradientFillPayload::ofOptional(f.gradient), f.cornerRadius};
}

LayerPtr RectPayload::makeLayer() const {
    RectLayer::Fields f;
    f.rect = rect;
    f.color = color;
    f.strokeWidth = strokeWidth;
    f.lineStyle = lineStyleOf(lineStyle);
    f.fillColor = fillColor;
    f.gradient = GradientFillPayload::gradientOf(gradient);
    f.rotation = rotation.value_or(0);
    // An absent radius gives 0, a stored -4 gives 0 and 6.5 stays 6.5. There is no upper bound
    // here, not even one taken from the size of the rectangle.
    f.cornerRadius = std::max(0.0, cornerRadius.value_or(0));
    return RectLayer::make(std::move(f), base.toBase());
}

// An ellipse has no key of its own, so the shared object is already its whole record.
json EllipsePayload::toJson() const {
    return commonJson(rect, color, strokeWidth, lineStyle, fillColor, base, rotation, gradient);
}

Result<EllipsePayload> EllipsePayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    EllipsePayload p;
    p.rect = in.rect("rect");
    p.color = PayloadFields::color(in, "color");
    p.strokeWidth = in.number("strokeWidth");
    p.lineStyle = in.string("lineStyle");
    p.fillColor = PayloadFields::optionalColor(in, "fillColor");
    p.base = PayloadFields::base(in);
    p.rotation = in.optionalNumber("rotation");
    p.gradient = PayloadFields::optionalGradient(in);
    return in.finish(std::move(p));
}

EllipsePayload EllipsePayload::fromLayer(const EllipseLayer& layer) {
    const EllipseLayer::Fields& f = layer.fields();
    return {f.rect, f.color, f.strokeWidth, ArrowLineStyles::toRaw(f.lineStyle), f.fillColor,
            LayerBaseAttrs::of(layer), f.rotation, GradientFillPayload::ofOptional(f.gradient)};
}

// The line style and the rotation are the only fields with a fallback; an absent fill colour stays
// absent in the layer.
LayerPtr EllipsePayload::makeLayer() const {
    EllipseLayer::Fields f;
    f.rect = rect;
    f.color = color;
    f.strokeWidth = strokeWidth;
    f.lineStyle = lineStyleOf(lineStyle);
    f.fillColor = fillColor;
    f.gradient = GradientFillPayload::gradientOf(gradient);
    f.rotation = rotation.value_or(0);
    return EllipseLayer::make(std::move(f), base.toBase());
}

json PolygonPayload::toJson() const {
    json out = commonJson(rect, color, strokeWidth, lineStyle, fillColor, base, rotation, gradient);
    // Written without putOptional because fromJson requires it: a polygon without "sides" does not
    // load, while one without "innerRatio" does.
    out["sides"] = sides;
    putOptional(out, "innerRatio", innerRatio);
    return out;
}

// The count is taken as a 64-bit number with no range test, so 0 or 40 sides pass here and are
// bounded in makeLayer.
Result<PolygonPayload> PolygonPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    PolygonPayload p;
    p.rect = in.rect("rect");
    p.sides = in.integer("sides");
    p.color = PayloadFields::color(in, "color");
    p.strokeWidth = in.number("strokeWidth");
    p.lineStyle = in.string("lineStyle");
    p.fillColor = PayloadFields::optionalColor(in, "fillColor");
    p.base = PayloadFields::base(in);
    p.rotation = in.optionalNumber("rotation");
    p.gradient = PayloadFields::optionalGradient(in);
    p.innerRatio = in.optionalNumber("innerRatio");
    return in.finish(std::move(p));
}

PolygonPayload PolygonPayload::fromLayer(const PolygonLayer& layer) {
    const PolygonLayer::Fields& f = layer.fields();
    return {f.rect, f.sides, f.color, f.strokeWidth, ArrowLineStyles::toRaw(f.lineStyle), f.fillColor,
            LayerBaseAttrs::of(layer), f.rotation, GradientFillPayload::ofOptional(f.gradient), f.innerRatio};
}

// With bounds of 3 and 12, a stored 2 becomes 3 and a stored 40 becomes 12. The order of clamp and
// cast matters for large counts: 4294967301 is bounded to 12, whereas cast to a 32-bit int first
// it would typically turn into 5 and pass as a pentagon.
LayerPtr PolygonPayload::makeLayer() const {
    PolygonLayer::Fields f;
    f.rect = rect;
    // Bounded before narrowing, so that a stored count beyond int cannot wrap.
    f.sides = int(std::clamp<qint64>(sides, PolygonLayer::kMinSides, PolygonLayer::kMaxSides));
    f.color = color;
    f.strokeWidth = strokeWidth;
    f.lineStyle = lineStyleOf(lineStyle);
    f.fillColor = fillColor;
    f.gradient = GradientFillPayload::gradientOf(gradient);
    f.rotation = rotation.value_or(0);
    // An absent ratio counts as 1, the upper end of its range, before it is bounded like a stored
    // one.
    f.innerRatio = PolygonLayer::clampedInnerRatio(innerRatio.value_or(1));
    return PolygonLayer::make(std::move(f), base.toBase());
}

} // namespace vesk
