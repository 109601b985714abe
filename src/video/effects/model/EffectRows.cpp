/*
 * Turns the stored numbers of the trail, ripple, trim and speed rows into text and carries their
 * colours to and from the view model. A colour read clamps every component, while a pick first
 * reads the stored colour for its alpha, then writes the merged one and re-arms the autosave.
 * Nothing is kept here between calls: the view model holds all the state.
 */
#include "video/effects/model/EffectRows.h"

#include "foundation/Localization.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/model/VideoEditorVM.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vesk::EffectRows {
namespace {

// The value cut toward zero as a whole number; a value that is not a number, or does not
// fit, reads as 0 or the nearest end rather than overflowing.
QString wholeText(double value) {
    // Must come first: NaN fails both limit comparisons below and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(value))
        return QStringLiteral("0");
    const double cut = std::trunc(value);
    // Just under 2^63 (about 9.223e18), so each value that reaches the cast fits; larger ones and
    // the infinities take the nearest end.
    constexpr double kLimit = 9.2e18;
    const long long whole = cut >= kLimit    ? std::numeric_limits<long long>::max()
                            : cut <= -kLimit ? std::numeric_limits<long long>::min()
                                             : static_cast<long long>(cut);
    return QString::asprintf("%lld", whole);
}

CodableColor keepingAlpha(const CodableColor& stored, const CodableColor& picked) {
    // Stored alpha 0.9 with a picked (0.2, 0.4, 0.6, 1) gives (0.2, 0.4, 0.6, 0.9); a stored alpha
    // outside 0…1 is clamped on the way.
    return rgbaComponents(picked, stored.a);
}

} // namespace

QString fadeText(double seconds) { return QString::asprintf("%.1fs", seconds); }
QString widthText(double width) { return wholeText(width); }
QString durationText(double seconds) { return QString::asprintf("%.2fs", seconds); }
QString radiusText(double radius) { return wholeText(radius); }

CodableColor trailColor(const VideoEditorVM& vm) { return colorFromRGBA(vm.cursorTrailColorRGBA()); }
CodableColor rippleColor(const VideoEditorVM& vm) { return colorFromRGBA(vm.clickRippleColorRGBA()); }

void pickTrailColor(VideoEditorVM& vm, const CodableColor& picked) {
    vm.setCursorTrailColorRGBA(keepingAlpha(vm.cursorTrailColorRGBA(), picked));
    vm.scheduleAutosave();
}

void pickRippleColor(VideoEditorVM& vm, const CodableColor& picked) {
    vm.setClickRippleColorRGBA(keepingAlpha(vm.clickRippleColorRGBA(), picked));
    vm.scheduleAutosave();
}

void resetTrailColor(VideoEditorVM& vm) {
    vm.setCursorTrailColorRGBA(kTrailColorDefault);
    vm.scheduleAutosave();
}

void resetRippleColor(VideoEditorVM& vm) {
    vm.setClickRippleColorRGBA(kRippleColorDefault);
    vm.scheduleAutosave();
}

QString trimRowText(const TrimRegion& region) {
    return formatMinutesSeconds(region.startSec) + QStringLiteral(" \u2013 ") + formatMinutesSeconds(region.endSec);
}

QString speedRowRange(const SpeedRegion& region) {
    return formatMinutesSeconds(region.startSec) + QStringLiteral(" \u2013 ") + formatMinutesSeconds(region.endSec) +
           QStringLiteral(" \u00b7");
}

QString speedText(double speed) {
    std::array<char, 400> buffer{};
    const double magnitude = std::fabs(speed);
    // Fixed notation where a reader expects it; the exponent form keeps huge and tiny
    // values from spelling out hundreds of digits.
    const bool fixed = speed == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), speed,
                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    // to_chars writes no terminating zero, so the length has to come from the end pointer it
    // returns.
    QString text = QString::fromLatin1(buffer.data(), static_cast<int>(result.ptr - buffer.data()));
    // 2 is written as "2" and becomes "2.0"; 1e20 is written as "1e+20" and becomes "1.0e+20", the
    // digit going in before the exponent. Infinities and NaN are left as to_chars spells them.
    if (std::isfinite(speed) && !text.contains(QLatin1Char('.'))) {
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        if (e < 0)
            text += QStringLiteral(".0");
        else
            text.insert(e, QStringLiteral(".0"));
    }
    return text;
}

QString speedRowText(const SpeedRegion& region) {
    const QString range =
        formatMinutesSeconds(region.startSec) + QStringLiteral(" \u2013 ") + formatMinutesSeconds(region.endSec);
    // One decimal only: a speed of 1.27 reads "1.3x" here, while speedText keeps "1.27".
    return localized("%1 \u00b7 %2x").arg(range, QString::asprintf("%.1f", region.speed));
}

} // namespace vesk::EffectRows
