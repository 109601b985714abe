#pragma once

#include "editor/ToolStyleState.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

namespace vesk {

class EditorVM;
class ToolOptionsState;

// The two-way binding of one inspector control to one tool style property: how to read
// it, how to write it, and how to hear that it changed. A row calls subscribe once, when
// it is built, and refreshes itself in place on every change from then on; the
// connection ends with the row (`context`).
template <typename T>
struct StyleBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)> subscribe;

    void onChange(QObject* context, std::function<void()> changed) const {
        if (subscribe)
            subscribe(context, std::move(changed));
    }
};

// The binding of a ToolStyleState property, from its getter, setter and change signal:
//   styleBinding(styles, &ToolStyleState::textItalic, &ToolStyleState::setTextItalic,
//                &ToolStyleState::textItalicChanged)
// The state must outlive every row bound to it (the editor model owns both).
template <typename T>
StyleBinding<T> styleBinding(ToolStyleState* styles, const T& (ToolStyleState::*getter)() const,
                             void (ToolStyleState::*setter)(const T&),
                             void (ToolStyleState::*signal)(const T&)) {
    return {
        [styles, getter] { return (styles->*getter)(); },
        [styles, setter](const T& value) { (styles->*setter)(value); },
        [styles, signal](QObject* context, std::function<void()> changed) {
            return QObject::connect(styles, signal, context, [changed = std::move(changed)](const T&) { changed(); });
        },
    };
}

