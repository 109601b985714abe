/*
 * Copies arrow, pen, eraser and line strokes between their layers and their stored records; the
 * JSON side of the same records is in StrokePayloads.cpp. Enumerations are the only values that
 * change form, from a case to its raw text and back. Text that no case matches never fails a load:
 * makeLayer either puts a default in its place or leaves the field unset, depending on whether the
 * layer's field is optional.
 */
#include "documents/StrokePayloads.h"

namespace vesk {

using PayloadForms::caseOf;
using PayloadForms::rawOf;

// Assigned by name, so the order of the members in the record does not matter here. A new field
// has to be added in makeLayer as well, or it is saved and then lost on load.
ArrowPayload ArrowPayload::fromLayer(const ArrowLayer& layer) {
    const ArrowLayer::Fields& f = layer.fields();
    ArrowPayload p;
    p.start = f.start;
    p.end = f.end;
    p.color = f.color;
    p.strokeWidth = f.strokeWidth;
    p.headStyle = ArrowHeadStyles::toRaw(f.headStyle);
    p.lineStyle = ArrowLineStyles::toRaw(f.lineStyle);
    p.headSize = f.headSize;
    p.startSize = f.startSize;
    p.endSize = f.endSize;
    p.headOutline = f.headOutline;
    p.headOutlineWidth = f.headOutlineWidth;
    p.headColor = f.headColor;
    p.headOutlineColor = f.headOutlineColor;
    p.headOutlineStyle = rawOf(kArrowLineStyles, f.headOutlineStyle);
    p.lineCap = rawOf(kLineCaps, f.lineCap);
    p.controlPoint = f.controlPoint;
    p.controlPoint2 = f.controlPoint2;
    p.base = LayerBaseAttrs::of(layer);
    return p;
}

LayerPtr ArrowPayload::makeLayer() const {
    ArrowLayer::Fields f;
    f.start = start;
    f.end = end;
    f.color = color;
    f.strokeWidth = strokeWidth;
    // The two required styles have different fallbacks: an unknown head style becomes a head at
    // the end, an unknown line style a solid line.
    f.headStyle = ArrowHeadStyles::fromRaw(headStyle).value_or(ArrowHeadStyle::end);
    f.lineStyle = ArrowLineStyles::fromRaw(lineStyle).value_or(ArrowLineStyle::solid);
    f.headSize = headSize;
    f.startSize = startSize;
    f.endSize = endSize;
    f.headOutline = headOutline;
    f.headOutlineWidth = headOutlineWidth;
    f.headColor = headColor;
    f.headOutlineColor = headOutlineColor;
    // caseOf gives an optional, and no default follows for the outline style or the cap, so the
    // layer itself can carry "not set" and the next save keeps it that way.
    f.headOutlineStyle = caseOf(kArrowLineStyles, headOutlineStyle);
    f.lineCap = caseOf(kLineCaps, lineCap);
    f.controlPoint = controlPoint;
    f.controlPoint2 = controlPoint2;
    return ArrowLayer::make(std::move(f), base.toBase());
}

PenPayload PenPayload::fromLayer(const PenLayer& layer) {
    const PenLayer::Fields& f = layer.fields();
    PenPayload p;
    p.points = f.points;
    p.color = f.color;
    p.strokeWidth = f.strokeWidth;
    p.smoothCurves = f.smoothCurves;
    p.base = LayerBaseAttrs::of(layer);
    // The record's line style is optional, but the layer always has one, so a record made here
    // always holds it.
    p.lineStyle = ArrowLineStyles::toRaw(f.lineStyle);
    p.lineCap = rawOf(kLineCaps, f.lineCap);
    p.lineJoin = rawOf(kLineJoins, f.lineJoin);
    return p;
}

LayerPtr PenPayload::makeLayer() const {
    PenLayer::Fields f;
    f.points = points;
    f.color = color;
    f.strokeWidth = strokeWidth;
    f.smoothCurves = smoothCurves;
    // Absent and unknown text both end as solid, since caseOf gives no value for either.
    f.lineStyle = caseOf(kArrowLineStyles, lineStyle).value_or(ArrowLineStyle::solid);
    f.lineCap = caseOf(kLineCaps, lineCap);
    f.lineJoin = caseOf(kLineJoins, lineJoin);
    return PenLayer::make(std::move(f), base.toBase());
}

// Only points and width are kept. No base attributes are taken from the layer, and makeLayer
// passes none on, unlike for the other strokes here.
EraserStrokePayload EraserStrokePayload::fromLayer(const EraserStrokeLayer& layer) {
    return {layer.fields().points, layer.fields().width};
}

LayerPtr EraserStrokePayload::makeLayer() const { return EraserStrokeLayer::make({points, width}); }

LinePayload LinePayload::fromLayer(const LineLayer& layer) {
    const LineLayer::Fields& f = layer.fields();
    LinePayload p;
    p.start = f.start;
    p.end = f.end;
    p.color = f.color;
    p.strokeWidth = f.strokeWidth;
    p.lineStyle = ArrowLineStyles::toRaw(f.lineStyle);
    p.lineCap = rawOf(kLineCaps, f.lineCap);
    p.base = LayerBaseAttrs::of(layer);
    return p;
}

// Both ends of the line are taken over as stored, with no test for equal points.
LayerPtr LinePayload::makeLayer() const {
    LineLayer::Fields f;
    f.start = start;
    f.end = end;
    f.color = color;
    f.strokeWidth = strokeWidth;
    f.lineStyle = ArrowLineStyles::fromRaw(lineStyle).value_or(ArrowLineStyle::solid);
    f.lineCap = caseOf(kLineCaps, lineCap);
    return LineLayer::make(std::move(f), base.toBase());
}

} // namespace vesk
