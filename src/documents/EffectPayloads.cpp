/*
 * Converts highlighters, mosaics, blurs and magnifiers to and from their JSON records. Each record
 * is read into a payload struct first, and makeLayer() then fills the gaps and picks the styles.
 * Two record kinds end in the same layer type: a blur record becomes a mosaic layer with the
 * gaussian style. The mosaic record holds its strength in two keys, blockSize and intensity, which
 * fromLayer() and makeLayer() have to treat alike.
 */
#include "documents/EffectPayloads.h"

#include "documents/PayloadFields.h"

namespace vesk {

using json = nlohmann::json;
using PayloadForms::caseOf;
using PayloadForms::putOptional;

namespace {

// The highlighter's own shadow rule: only "soft" and "hard" cast one.
ShadowStyle highlighterShadow(const std::optional<QString>& raw) {
    // An absent value equals neither string and falls through to no shadow. The match is exact, so
    // "Soft" casts none either. This differs from the magnifier below, where a missing base gives
    // a soft shadow.
    if (raw == QStringLiteral("soft"))
        return ShadowStyle::soft;
    if (raw == QStringLiteral("hard"))
        return ShadowStyle::hard;
    return ShadowStyle::none;
}

} // namespace

// Shadow and opacity are keys of the record itself here, not part of a nested base object.
json HighlighterPayload::toJson() const {
    json out{{"rect", JsonForms::fromRect(rect)}, {"color", PayloadForms::fromColor(color)}};
    putOptional(out, "shape", shape);
    putOptional(out, "shadow", shadow);
    putOptional(out, "opacity", opacity);
    putOptional(out, "cornerRadius", cornerRadius);
    putOptional(out, "underlineThickness", underlineThickness);
    return out;
}

Result<HighlighterPayload> HighlighterPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    HighlighterPayload p;
    p.rect = in.rect("rect");
    p.color = PayloadFields::color(in, "color");
    p.shape = in.optionalString("shape");
    p.shadow = in.optionalString("shadow");
    p.opacity = in.optionalNumber("opacity");
    p.cornerRadius = in.optionalNumber("cornerRadius");
    p.underlineThickness = in.optionalNumber("underlineThickness");
    return in.finish(std::move(p));
}

// Filled by position. Two neighbouring pairs share a type, shape with shadow and cornerRadius with
// underlineThickness, so a swap within a pair would compile and store wrong values. Shadow and
// opacity come from the layer, not from its fields.
HighlighterPayload HighlighterPayload::fromLayer(const HighlighterLayer& layer) {
    const HighlighterLayer::Fields& f = layer.fields();
    return {f.rect, f.color, HighlighterShapes::toRaw(f.shape), ShadowStyles::toRaw(layer.shadow()),
            layer.opacity(), f.cornerRadius, f.underlineThickness};
}

LayerPtr HighlighterPayload::makeLayer() const {
    HighlighterLayer::Fields f;
    f.rect = rect;
    f.color = color;
    f.shape = caseOf(kHighlighterShapes, shape).value_or(HighlighterShape::rect);
    f.cornerRadius = cornerRadius;
    f.underlineThickness = underlineThickness;
    // An absent opacity means fully opaque. The shadow goes through the rule above, so any name
    // but "soft" and "hard" is loaded as none.
    return HighlighterLayer::make(std::move(f), {highlighterShadow(shadow), opacity.value_or(1.0)});
}

// blockSize is required and written for every style, even those that do not work in blocks,
// because fromJson() reads it with the non-optional reader.
json MosaicPayload::toJson() const {
    json out{{"rect", JsonForms::fromRect(rect)}, {"blockSize", blockSize}};
    putOptional(out, "style", style);
    putOptional(out, "intensity", intensity);
    putOptional(out, "solidColor", solidColor);
    putOptional(out, "shape", shape);
    putOptional(out, "cornerRadius", cornerRadius);
    if (polygonPoints)
        out["polygonPoints"] = JsonForms::fromPoints(*polygonPoints);
    return out;
}

Result<MosaicPayload> MosaicPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    MosaicPayload p;
    p.rect = in.rect("rect");
    p.style = in.optionalString("style");
    p.intensity = in.optionalNumber("intensity");
    p.solidColor = PayloadFields::optionalColor(in, "solidColor");
    // Read as plain text, unlike the shape of a simplify box or spotlight: an unknown name does
    // not fail the read and becomes a rectangle in makeLayer().
    p.shape = in.optionalString("shape");
    p.cornerRadius = in.optionalNumber("cornerRadius");
    p.polygonPoints = in.optionalPoints("polygonPoints");
    p.blockSize = in.number("blockSize");
    return in.finish(std::move(p));
}

MosaicPayload MosaicPayload::fromLayer(const MosaicLayer& layer) {
    const MosaicLayer::Fields& f = layer.fields();
    MosaicPayload p;
    p.rect = f.rect;
    p.style = MosaicStyles::toRaw(f.style);
    p.intensity = f.intensity;
    p.solidColor = f.solidColor;
    p.shape = MosaicShapes::toRaw(f.shape);
    p.cornerRadius = f.cornerRadius;
    p.polygonPoints = f.polygonPoints;
    // For a pixelated area both keys hold the same number: intensity 12 is stored as intensity 12
    // and blockSize 12. Other styles store a fixed block size, so for them only intensity holds
    // the real strength.
    p.blockSize = f.style == MosaicStyle::pixelate ? f.intensity : kNonPixelBlockSize;
    return p;
}

