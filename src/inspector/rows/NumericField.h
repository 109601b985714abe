#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vesk {

// One numeric option row: a label column, a slider, a numeric field and a unit, bound to
// one number. Points are device-independent pixels.
struct NumericRowSpec {
    QString label;       // blank keeps the column's width
    int labelWidth = 72; // 72 in the style sections, 48 in the tool panels, 0 inline
    double lower = 0;
    double upper = 1;
    double step = 1;         // above 0; the slider's step and the grid typed values snap to
    double displayScale = 1; // 100 shows a fraction as a percentage
    int decimals = 0;        // digits after the point in the field
    QString unit;            // "pt", "%", "°" or empty
    // Told true when a slider drag starts and false when it ends.
    std::function<void(bool)> editingChanged;
    // Rows that edit a tool style write every parsable text the user types at once, so a
    // text being edited on the canvas restyles as the user types; the field keeps the
    // typed text while it has the focus. Rows that edit a layer commit on Return or on
    // leaving the field, one undo step per value.
    bool commitWhileTyping = false;
    // Rows that edit the selected layer: a Return or a focus change with nothing typed
    // since the last commit writes nothing, so one typed value is exactly one undo step.
    bool commitOnlyTypedText = false;

    // Width of the unit's column: 14 for "%", 18 for any other unit, 0 without one.
    int unitColumnWidth() const;
};

// The field's text for `value`: value × scale (a scale that is zero or not finite counts
// as 1); a product that is not finite shows the lower bound instead. Whole numbers round
// halves away from zero and show no grouping; otherwise "%.1f" style with `decimals`.
QString formatNumericFieldText(double value, double displayScale, int decimals, double lower);

// The value a typed text stores, or nothing when the text changes nothing: trimmed, ","
// read as ".", parsed as a C-locale decimal number, divided by the scale, clamped,
// snapped to the step grid from the lower bound (halves away from zero) and clamped once
// more, since the snap's floating error can otherwise land just past the upper bound.
std::optional<double> commitNumericFieldText(const QString& text, double displayScale, double lower,
                                             double upper, double step);
inline std::optional<double> commitNumericFieldText(const QString& text, const NumericRowSpec& spec) {
    return commitNumericFieldText(text, spec.displayScale, spec.lower, spec.upper, spec.step);
}

// The slider works in whole step indices from the lower bound: 0 … sliderStepCount.
int sliderStepCount(const NumericRowSpec& spec);
// The index a value rests at: clamped to the slider's ends; a value that is not finite
// rests at 0. Never converts an out-of-range double to an integer.
int sliderIndexForValue(const NumericRowSpec& spec, double value);
// The value of an index, kept within the bounds.
double valueForSliderIndex(const NumericRowSpec& spec, int index);

// What an optional ("Auto") row stores when its toggle is switched on.
inline constexpr double kPanelOptionalFirstValue = 12;
// The step badge's corner: 0.3 × the step radius, at least 2.
double stepCornerFirstValue(double stepRadius);

} // namespace vesk
