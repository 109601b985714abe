/*
 * Writes the stroke records to JSON and reads them back; the step between record and layer is in
 * StrokePayloadConversions.cpp. In each toJson the initializer list holds the keys that the
 * matching fromJson requires, and putOptional takes those that may be absent. Key names are
 * spelled out on both sides with nothing to tie them together, so the two functions of a record
 * have to be changed as a pair.
 */
#include "documents/StrokePayloads.h"

#include "documents/PayloadFields.h"

namespace vesk {

using json = nlohmann::json;
using PayloadForms::putOptional;

using PayloadFields::optionalColor;


// A key moved from the list to putOptional, or back, must change its reader in fromJson too: a
// required key that was not written makes the record unreadable.
json ArrowPayload::toJson() const {
    json out{
        {"start", JsonForms::fromPoint(start)},
        {"end", JsonForms::fromPoint(end)},
        {"color", PayloadForms::fromColor(color)},
        {"strokeWidth", strokeWidth},
        {"headStyle", JsonForms::fromString(headStyle)},
        {"lineStyle", JsonForms::fromString(lineStyle)},
        {"headSize", headSize},
        {"startSize", startSize},
        {"endSize", endSize},
        {"headOutline", headOutline},
        {"base", base.toJson()},
    };
    putOptional(out, "headOutlineWidth", headOutlineWidth);
    putOptional(out, "headColor", headColor);
    putOptional(out, "headOutlineColor", headOutlineColor);
    putOptional(out, "headOutlineStyle", headOutlineStyle);
    putOptional(out, "lineCap", lineCap);
    putOptional(out, "controlPoint", controlPoint);
    putOptional(out, "controlPoint2", controlPoint2);
    return out;
}

// Styles are read as plain text and not compared with the known cases, so an unknown "headStyle"
// passes here and gets its fallback in makeLayer.
Result<ArrowPayload> ArrowPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    ArrowPayload p;
    p.start = in.point("start");
    p.end = in.point("end");
    p.color = PayloadFields::color(in, "color");
    p.strokeWidth = in.number("strokeWidth");
    p.headStyle = in.string("headStyle");
    p.lineStyle = in.string("lineStyle");
    p.headSize = in.number("headSize");
    p.startSize = in.number("startSize");
    p.endSize = in.number("endSize");
    // Whether the head has an outline is required, while the outline's width, colour and style are
    // optional: an outline may be switched on with none of them stored.
    p.headOutline = in.boolean("headOutline");
    p.headOutlineWidth = in.optionalNumber("headOutlineWidth");
    p.headColor = optionalColor(in, "headColor");
    p.headOutlineColor = optionalColor(in, "headOutlineColor");
    p.headOutlineStyle = in.optionalString("headOutlineStyle");
    p.lineCap = in.optionalString("lineCap");
    p.controlPoint = in.optionalPoint("controlPoint");
    p.controlPoint2 = in.optionalPoint("controlPoint2");
    p.base = PayloadFields::base(in);
    return in.finish(std::move(p));
}

json PenPayload::toJson() const {
    json out{
        {"points", JsonForms::fromPoints(points)},
        {"color", PayloadForms::fromColor(color)},
        {"strokeWidth", strokeWidth},
        {"smoothCurves", smoothCurves},
        {"base", base.toJson()},
    };
    // The line style is optional for a pen stroke, but required for arrows and lines, so a pen
    // record without the key still loads.
    putOptional(out, "lineStyle", lineStyle);
    putOptional(out, "lineCap", lineCap);
    putOptional(out, "lineJoin", lineJoin);
    return out;
}

// A missing required field does not end the function early; the remaining reads still run, and
// finish decides what the caller gets.
Result<PenPayload> PenPayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    PenPayload p;
    p.points = in.points("points");
    p.color = PayloadFields::color(in, "color");
    p.strokeWidth = in.number("strokeWidth");
    p.smoothCurves = in.boolean("smoothCurves");
    p.base = PayloadFields::base(in);
    p.lineStyle = in.optionalString("lineStyle");
    p.lineCap = in.optionalString("lineCap");
    p.lineJoin = in.optionalString("lineJoin");
    return in.finish(std::move(p));
}

json EraserStrokePayload::toJson() const {
    // Both elements are pairs that begin with a string, so nlohmann makes an object of them. One
    // element of another shape would turn the whole value into an array, which fromJson could not
    // read.
    return json{{"points", JsonForms::fromPoints(points)}, {"width", width}};
}

// Both fields are required, and no "base" is read, as none is written.
Result<EraserStrokePayload> EraserStrokePayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    EraserStrokePayload p;
    p.points = in.points("points");
    p.width = in.number("width");
    return in.finish(std::move(p));
}

json LinePayload::toJson() const {
    json out{
        {"start", JsonForms::fromPoint(start)},
        {"end", JsonForms::fromPoint(end)},
        {"color", PayloadForms::fromColor(color)},
        {"strokeWidth", strokeWidth},
        {"lineStyle", JsonForms::fromString(lineStyle)},
        {"base", base.toJson()},
    };
    // The cap is the only optional key of a line; leaving it unset is different from storing any
    // one cap, and the record keeps that difference.
    putOptional(out, "lineCap", lineCap);
    return out;
}

// The order of the reads need not follow the order of the keys, since each field is looked up by
// its name.
Result<LinePayload> LinePayload::fromJson(const json& value) {
    JsonObjectReader in(value);
    LinePayload p;
    p.start = in.point("start");
    p.end = in.point("end");
    p.color = PayloadFields::color(in, "color");
    p.strokeWidth = in.number("strokeWidth");
    p.lineStyle = in.string("lineStyle");
    p.lineCap = in.optionalString("lineCap");
    p.base = PayloadFields::base(in);
    return in.finish(std::move(p));
}

} // namespace vesk
