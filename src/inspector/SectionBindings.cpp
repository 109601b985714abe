/*
 * Connects the rows of the tool option panels to the editor through small get, set and subscribe
 * bundles. Plain rows read and write ToolStyleState directly; highlighter, mosaic and colour rows
 * read the tool style but send writes through functions that can also reach the selected layer;
 * rotation and flip rows read and write only the selected layer. Helpers adapt bindings, for
 * example to show a fallback for an unset property or to refresh on further signals. The lambdas
 * hold the EditorVM, its style object and the options state by pointer or reference, so these must
 * outlive the panels.
 */
#include "inspector/SectionBindings.h"

#include "editor/EditorVM.h"
#include "inspector/HighlighterRestyle.h"
#include "inspector/MosaicWrites.h"
#include "inspector/SelectedLayerEdits.h"
#include "inspector/StyleWrites.h"
#include "inspector/rows/NumericField.h"
#include "layers/StampLayer.h"

#include <cmath>
#include <limits>
#include <typeinfo>

namespace vesk {

namespace {

// A binding whose subscribe listens to more than one signal: the row refreshes on any.
template <typename T>
StyleBinding<T> alsoOn(StyleBinding<T> binding, std::function<QMetaObject::Connection(QObject*, std::function<void()>)> more) {
    // The old subscribe is copied out first, because the new one replaces it in the same binding
    // and has to call it.
    auto first = binding.subscribe;
    binding.subscribe = [first, more](QObject* context, std::function<void()> changed) {
        // Only the last connection is returned. The earlier ones are tied to the context object
        // and end with it, so disconnecting the returned handle alone does not silence the row.
        if (first)
            first(context, changed);
        return more(context, changed);
    };
    return binding;
}

// Builds a subscribe function for one change signal and drops the signal's value: the row is only
// told to refresh and reads the value again through its getter.
template <typename T>
std::function<QMetaObject::Connection(QObject*, std::function<void()>)>
listen(ToolStyleState* styles, void (ToolStyleState::*signal)(const T&)) {
    return [styles, signal](QObject* context, std::function<void()> changed) {
        return QObject::connect(styles, signal, context, [changed = std::move(changed)](const T&) { changed(); });
    };
}

// A plain binding that shows `fallback()` while the optional property is unset and
// stores every write as set.
template <typename T>
StyleBinding<T> shownOrFallback(StyleBinding<std::optional<T>> inner, std::function<T()> fallback) {
    StyleBinding<T> binding;
    // The fallback is a function called on each read, so it follows the property it is taken from.
    // It does not make the row refresh by itself; a caller whose fallback can change adds that
    // signal with alsoOn().
    binding.get = [get = inner.get, fallback] {
        const std::optional<T> value = get();
        return value ? *value : fallback();
    };
    // The value is wrapped into a set optional, so this binding can never unset the property, even
    // when the written value equals the fallback. Unsetting is left to the matching override
    // binding.
    binding.set = [set = inner.set](const T& value) { set(value); };
    binding.subscribe = inner.subscribe;
    return binding;
}

const StampLayer* selectedStamp(const EditorVM& vm) {
    const LayerPtr& selected = vm.selectedLayer();
    // Compares the exact dynamic type, so a class derived from StampLayer would not count. The
    // match is also what makes the static_cast below valid.
    if (!selected || typeid(*selected) != typeid(StampLayer))
        return nullptr;
    // The pointer is borrowed from the current selection; callers fetch it anew for each read or
    // write and do not store it.
    return static_cast<const StampLayer*>(selected.get());
}

} // namespace

StyleBinding<double> wholeBinding(StyleBinding<int> inner) {
    StyleBinding<double> binding;
    binding.get = [get = inner.get] { return double(get()); };
    binding.set = [set = inner.set](const double& value) {
        if (!std::isfinite(value))
            return;
        // Clamped before the conversion: a double past the int range has no int value.
        const double rounded = std::round(value);
        // An input of 1e12 ends at 2147483647, the largest value of a 32-bit int.
        const double limited = std::clamp(rounded, double(std::numeric_limits<int>::min()),
                                          double(std::numeric_limits<int>::max()));
        set(int(limited));
    };
    binding.subscribe = inner.subscribe;
    return binding;
}

// The row shows a diameter while the style stores a radius: a radius of 12 reads as 24, and typing
// 25 passes 12.5 on. The signal is the radius's own, so changes made elsewhere refresh the row
// too.
StyleBinding<double> diameterBinding(ToolStyleState* styles) {
    StyleBinding<double> binding;
    binding.get = [styles] { return 2 * styles->stepRadius(); };
    binding.set = [styles](const double& value) {
        if (std::isfinite(value))
            styles->setStepRadius(value / 2);
    };
    binding.subscribe = listen(styles, &ToolStyleState::stepRadiusChanged);
    return binding;
}

namespace {

template <typename T, typename Change>
StyleBinding<T> highlighterBinding(EditorVM& vm, StyleBinding<T> property, Change change) {
    // The original setter is captured before property.set is replaced, otherwise the new one would
    // call itself. The tool style is written first and the selected highlighter restyled after it,
    // so the default for the next highlighter changes along with the selection. get and subscribe
    // stay those of the tool style.
    property.set = [&vm, set = property.set, change](const T& value) {
        set(value);
        restyleSelectedHighlighter(vm, change(value));
    };
    return property;
}

} // namespace

StyleBinding<HighlighterShape> highlighterShapeBinding(EditorVM& vm) {
    return highlighterBinding(vm, VESK_STYLE_BINDING(vm.styles(), highlighterShape, HighlighterShape),
                              [](HighlighterShape v) { return HighlighterChange(v); });
}

StyleBinding<ShadowStyle> highlighterShadowBinding(EditorVM& vm) {
    return highlighterBinding(vm, VESK_STYLE_BINDING(vm.styles(), highlighterShadow, HighlighterShadow),
                              [](ShadowStyle v) { return HighlighterChange(v); });
}

StyleBinding<double> highlighterOpacityBinding(EditorVM& vm) {
    return highlighterBinding(vm, VESK_STYLE_BINDING(vm.styles(), highlighterOpacity, HighlighterOpacity),
                              [](double v) { return HighlighterChange(v); });
}

StyleBinding<std::optional<double>> highlighterCornerBinding(EditorVM& vm) {
    // Corner radius and thickness are both optional doubles, so each is wrapped in its own type;
    // without that a HighlighterChange could not tell which of the two was edited.
    return highlighterBinding(vm, VESK_STYLE_BINDING(vm.styles(), highlighterCornerRadius, HighlighterCornerRadius),
                              [](const std::optional<double>& v) { return HighlighterChange(HighlighterCornerRadius{v}); });
}

StyleBinding<std::optional<double>> highlighterThicknessBinding(EditorVM& vm) {
    return highlighterBinding(
        vm, VESK_STYLE_BINDING(vm.styles(), highlighterUnderlineThickness, HighlighterUnderlineThickness),
        [](const std::optional<double>& v) { return HighlighterChange(HighlighterUnderlineThickness{v}); });
}

namespace {

template <typename T, typename Setter>
StyleBinding<T> selectedLayerBindingOf(EditorVM& vm, std::function<T()> get, Setter set) {
    // The value lives in the selected layer, not in the tool style, so the getter is called afresh
    // on each read and must itself cope with an empty selection or a layer of another kind.
    StyleBinding<T> binding;
    binding.get = std::move(get);
    binding.set = [set = std::move(set)](const T& value) { set(value); };
    binding.subscribe = [&vm](QObject* context, std::function<void()> changed) {
        // Both signals are needed: an edit to the selected layer, such as an undo, and a switch to
        // another layer can each change the value shown.
        QObject::connect(&vm, &EditorVM::layersChanged, context, changed);
        return QObject::connect(&vm, &EditorVM::selectedLayerChanged, context, changed);
    };
    return binding;
}

} // namespace

StyleBinding<double> selectedLayerNumberBinding(EditorVM& vm, std::function<double()> get,
                                                std::function<void(double)> set) {
    return selectedLayerBindingOf<double>(vm, std::move(get), std::move(set));
}

StyleBinding<bool> selectedLayerFlagBinding(EditorVM& vm, std::function<bool()> get, std::function<void(bool)> set) {
    return selectedLayerBindingOf<bool>(vm, std::move(get), std::move(set));
}

StyleBinding<CodableColor> colorRowBinding(EditorVM& vm) {
    StyleBinding<CodableColor> binding = VESK_STYLE_BINDING(vm.styles(), strokeColor, StrokeColor);
    // Only the setter is replaced: the row still shows and follows the tool's stroke colour, while
    // a pick goes through applyStrokeColor().
    binding.set = [&vm](const CodableColor& color) { applyStrokeColor(vm, color); };
    return binding;
}

// Gives the cap that suits a line style: round for solid, butt for the others, since round caps
// would lengthen each dash and narrow the gaps.
LineCap lineCapRule(ArrowLineStyle style) {
    return style == ArrowLineStyle::solid ? LineCap::round : LineCap::butt;
}

ArrowBindings arrowBindings(EditorVM& vm) {
    ToolStyleState* s = vm.styles();
    ArrowBindings b;
    b.width = VESK_PLAIN_BINDING(s, strokeWidth, StrokeWidth);
    b.lineStyle = VESK_PLAIN_BINDING(s, arrowLineStyle, ArrowLineStyle);
    b.lineCap = VESK_PLAIN_BINDING(s, arrowLineCap, ArrowLineCap);
    // The rule is passed as a function so that it sees the line style of the moment it is called,
    // not the one in force when the panel was built. b.lineCap must be assigned before this line,
    // which copies it.
    b.lineCapOverride = overrideBinding<LineCap>(b.lineCap, [s] { return lineCapRule(s->arrowLineStyle()); });
    b.shadow = VESK_PLAIN_BINDING(s, arrowShadow, ArrowShadow);
    b.opacity = VESK_PLAIN_BINDING(s, arrowOpacity, ArrowOpacity);
    b.startSize = VESK_PLAIN_BINDING(s, arrowStartSize, ArrowStartSize);
    b.endSize = VESK_PLAIN_BINDING(s, arrowEndSize, ArrowEndSize);
    b.headOutline = VESK_PLAIN_BINDING(s, arrowHeadOutline, ArrowHeadOutline);

    // One optional property serves two rows: the override switch decides whether it is set, and
    // the number row shows its value or the stroke width in its place.
    const auto outlineWidth = VESK_PLAIN_BINDING(s, arrowHeadOutlineWidth, ArrowHeadOutlineWidth);
    b.headOutlineWidthOverride = overrideBinding<double>(outlineWidth, [s] { return s->strokeWidth(); });
    // While the outline width is unset the row shows the stroke width, so it must listen to that
    // as well: when the stroke goes from 4 to 6, the row has to change from 4 to 6 although the
    // outline property did not change.
    b.headOutlineWidth = alsoOn(shownOrFallback<double>(outlineWidth, [s] { return s->strokeWidth(); }),
                                listen(s, &ToolStyleState::strokeWidthChanged));

    // The head takes its own colour if set and the stroke colour otherwise; the outline falls back
    // to that result, which makes a chain of two fallbacks.
    const auto effectiveHeadColor = [s] { return s->arrowHeadColor().value_or(s->strokeColor()); };
    const auto outlineColor = VESK_PLAIN_BINDING(s, arrowHeadOutlineColor, ArrowHeadOutlineColor);
    b.headOutlineColorOverride = overrideBinding<CodableColor>(outlineColor, effectiveHeadColor);
    // Each link of the chain needs its signal. With a blue stroke and both head colours unset the
    // row shows blue; setting the head red must turn it red, and without a head colour a new
    // stroke colour must show as well.
    b.headOutlineColor =
        alsoOn(alsoOn(shownOrFallback<CodableColor>(outlineColor, effectiveHeadColor),
                      listen(s, &ToolStyleState::arrowHeadColorChanged)),
               listen(s, &ToolStyleState::strokeColorChanged));

    b.headOutlineStyle = VESK_PLAIN_BINDING(s, arrowHeadOutlineStyle, ArrowHeadOutlineStyle);
    // Switching this override on starts from a solid outline, whatever the line style of the
    // shaft.
    b.headOutlineStyleOverride =
        overrideBinding<ArrowLineStyle>(b.headOutlineStyle, [] { return ArrowLineStyle::solid; });

    const auto headColor = VESK_PLAIN_BINDING(s, arrowHeadColor, ArrowHeadColor);
    // Switching the override on starts from the stroke colour, the same colour that the row shows
    // while the head colour is unset, so the switch causes no visible jump.
    b.headColorOverride = overrideBinding<CodableColor>(headColor, [s] { return s->strokeColor(); });
    b.headColor = alsoOn(shownOrFallback<CodableColor>(headColor, [s] { return s->strokeColor(); }),
                         listen(s, &ToolStyleState::strokeColorChanged));
    return b;
}

PenBindings penBindings(EditorVM& vm) {
    ToolStyleState* s = vm.styles();
    PenBindings b;
    // Pen, arrow, line and shape panels all bind this same stroke width, so an edit in one of them
    // shows in the others.
    b.width = VESK_PLAIN_BINDING(s, strokeWidth, StrokeWidth);
    b.lineStyle = VESK_PLAIN_BINDING(s, penLineStyle, PenLineStyle);
    b.lineCap = VESK_PLAIN_BINDING(s, penLineCap, PenLineCap);
    // Uses the same cap rule as the arrow, but with the pen's own line style.
    b.lineCapOverride = overrideBinding<LineCap>(b.lineCap, [s] { return lineCapRule(s->penLineStyle()); });
    b.lineJoin = VESK_PLAIN_BINDING(s, penLineJoin, PenLineJoin);
    b.lineJoinOverride = overrideBinding<LineJoin>(b.lineJoin, [] { return LineJoin::round; });
    b.shadow = VESK_PLAIN_BINDING(s, penShadow, PenShadow);
    b.opacity = VESK_PLAIN_BINDING(s, penOpacity, PenOpacity);
    b.smoothCurves = VESK_PLAIN_BINDING(s, penSmoothCurves, PenSmoothCurves);
    return b;
}

LineBindings lineBindings(EditorVM& vm) {
    ToolStyleState* s = vm.styles();
    LineBindings b;
    b.width = VESK_PLAIN_BINDING(s, strokeWidth, StrokeWidth);
    // The line panel shares its line style with the arrow tool, and its shadow and opacity with
    // the shapes; only the cap is its own property. A change to a shared one is therefore seen in
    // both panels.
    b.lineStyle = VESK_PLAIN_BINDING(s, arrowLineStyle, ArrowLineStyle);
    b.lineCap = VESK_PLAIN_BINDING(s, lineLineCap, LineLineCap);
    b.lineCapOverride = overrideBinding<LineCap>(b.lineCap, [s] { return lineCapRule(s->arrowLineStyle()); });
    b.shadow = VESK_PLAIN_BINDING(s, shapeShadow, ShapeShadow);
    b.opacity = VESK_PLAIN_BINDING(s, shapeOpacity, ShapeOpacity);
    return b;
}

ShapeBindings shapeBindings(EditorVM& vm, ToolOptionsState& state) {
    ToolStyleState* s = vm.styles();
    ShapeBindings b;
    b.width = VESK_PLAIN_BINDING(s, strokeWidth, StrokeWidth);
    b.lineStyle = VESK_PLAIN_BINDING(s, shapeLineStyle, ShapeLineStyle);
    b.shadow = VESK_PLAIN_BINDING(s, shapeShadow, ShapeShadow);
    b.opacity = VESK_PLAIN_BINDING(s, shapeOpacity, ShapeOpacity);
    b.corner = VESK_PLAIN_BINDING(s, rectCornerRadius, RectCornerRadius);
    // The number of sides is an int property behind a field that works in doubles, so typed
    // fractions are rounded before they are stored.
    b.sides = wholeBinding(VESK_PLAIN_BINDING(s, polygonSides, PolygonSides));
    b.star = VESK_PLAIN_BINDING(s, polygonInnerRatio, PolygonInnerRatio);
    // Rotation belongs to the selected shape, not to the tool, so this is the one row here that
    // leaves the tool style alone.
    b.rotate = selectedLayerNumberBinding(
        vm, [&vm] { return SelectedLayerEdits::selectedShapeRotationDegrees(vm); },
        [&vm, &state](double degrees) { SelectedLayerEdits::setSelectedShapeRotationDegrees(vm, state, degrees); });
    return b;
}

HighlighterBindings highlighterBindings(EditorVM& vm) {
    HighlighterBindings b;
    // Colour, shape, corner, thickness, shadow and opacity here all write through to the selected
    // highlighter, so none of them may be swapped for a plain binding without losing that.
    b.color = colorRowBinding(vm);
    b.shape = highlighterShapeBinding(vm);
    b.corner = highlighterCornerBinding(vm);
    // The override is built on the highlighter binding, not on the bare property, so that
    // switching it also restyles the selected highlighter.
    b.cornerOverride = overrideBinding<double>(b.corner, [] { return kPanelOptionalFirstValue; });
    b.thickness = highlighterThicknessBinding(vm);
    b.thicknessOverride = overrideBinding<double>(b.thickness, [] { return kPanelOptionalFirstValue; });
    b.shadow = highlighterShadowBinding(vm);
    b.opacity = highlighterOpacityBinding(vm);
    return b;
}

StepBindings stepBindings(EditorVM& vm) {
    ToolStyleState* s = vm.styles();
    StepBindings b;
    b.numberColor = VESK_PLAIN_BINDING(s, stepTextColor, StepTextColor);
    b.shape = VESK_PLAIN_BINDING(s, stepShape, StepShape);
    b.outlineColor = VESK_PLAIN_BINDING(s, stepOutlineColor, StepOutlineColor);
    b.outlineWidth = VESK_PLAIN_BINDING(s, stepOutlineWidth, StepOutlineWidth);
    b.fontFamily = VESK_PLAIN_BINDING(s, stepFontFamily, StepFontFamily);
    b.fontWeight = VESK_PLAIN_BINDING(s, stepFontWeight, StepFontWeight);
    b.shadow = VESK_PLAIN_BINDING(s, stepShadow, StepShadow);
    b.opacity = VESK_PLAIN_BINDING(s, stepOpacity, StepOpacity);
    b.outlineStyle = VESK_PLAIN_BINDING(s, stepOutlineStyle, StepOutlineStyle);
    b.sequence = VESK_PLAIN_BINDING(s, stepSequence, StepSequence);
    // The number of the next step, an int edited through a double field like the polygon's sides.
    b.next = wholeBinding(VESK_PLAIN_BINDING(s, stepCount, StepCount));
    b.size = diameterBinding(s);
    b.corner = VESK_PLAIN_BINDING(s, stepCornerRadius, StepCornerRadius);
    // The first corner radius is derived from the step's radius at the time of the call, so it
    // follows a size chosen after the panel was built.
    b.cornerOverride = overrideBinding<double>(b.corner, [s] { return stepCornerFirstValue(s->stepRadius()); });
    // Goes through the ordinary setter, so the row for the next number follows by the property's
    // signal.
    b.restart = [s] { s->setStepCount(1); };
    return b;
}

StampBindings stampBindings(EditorVM& vm, ToolOptionsState& state) {
    ToolStyleState* s = vm.styles();
    StampBindings b;
    b.size = VESK_PLAIN_BINDING(s, stampSize, StampSize);
    b.shadow = VESK_PLAIN_BINDING(s, stampShadow, StampShadow);
    b.opacity = VESK_PLAIN_BINDING(s, stampOpacity, StampOpacity);
    // Like the flips below, this edits the selected stamp, while size, shadow and opacity above
    // are tool styles.
    b.rotate = selectedLayerNumberBinding(
        vm, [&vm] { return SelectedLayerEdits::selectedStampRotationDegrees(vm); },
        [&vm, &state](double degrees) { SelectedLayerEdits::setSelectedStampRotationDegrees(vm, state, degrees); });
    b.flipHorizontal = selectedLayerFlagBinding(
        vm,
        [&vm] {
            const StampLayer* stamp = selectedStamp(vm);
            // Without a selected stamp the flag reads as false, so the row shows off.
            return stamp && stamp->fields().flipH;
        },
        [&vm](bool on) {
            // Both flips are applied in one call, so the other axis is read from the layer at this
            // moment; passing a remembered value could undo a flip made since the panel was built.
            // Without a selected stamp the write does nothing.
            if (const StampLayer* stamp = selectedStamp(vm))
                SelectedLayerEdits::applySelectedStampFlip(vm, on, stamp->fields().flipV);
        });
    b.flipVertical = selectedLayerFlagBinding(
        vm,
        [&vm] {
            const StampLayer* stamp = selectedStamp(vm);
            return stamp && stamp->fields().flipV;
        },
        [&vm](bool on) {
            if (const StampLayer* stamp = selectedStamp(vm))
                SelectedLayerEdits::applySelectedStampFlip(vm, stamp->fields().flipH, on);
        });
    return b;
}

MosaicBindings mosaicBindings(EditorVM& vm, ToolOptionsState& state) {
    ToolStyleState* s = vm.styles();
    MosaicBindings b;
    // In this function the stored property supplies the value and the change signal, while writes
    // go to the applyMosaic functions, which also restyle the selected mosaic. Writing the
    // property directly would leave that layer as it was.
    b.style = mosaicBinding<MosaicStyle>(VESK_STYLE_BINDING(s, mosaicStyle, MosaicStyle),
                                         [&vm](const MosaicStyle& v) { applyMosaicStyle(vm, v); });
    b.shape = mosaicBinding<MosaicShape>(VESK_STYLE_BINDING(s, mosaicShape, MosaicShape),
                                         [&vm](const MosaicShape& v) { applyMosaicShape(vm, v); });
    // Block size and blur radius also hand over the options state, which the other mosaic writes
    // do not take.
    b.blockSize = mosaicBinding<double>(VESK_STYLE_BINDING(s, mosaicBlockSize, MosaicBlockSize),
                                        [&vm, &state](const double& v) { applyMosaicBlockSize(vm, state, v); });
    b.blurRadius = mosaicBinding<double>(VESK_STYLE_BINDING(s, blurRadius, BlurRadius),
                                         [&vm, &state](const double& v) { applyMosaicBlurRadius(vm, state, v); });
    b.solidColor = mosaicBinding<CodableColor>(VESK_STYLE_BINDING(s, mosaicSolidColor, MosaicSolidColor),
                                               [&vm](const CodableColor& v) { applyMosaicSolidColor(vm, v); });
    const auto corner = VESK_STYLE_BINDING(s, mosaicCornerRadius, MosaicCornerRadius);
    // Put together by hand because switching the corner has to run applyMosaicCornerOverride();
    // the switch reads as on exactly while a radius is stored, so a stored 0 still counts as on.
    b.cornerOverride.get = [s] { return s->mosaicCornerRadius().has_value(); };
    b.cornerOverride.set = [&vm](const bool& on) { applyMosaicCornerOverride(vm, on); };
    b.cornerOverride.subscribe = corner.subscribe;
    // An unset radius is shown as 0. The fallback is a constant, so unlike the arrow's fallbacks
    // it needs no further signal.
    b.corner = mosaicBinding<double>(shownOrFallback<double>(corner, [] { return 0.0; }),
                                     [&vm](const double& v) { applyMosaicCornerRadius(vm, v); });
    return b;
}

} // namespace vesk
