/*
 * Converts step badges and stamps to and from their JSON records through a payload struct.
 * fromLayer() and toJson() save; fromJson() and makeLayer() load. Style names travel as optional
 * strings and are matched against the known cases only when the layer is built, so an unknown name
 * does not fail the read but gives the default style.
 */
#include "documents/BadgePayloads.h"

#include "documents/PayloadFields.h"

#include <algorithm>

namespace vesk {

using json = nlohmann::json;
using PayloadForms::caseOf;
using PayloadForms::putOptional;

// The four keys in the initialiser are the required ones, and fromJson() reads the same four with
// its non-optional readers. A key moved from one group to the other has to move in both methods.
json StepPayload::toJson() const {
    json out{
        {"center", JsonForms::fromPoint(center)},
        {"number", number},
        {"color", PayloadForms::fromColor(color)},
        {"radius", radius},
    };
    putOptional(out, "textColor", textColor);
    putOptional(out, "base", base);
    putOptional(out, "sequence", sequence);
    putOptional(out, "shape", shape);
    putOptional(out, "outlineColor", outlineColor);
    putOptional(out, "outlineWidth", outlineWidth);
    putOptional(out, "fontWeight", fontWeight);
    putOptional(out, "outlineStyle", outlineStyle);
    putOptional(out, "fontFamily", fontFamily);
    putOptional(out, "cornerRadius", cornerRadius);
    return out;
}

// Each key name has to match the one in toJson() letter for letter.
Result<StepPayload> StepPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    StepPayload p;
    p.center = in.point("center");
    p.number = in.integer("number");
    p.color = PayloadFields::color(in, "color");
    p.radius = in.number("radius");
    p.textColor = PayloadFields::optionalColor(in, "textColor");
    p.base = PayloadFields::optionalBase(in);
    p.sequence = in.optionalString("sequence");
    p.shape = in.optionalString("shape");
    p.outlineColor = PayloadFields::optionalColor(in, "outlineColor");
    p.outlineWidth = in.optionalNumber("outlineWidth");
    p.fontWeight = in.optionalString("fontWeight");
    p.outlineStyle = in.optionalString("outlineStyle");
    p.fontFamily = in.optionalString("fontFamily");
    p.cornerRadius = in.optionalNumber("cornerRadius");
    return in.finish(std::move(p));
}

// Sets the base every time, which is what makes the writer always store it. A badge loaded without
// a base is therefore saved with the soft one it was given.
StepPayload StepPayload::fromLayer(const StepLayer& layer) {
    const StepLayer::Fields& f = layer.fields();
    StepPayload p;
    p.center = f.center;
    p.number = f.number;
    p.color = f.color;
    p.radius = f.radius;
    p.textColor = f.textColor;
    p.base = LayerBaseAttrs::of(layer);
    p.sequence = StepSequences::toRaw(f.sequence);
    p.shape = StepShapes::toRaw(f.shape);
    p.outlineColor = f.outlineColor;
    p.outlineWidth = f.outlineWidth;
    p.fontWeight = TextFontWeights::toRaw(f.fontWeight);
    p.outlineStyle = ArrowLineStyles::toRaw(f.outlineStyle);
    p.fontFamily = f.fontFamily;
    p.cornerRadius = f.cornerRadius;
    return p;
}

LayerPtr StepPayload::makeLayer() const {
    // From here each gap in the record is filled. The number is copied as it stands, so a badge
    // numbered 0 or -3 keeps its number.
    StepLayer::Fields f;
    f.center = center;
    f.number = number;
    f.color = color;
    f.radius = radius;
    f.textColor = textColor.value_or(CodableColor{1, 1, 1, 1});
    // caseOf() yields an empty optional for an absent or unknown name, and value_or() then
    // supplies the default. The shape, font weight and outline style below work the same way.
    f.sequence = caseOf(kStepSequences, sequence).value_or(StepSequence::numeric);
    f.shape = caseOf(kStepShapes, shape).value_or(StepShape::circle);
    f.outlineColor = outlineColor.value_or(CodableColor::black());
    // The default comes first and the lower bound second: absent gives 0, -1.5 gives 0 and 2 stays
    // 2.
    f.outlineWidth = std::max(0.0, outlineWidth.value_or(0));
    f.fontWeight = caseOf(kTextFontWeights, fontWeight).value_or(TextFontWeight::bold);
    f.outlineStyle = caseOf(kArrowLineStyles, outlineStyle).value_or(ArrowLineStyle::solid);
    f.fontFamily = fontFamily.value_or(QString());
    // Stays optional: an absent radius is passed to the layer as absent and not as 0.
    f.cornerRadius = cornerRadius;
    // Takes the stored base, or a soft shadow at full opacity when the record has none.
    return StepLayer::make(std::move(f), baseOrSoft(base));
}

json StampPayload::toJson() const {
    json out{
        {"center", JsonForms::fromPoint(center)},
        {"symbolName", JsonForms::fromString(symbolName)},
        {"color", PayloadForms::fromColor(color)},
        {"size", size},
    };
    putOptional(out, "base", base);
    putOptional(out, "imagePath", imagePath);
    putOptional(out, "rotation", rotation);
    putOptional(out, "flipH", flipH);
    putOptional(out, "flipV", flipV);
    return out;
}

Result<StampPayload> StampPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    StampPayload p;
    p.center = in.point("center");
    p.symbolName = in.string("symbolName");
    p.color = PayloadFields::color(in, "color");
    p.size = in.number("size");
    p.base = PayloadFields::optionalBase(in);
    p.imagePath = in.optionalString("imagePath");
    p.rotation = in.optionalNumber("rotation");
    p.flipH = in.optionalBoolean("flipH");
    p.flipV = in.optionalBoolean("flipV");
    return in.finish(std::move(p));
}

// Matched to the struct by position. flipH and flipV are both booleans side by side, so swapping
// them would compile and turn a horizontal flip into a vertical one.
StampPayload StampPayload::fromLayer(const StampLayer& layer) {
    const StampLayer::Fields& f = layer.fields();
    return {f.center, f.symbolName, f.color, f.size, LayerBaseAttrs::of(layer), f.imagePath, f.rotation, f.flipH, f.flipV};
}

LayerPtr StampPayload::makeLayer() const {
    StampLayer::Fields f;
    f.center = center;
    f.symbolName = symbolName;
    // An empty path is treated like a missing one, so the layer never gets a path that is present
    // but empty. The payload keeps the empty string; only the layer loses it.
    if (imagePath && !imagePath->isEmpty())
        f.imagePath = imagePath;
    f.color = color;
    f.size = size;
    // An absent rotation or flip leaves the stamp upright and unmirrored.
    f.rotation = rotation.value_or(0);
    f.flipH = flipH.value_or(false);
    f.flipV = flipV.value_or(false);
    return StampLayer::make(std::move(f), baseOrSoft(base));
}

} // namespace vesk