// styleBinding for the property `name` of `styles`.
#define VESK_STYLE_BINDING(styles, name, Name) \
    ::vesk::styleBinding((styles), &::vesk::ToolStyleState::name, &::vesk::ToolStyleState::set##Name, \
                         &::vesk::ToolStyleState::name##Changed)

// ----- Kinds of write ------------------------------------------------------------------
// What a write of a section's control does besides storing its value. Only the
// highlighter, mosaic and selected-layer kinds (and the colour row with the highlighter
// tool) ever touch a layer or record an undo step.
enum class BindingKind { plain, whole, diameter, highlighter, mosaic, override, selectedLayer, colorRow };

// plain: the property itself; nothing else happens.
template <typename T>
StyleBinding<T> plainBinding(ToolStyleState* styles, const T& (ToolStyleState::*getter)() const,
                             void (ToolStyleState::*setter)(const T&),
                             void (ToolStyleState::*signal)(const T&)) {
    return styleBinding(styles, getter, setter, signal);
}
#define VESK_PLAIN_BINDING(styles, name, Name) VESK_STYLE_BINDING(styles, name, Name)

// whole: an integer property read as a number; a write rounds halves away from zero and
// keeps within the int range, and a value that is not finite changes nothing.
StyleBinding<double> wholeBinding(StyleBinding<int> inner);
// diameter: twice the step radius; a write stores half the value.
StyleBinding<double> diameterBinding(ToolStyleState* styles);

// highlighter: stores the value, then restyles the selected highlighter's matching field
// (restyleSelectedHighlighter), one undo step when the layer changes.
StyleBinding<HighlighterShape> highlighterShapeBinding(EditorVM& vm);
StyleBinding<ShadowStyle> highlighterShadowBinding(EditorVM& vm);
StyleBinding<double> highlighterOpacityBinding(EditorVM& vm);
StyleBinding<std::optional<double>> highlighterCornerBinding(EditorVM& vm);
StyleBinding<std::optional<double>> highlighterThicknessBinding(EditorVM& vm);

// mosaic: reads the property, writes through the mosaic write (applyMosaic…), which
// stores the tool style and restyles the selected mosaic once.
template <typename T>
StyleBinding<T> mosaicBinding(StyleBinding<T> property, std::function<void(const T&)> write) {
    property.set = std::move(write);
    return property;
}

// override: whether an optional property is set. On keeps a value already stored, else
// stores `firstValue()`; off stores unset. The write goes through `inner`, so its kind
// (plain, highlighter, mosaic) decides what else happens.
template <typename T>
StyleBinding<bool> overrideBinding(StyleBinding<std::optional<T>> inner, std::function<T()> firstValue) {
    StyleBinding<bool> binding;
    binding.get = [get = inner.get] { return get().has_value(); };
    binding.set = [inner, firstValue = std::move(firstValue)](const bool& on) {
        if (!on)
            inner.set(std::nullopt);
        else if (!inner.get())
            inner.set(firstValue());
    };
    binding.subscribe = inner.subscribe;
    return binding;
}

// selected layer: reads and edits the selected layer itself (SelectedLayerEdits); the
// bound row refreshes on selection and layer changes.
StyleBinding<double> selectedLayerNumberBinding(EditorVM& vm, std::function<double()> get,
                                                std::function<void(double)> set);
StyleBinding<bool> selectedLayerFlagBinding(EditorVM& vm, std::function<bool()> get, std::function<void(bool)> set);

// colour row: strokeColor, written through applyStrokeColor, which with the highlighter
// tool also recolours the selected highlighter.
StyleBinding<CodableColor> colorRowBinding(EditorVM& vm);

// The line cap stored when a cap override is switched on: round for a solid line, butt
// for a dashed or dotted one.
LineCap lineCapRule(ArrowLineStyle style);

// ----- The bindings of each section ------------------------------------------------------
// One table per section, in the order the section shows its controls. A section builds
// its rows from nothing else, and forEach walks the table with the control's English
// label, the property's name and the kind of write:
//   visit(const char* control, const char* property, BindingKind kind, StyleBinding<T>& b)

struct ArrowBindings {
    StyleBinding<double> width;
    StyleBinding<ArrowLineStyle> lineStyle;
    StyleBinding<bool> lineCapOverride; // on: the cap rule with arrowLineStyle
    StyleBinding<std::optional<LineCap>> lineCap;
    StyleBinding<ShadowStyle> shadow;
    StyleBinding<double> opacity;
    StyleBinding<double> startSize;
    StyleBinding<double> endSize;
    StyleBinding<bool> headOutline;
    StyleBinding<bool> headOutlineWidthOverride; // on: the stroke width
    StyleBinding<double> headOutlineWidth;       // unset reads as the stroke width
    StyleBinding<bool> headOutlineColorOverride; // on: the effective head colour
    StyleBinding<CodableColor> headOutlineColor; // unset reads as the effective head colour
    StyleBinding<bool> headOutlineStyleOverride; // on: solid
    StyleBinding<std::optional<ArrowLineStyle>> headOutlineStyle;
    StyleBinding<bool> headColorOverride; // on: the stroke colour
    StyleBinding<CodableColor> headColor; // unset reads as the stroke colour

    template <typename F>
    void forEach(F&& visit) {
        visit("Width", "strokeWidth", BindingKind::plain, width);
        visit("Style", "arrowLineStyle", BindingKind::plain, lineStyle);
        visit("Line Cap", "arrowLineCap", BindingKind::override, lineCapOverride);
        visit("Line Cap", "arrowLineCap", BindingKind::plain, lineCap);
        visit("Shadow", "arrowShadow", BindingKind::plain, shadow);
        visit("Opacity", "arrowOpacity", BindingKind::plain, opacity);
        visit("Start size", "arrowStartSize", BindingKind::plain, startSize);
        visit("End size", "arrowEndSize", BindingKind::plain, endSize);
        visit("Outline Head", "arrowHeadOutline", BindingKind::plain, headOutline);
        visit("Head Outline Width", "arrowHeadOutlineWidth", BindingKind::override, headOutlineWidthOverride);
        visit("Head Outline Width", "arrowHeadOutlineWidth", BindingKind::plain, headOutlineWidth);
        visit("Outline Color", "arrowHeadOutlineColor", BindingKind::override, headOutlineColorOverride);
        visit("Outline Color", "arrowHeadOutlineColor", BindingKind::plain, headOutlineColor);
        visit("Outline Line", "arrowHeadOutlineStyle", BindingKind::override, headOutlineStyleOverride);
        visit("Outline Line", "arrowHeadOutlineStyle", BindingKind::plain, headOutlineStyle);
        visit("Head Color", "arrowHeadColor", BindingKind::override, headColorOverride);
        visit("Head Color", "arrowHeadColor", BindingKind::plain, headColor);
    }
};
ArrowBindings arrowBindings(EditorVM& vm);

struct PenBindings {
    StyleBinding<double> width;
    StyleBinding<ArrowLineStyle> lineStyle;
    StyleBinding<bool> lineCapOverride; // on: the cap rule with penLineStyle
    StyleBinding<std::optional<LineCap>> lineCap;
    StyleBinding<bool> lineJoinOverride; // on: round
    StyleBinding<std::optional<LineJoin>> lineJoin;
    StyleBinding<ShadowStyle> shadow;
    StyleBinding<double> opacity;
    StyleBinding<bool> smoothCurves;

    template <typename F>
    void forEach(F&& visit) {
        visit("Width", "strokeWidth", BindingKind::plain, width);
        visit("Style", "penLineStyle", BindingKind::plain, lineStyle);
        visit("Line Cap", "penLineCap", BindingKind::override, lineCapOverride);
        visit("Line Cap", "penLineCap", BindingKind::plain, lineCap);
        visit("Line Join", "penLineJoin", BindingKind::override, lineJoinOverride);
        visit("Line Join", "penLineJoin", BindingKind::plain, lineJoin);
        visit("Shadow", "penShadow", BindingKind::plain, shadow);
        visit("Opacity", "penOpacity", BindingKind::plain, opacity);
        visit("Smooth Curves", "penSmoothCurves", BindingKind::plain, smoothCurves);
    }
};
PenBindings penBindings(EditorVM& vm);

// The line tool has no line style, shadow or opacity of its own: it shares the arrow's
// line style and the shapes' shadow and opacity.
struct LineBindings {
    StyleBinding<double> width;
    StyleBinding<ArrowLineStyle> lineStyle;
    StyleBinding<bool> lineCapOverride; // on: the cap rule with arrowLineStyle
    StyleBinding<std::optional<LineCap>> lineCap;
    StyleBinding<ShadowStyle> shadow;
    StyleBinding<double> opacity;

    template <typename F>
    void forEach(F&& visit) {
        visit("Width", "strokeWidth", BindingKind::plain, width);
        visit("Style", "arrowLineStyle", BindingKind::plain, lineStyle);
        visit("Line Cap", "lineLineCap", BindingKind::override, lineCapOverride);
        visit("Line Cap", "lineLineCap", BindingKind::plain, lineCap);
        visit("Shadow", "shapeShadow", BindingKind::plain, shadow);
        visit("Opacity", "shapeOpacity", BindingKind::plain, opacity);
    }
};
LineBindings lineBindings(EditorVM& vm);

struct ShapeBindings {
    StyleBinding<double> width;
    StyleBinding<ArrowLineStyle> lineStyle;
    StyleBinding<ShadowStyle> shadow;
    StyleBinding<double> opacity;
    StyleBinding<double> corner;
    StyleBinding<double> sides;
    StyleBinding<double> star;
    StyleBinding<double> rotate; // degrees of the selected rectangle, ellipse or polygon

    template <typename F>
    void forEach(F&& visit) {
        visit("Width", "strokeWidth", BindingKind::plain, width);
        visit("Style", "shapeLineStyle", BindingKind::plain, lineStyle);
        visit("Shadow", "shapeShadow", BindingKind::plain, shadow);
        visit("Opacity", "shapeOpacity", BindingKind::plain, opacity);
        visit("Corner", "rectCornerRadius", BindingKind::plain, corner);
        visit("Sides", "polygonSides", BindingKind::whole, sides);
        visit("Star", "polygonInnerRatio", BindingKind::plain, star);
        visit("Rotate", "", BindingKind::selectedLayer, rotate);
    }
};
// `state` holds the Rotate drag.
ShapeBindings shapeBindings(EditorVM& vm, ToolOptionsState& state);

struct HighlighterBindings {
    StyleBinding<CodableColor> color;
    StyleBinding<HighlighterShape> shape;
    StyleBinding<bool> cornerOverride; // on: 12
    StyleBinding<std::optional<double>> corner;
    StyleBinding<bool> thicknessOverride; // on: 12
    StyleBinding<std::optional<double>> thickness;
    StyleBinding<ShadowStyle> shadow;
    StyleBinding<double> opacity;

    template <typename F>
    void forEach(F&& visit) {
        visit("Color", "strokeColor", BindingKind::colorRow, color);
        visit("Shape", "highlighterShape", BindingKind::highlighter, shape);
        visit("Corner", "highlighterCornerRadius", BindingKind::override, cornerOverride);
        visit("Corner", "highlighterCornerRadius", BindingKind::highlighter, corner);
        visit("Thick", "highlighterUnderlineThickness", BindingKind::override, thicknessOverride);
        visit("Thick", "highlighterUnderlineThickness", BindingKind::highlighter, thickness);
        visit("Shadow", "highlighterShadow", BindingKind::highlighter, shadow);
        visit("Opacity", "highlighterOpacity", BindingKind::highlighter, opacity);
    }
};
HighlighterBindings highlighterBindings(EditorVM& vm);

struct StepBindings {
    StyleBinding<CodableColor> numberColor;
    StyleBinding<StepShape> shape;
    StyleBinding<CodableColor> outlineColor;
    StyleBinding<double> outlineWidth;
    StyleBinding<QString> fontFamily;
    StyleBinding<TextFontWeight> fontWeight;
    StyleBinding<ShadowStyle> shadow;
    StyleBinding<double> opacity;
    StyleBinding<ArrowLineStyle> outlineStyle;
    StyleBinding<StepSequence> sequence;
    StyleBinding<double> next;
    StyleBinding<double> size;
    StyleBinding<bool> cornerOverride; // on: 0.3 × the step radius, at least 2
    StyleBinding<std::optional<double>> corner;
    std::function<void()> restart; // "Restart": the next number becomes 1

    template <typename F>
    void forEach(F&& visit) {
        visit("Number", "stepTextColor", BindingKind::plain, numberColor);
        visit("Shape", "stepShape", BindingKind::plain, shape);
        visit("Outline", "stepOutlineColor", BindingKind::plain, outlineColor);
        visit("Outline width", "stepOutlineWidth", BindingKind::plain, outlineWidth);
        visit("Font", "stepFontFamily", BindingKind::plain, fontFamily);
        visit("Weight", "stepFontWeight", BindingKind::plain, fontWeight);
        visit("Shadow", "stepShadow", BindingKind::plain, shadow);
        visit("Opacity", "stepOpacity", BindingKind::plain, opacity);
        visit("Outline style", "stepOutlineStyle", BindingKind::plain, outlineStyle);
        visit("Type", "stepSequence", BindingKind::plain, sequence);
        visit("Next", "stepCount", BindingKind::whole, next);
        visit("Size", "stepRadius", BindingKind::diameter, size);
        visit("Corner", "stepCornerRadius", BindingKind::override, cornerOverride);
        visit("Corner", "stepCornerRadius", BindingKind::plain, corner);
    }
};
StepBindings stepBindings(EditorVM& vm);

struct StampBindings {
    StyleBinding<double> size;
    StyleBinding<ShadowStyle> shadow;
    StyleBinding<double> opacity;
    StyleBinding<double> rotate; // degrees of the selected stamp
    StyleBinding<bool> flipHorizontal;
    StyleBinding<bool> flipVertical;

    template <typename F>
    void forEach(F&& visit) {
        visit("Size", "stampSize", BindingKind::plain, size);
        visit("Shadow", "stampShadow", BindingKind::plain, shadow);
        visit("Opacity", "stampOpacity", BindingKind::plain, opacity);
        visit("Rotate", "", BindingKind::selectedLayer, rotate);
        visit("Flip Horizontal", "", BindingKind::selectedLayer, flipHorizontal);
        visit("Flip Vertical", "", BindingKind::selectedLayer, flipVertical);
    }
};
// `state` holds the Rotate drag.
StampBindings stampBindings(EditorVM& vm, ToolOptionsState& state);

struct MosaicBindings {
    StyleBinding<MosaicStyle> style;
    StyleBinding<MosaicShape> shape;
    StyleBinding<double> blockSize; // through the DIY write of the block size
    StyleBinding<double> blurRadius; // through the DIY write of the blur radius
    StyleBinding<CodableColor> solidColor; // stored opaque
    StyleBinding<bool> cornerOverride; // on: 12
    StyleBinding<double> corner;       // unset reads as 0

    template <typename F>
    void forEach(F&& visit) {
        visit("Type", "mosaicStyle", BindingKind::mosaic, style);
        visit("Shape", "mosaicShape", BindingKind::mosaic, shape);
        visit("Block Size", "mosaicBlockSize", BindingKind::mosaic, blockSize);
        visit("Radius", "blurRadius", BindingKind::mosaic, blurRadius);
        visit("Color", "mosaicSolidColor", BindingKind::mosaic, solidColor);
        visit("Corner", "mosaicCornerRadius", BindingKind::override, cornerOverride);
        visit("Corner", "mosaicCornerRadius", BindingKind::mosaic, corner);
    }
};
// `state` receives the DIY values of the block size and blur radius rows.
MosaicBindings mosaicBindings(EditorVM& vm, ToolOptionsState& state);

} // namespace vesk
