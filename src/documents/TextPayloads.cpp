/*
 * Writes the text and callout records as JSON objects and reads them back. Each toJson() builds an
 * object from the required fields and then adds the optional ones; each fromJson() pulls the same
 * keys through one JsonObjectReader, whose finish() yields either the record or the error. Style
 * names stay plain strings in both directions, so an unknown one survives reading and rewriting
 * the record and is only mapped to a fixed value when makeLayer() runs. A key has to be spelled
 * the same on both sides, as nothing else ties them together.
 */
#include "documents/TextPayloads.h"

#include "documents/PayloadFields.h"

namespace vesk {

using json = nlohmann::json;
using PayloadForms::putOptional;

json TextPayload::toJson() const {
    // The braces give an object only because each entry is a pair that starts with a string; a
    // single entry of another shape would turn the whole value into an array.
    json out{
        {"position", JsonForms::fromPoint(position)},
        {"text", JsonForms::fromString(text)},
        {"color", PayloadForms::fromColor(color)},
        {"fontSize", fontSize},
        {"outlineColor", PayloadForms::fromColor(outlineColor)},
        {"fontWeight", JsonForms::fromString(fontWeight)},
        {"base", base.toJson()},
    };
    // From here on the keys are optional, matching the optional reads in fromJson(). Moving one
    // into the braces above would mean giving it a value even when the record has none.
    putOptional(out, "fontFamily", fontFamily);
    putOptional(out, "underline", underline);
    putOptional(out, "strike", strike);
    putOptional(out, "italic", italic);
    putOptional(out, "align", align);
    putOptional(out, "backgroundColor", backgroundColor);
    putOptional(out, "backgroundCornerRadius", backgroundCornerRadius);
    putOptional(out, "outlineWidthPercent", outlineWidthPercent);
    putOptional(out, "trackingPt", trackingPt);
    putOptional(out, "lineHeightMultiple", lineHeightMultiple);
    putOptional(out, "backgroundPadding", backgroundPadding);
    putOptional(out, "underlineStyle", underlineStyle);
    putOptional(out, "strikeStyle", strikeStyle);
    return out;
}

// The getters return plain values, not Results, so a field cannot be judged on its own here; the
// outcome of the whole read comes from finish().
Result<TextPayload> TextPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    TextPayload p;
    p.position = in.point("position");
    p.text = in.string("text");
    p.color = PayloadFields::color(in, "color");
    p.fontSize = in.number("fontSize");
    p.outlineColor = PayloadFields::color(in, "outlineColor");
    p.fontWeight = in.string("fontWeight");
    // The key is not passed in, so the helper has to agree with the "base" that toJson() writes.
    p.base = PayloadFields::base(in);
    p.fontFamily = in.optionalString("fontFamily");
    p.underline = in.optionalBoolean("underline");
    p.strike = in.optionalBoolean("strike");
    p.italic = in.optionalBoolean("italic");
    p.align = in.optionalString("align");
    p.backgroundColor = PayloadFields::optionalColor(in, "backgroundColor");
    p.backgroundCornerRadius = in.optionalNumber("backgroundCornerRadius");
    p.outlineWidthPercent = in.optionalNumber("outlineWidthPercent");
    p.trackingPt = in.optionalNumber("trackingPt");
    p.lineHeightMultiple = in.optionalNumber("lineHeightMultiple");
    p.backgroundPadding = in.optionalNumber("backgroundPadding");
    p.underlineStyle = in.optionalString("underlineStyle");
    p.strikeStyle = in.optionalString("strikeStyle");
    // Has to come after the last read, since the record is moved away and this result covers the
    // reads before it.
    return in.finish(std::move(p));
}

