#include "inspector/rows/NumericField.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

double effectiveScale(double scale) { return std::isfinite(scale) && scale != 0 ? scale : 1; }

double clampTo(double v, double lower, double upper) { return std::min(std::max(v, lower), upper); }

bool specUsable(const NumericRowSpec& spec) {
    return std::isfinite(spec.lower) && std::isfinite(spec.upper) && spec.upper >= spec.lower &&
           std::isfinite(spec.step) && spec.step > 0;
}

} // namespace

int NumericRowSpec::unitColumnWidth() const {
    if (unit.isEmpty())
        return 0;
    return unit == QStringLiteral("%") ? 14 : 18;
}

QString formatNumericFieldText(double value, double displayScale, int decimals, double lower) {
    const double scale = effectiveScale(displayScale);
    double shown = value * scale;
    if (!std::isfinite(shown))
        shown = lower * scale;
    if (!std::isfinite(shown))
        shown = 0;
    if (decimals <= 0) {
        // std::round rounds halves away from zero; the result stays a double so that no
        // value is ever narrowed into an integer it does not fit.
        const double whole = std::round(shown);
        return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
    }
    return QString::number(shown, 'f', decimals);
}

std::optional<double> commitNumericFieldText(const QString& text, double displayScale, double lower,
                                             double upper, double step) {
    if (!std::isfinite(displayScale) || displayScale == 0)
        return std::nullopt;
    if (!std::isfinite(lower) || !std::isfinite(upper) || upper < lower || !std::isfinite(step) || step <= 0)
        return std::nullopt;
    QString cleaned = text.trimmed();
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty())
        return std::nullopt;
    // Only what a C decimal literal allows: QLocale also reads "inf" and "nan", which the
    // finiteness test below turns away.
    bool ok = false;
    const double typed = QLocale::c().toDouble(cleaned, &ok);
    if (!ok || !std::isfinite(typed))
        return std::nullopt;
    const double value = typed / displayScale;
    if (!std::isfinite(value))
        return std::nullopt;
    const double clamped = clampTo(value, lower, upper);
    const double snapped = lower + std::round((clamped - lower) / step) * step;
    return clampTo(snapped, lower, upper);
}

int sliderStepCount(const NumericRowSpec& spec) {
    if (!specUsable(spec))
        return 0;
    const double count = std::round((spec.upper - spec.lower) / spec.step);
    // Every range of the inspector has a few hundred steps at most; the cap only keeps
    // the conversion defined.
    return static_cast<int>(std::min(count, 1'000'000.0));
}

int sliderIndexForValue(const NumericRowSpec& spec, double value) {
    if (!specUsable(spec) || !std::isfinite(value))
        return 0;
    const double index = std::round((clampTo(value, spec.lower, spec.upper) - spec.lower) / spec.step);
    return static_cast<int>(clampTo(index, 0, sliderStepCount(spec)));
}

double valueForSliderIndex(const NumericRowSpec& spec, int index) {
    if (!specUsable(spec))
        return spec.lower;
    return clampTo(spec.lower + index * spec.step, spec.lower, spec.upper);
}

double stepCornerFirstValue(double stepRadius) {
    const double value = 0.3 * stepRadius;
    return std::isfinite(value) ? std::max(value, 2.0) : 2.0;
}

} // namespace vesk