LayerPtr MosaicPayload::makeLayer() const {
    MosaicLayer::Fields f;
    f.rect = rect;
    // A record without a style is taken as pixelated, which fits the fallback to blockSize in the
    // next step.
    f.style = caseOf(kMosaicStyles, style).value_or(MosaicStyle::pixelate);
    // intensity wins when present. A record with only a rectangle and a blockSize of 8 gives a
    // pixelated area of intensity 8. A gaussian record with intensity 20 keeps 20, whatever its
    // blockSize says.
    f.intensity = intensity.value_or(blockSize);
    f.solidColor = solidColor.value_or(CodableColor::black());
    f.shape = caseOf(kMosaicShapes, shape).value_or(MosaicShape::rect);
    f.cornerRadius = cornerRadius;
    // Without the key, the points stay as a fresh Fields has them.
    if (polygonPoints)
        f.polygonPoints = *polygonPoints;
    return MosaicLayer::make(std::move(f));
}

// Both keys are required; this record has no optional part.
json BlurPayload::toJson() const { return json{{"rect", JsonForms::fromRect(rect)}, {"radius", radius}}; }

Result<BlurPayload> BlurPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    BlurPayload p;
    p.rect = in.rect("rect");
    p.radius = in.number("radius");
    return in.finish(p);
}

// Builds a mosaic layer: the radius becomes the intensity and the shape is always a rectangle. The
// solid colour is the same black that MosaicPayload::makeLayer() uses when none is stored.
LayerPtr BlurPayload::makeLayer() const {
    MosaicLayer::Fields f;
    f.rect = rect;
    f.style = MosaicStyle::gaussian;
    f.intensity = radius;
    f.solidColor = CodableColor::black();
    f.shape = MosaicShape::rect;
    return MosaicLayer::make(std::move(f));
}

json MagnifyPayload::toJson() const {
    json out{
        {"center", JsonForms::fromPoint(center)},
        {"width", width},
        {"height", height},
        {"zoomLevel", zoomLevel},
        {"shape", JsonForms::fromString(shape)},
        {"borderColor", PayloadForms::fromColor(borderColor)},
    };
    putOptional(out, "borderWidth", borderWidth);
    putOptional(out, "base", base);
    putOptional(out, "sourceOffsetX", sourceOffsetX);
    putOptional(out, "sourceOffsetY", sourceOffsetY);
    putOptional(out, "cornerRadius", cornerRadius);
    putOptional(out, "borderStyle", borderStyle);
    return out;
}

Result<MagnifyPayload> MagnifyPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    MagnifyPayload p;
    p.center = in.point("center");
    p.width = in.number("width");
    p.height = in.number("height");
    p.zoomLevel = in.number("zoomLevel");
    p.shape = in.string("shape");
    p.borderColor = PayloadFields::color(in, "borderColor");
    p.borderWidth = in.optionalNumber("borderWidth");
    p.base = PayloadFields::optionalBase(in);
    p.sourceOffsetX = in.optionalNumber("sourceOffsetX");
    p.sourceOffsetY = in.optionalNumber("sourceOffsetY");
    p.cornerRadius = in.optionalNumber("cornerRadius");
    p.borderStyle = in.optionalString("borderStyle");
    return in.finish(std::move(p));
}

// The layer's size and source offset are each split into two numbers, which makeLayer() joins
// again. The offset is held as a QSizeF, so its width is the X part and its height the Y part.
MagnifyPayload MagnifyPayload::fromLayer(const MagnifyLayer& layer) {
    const MagnifyLayer::Fields& f = layer.fields();
    MagnifyPayload p;
    p.center = f.center;
    p.width = f.size.width();
    p.height = f.size.height();
    p.zoomLevel = f.zoomLevel;
    p.shape = MagnifyShapes::toRaw(f.shape);
    p.borderColor = f.borderColor;
    p.borderWidth = f.borderWidth;
    p.base = LayerBaseAttrs::of(layer);
    p.sourceOffsetX = f.sourceOffset.width();
    p.sourceOffsetY = f.sourceOffset.height();
    p.cornerRadius = f.cornerRadius;
    p.borderStyle = ArrowLineStyles::toRaw(f.borderStyle);
    return p;
}

LayerPtr MagnifyPayload::makeLayer() const {
    MagnifyLayer::Fields f;
    f.center = center;
    f.size = QSizeF(width, height);
    f.zoomLevel = zoomLevel;
    // shape is a required string here, so it is looked up directly and not through caseOf(), which
    // takes an optional. An unknown name gives a circle.
    f.shape = MagnifyShapes::fromRaw(shape).value_or(MagnifyShape::circle);
    f.borderColor = borderColor;
    // An absent border width gives 3, whereas simplify boxes and spotlights fall back to 0.
    f.borderWidth = borderWidth.value_or(3);
    f.borderStyle = caseOf(kArrowLineStyles, borderStyle).value_or(ArrowLineStyle::solid);
    // Each half has its own default, so a record with only sourceOffsetX 12 gives an offset of 12
    // by 0.
    f.sourceOffset = QSizeF(sourceOffsetX.value_or(0), sourceOffsetY.value_or(0));
    f.cornerRadius = cornerRadius;
    return MagnifyLayer::make(std::move(f), baseOrSoft(base));
}

} // namespace vesk