json CalloutPayload::toJson() const {
    json out{
        {"rect", JsonForms::fromRect(rect)},
        {"text", JsonForms::fromString(text)},
        {"color", PayloadForms::fromColor(color)},
        {"fontSize", fontSize},
        {"outlineWidth", outlineWidth},
        {"textColor", PayloadForms::fromColor(textColor)},
        {"fontWeight", JsonForms::fromString(fontWeight)},
        {"base", base.toJson()},
    };
    // Written beside "tails" although it repeats the first one, so that a reader looking for a
    // single tail still finds it.
    putOptional(out, "tailTip", tailTip);
    putOptional(out, "outlineColor", outlineColor);
    putOptional(out, "fontFamily", fontFamily);
    putOptional(out, "underline", underline);
    putOptional(out, "strike", strike);
    putOptional(out, "italic", italic);
    putOptional(out, "trackingPt", trackingPt);
    putOptional(out, "lineHeightMultiple", lineHeightMultiple);
    putOptional(out, "underlineStyle", underlineStyle);
    putOptional(out, "strikeStyle", strikeStyle);
    putOptional(out, "align", align);
    putOptional(out, "shape", shape);
    putOptional(out, "tailStyle", tailStyle);
    // An empty list is still written, because leaving the key out would make a later makeLayer()
    // fall back to tailTip. No tails therefore reads back as no tails.
    if (tails)
        out["tails"] = JsonForms::fromPoints(*tails);
    putOptional(out, "rotation", rotation);
    putOptional(out, "padding", padding);
    putOptional(out, "outlineStyle", outlineStyle);
    putOptional(out, "gradient", gradient);
    putOptional(out, "cornerRadius", cornerRadius);
    putOptional(out, "tailColor", tailColor);
    putOptional(out, "tailSize", tailSize);
    putOptional(out, "tailLineStyle", tailLineStyle);
    putOptional(out, "tailLineCap", tailLineCap);
    putOptional(out, "tailAnchor", tailAnchor);
    return out;
}

// Differs from the text record in what it demands: the outline width is required here, while the
// outline colour may be missing.
Result<CalloutPayload> CalloutPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    CalloutPayload p;
    p.rect = in.rect("rect");
    // Both tail forms are read as they stand, even when they disagree; the choice between them is
    // left to makeLayer().
    p.tailTip = in.optionalPoint("tailTip");
    p.text = in.string("text");
    p.color = PayloadFields::color(in, "color");
    p.fontSize = in.number("fontSize");
    p.outlineColor = PayloadFields::optionalColor(in, "outlineColor");
    p.outlineWidth = in.number("outlineWidth");
    p.textColor = PayloadFields::color(in, "textColor");
    p.fontWeight = in.string("fontWeight");
    p.base = PayloadFields::base(in);
    p.fontFamily = in.optionalString("fontFamily");
    p.underline = in.optionalBoolean("underline");
    p.strike = in.optionalBoolean("strike");
    p.italic = in.optionalBoolean("italic");
    p.trackingPt = in.optionalNumber("trackingPt");
    p.lineHeightMultiple = in.optionalNumber("lineHeightMultiple");
    p.underlineStyle = in.optionalString("underlineStyle");
    p.strikeStyle = in.optionalString("strikeStyle");
    p.align = in.optionalString("align");
    p.shape = in.optionalString("shape");
    p.tailStyle = in.optionalString("tailStyle");
    p.tails = in.optionalPoints("tails");
    p.rotation = in.optionalNumber("rotation");
    p.padding = in.optionalNumber("padding");
    p.outlineStyle = in.optionalString("outlineStyle");
    // As with the base, the helper takes no key, so renaming "gradient" in toJson() needs the same
    // change there.
    p.gradient = PayloadFields::optionalGradient(in);
    p.cornerRadius = in.optionalNumber("cornerRadius");
    p.tailColor = PayloadFields::optionalColor(in, "tailColor");
    p.tailSize = in.optionalNumber("tailSize");
    p.tailLineStyle = in.optionalString("tailLineStyle");
    p.tailLineCap = in.optionalString("tailLineCap");
    p.tailAnchor = in.optionalString("tailAnchor");
    return in.finish(std::move(p));
}

} // namespace vesk
