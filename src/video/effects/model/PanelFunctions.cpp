#include "video/effects/model/PanelFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk {
namespace {

double clamped01(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

int channel255(double component) {
    if (std::isnan(component))
        return 0;
    // Clamp before rounding: lround of a value beyond long's range is undefined.
    return static_cast<int>(std::lround(std::clamp(component * 255.0, 0.0, 255.0)));
}

bool isAsciiHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
}

} // namespace

QString formatMinutesSeconds(double seconds) {
    // 2^63 is exactly representable; every double below it fits a signed 64-bit integer.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit)
        return QStringLiteral("0:00");
    const auto whole = static_cast<std::int64_t>(seconds);
    const std::int64_t minutes = whole / 60;
    const std::int64_t rest = whole % 60;
    // A negative time keeps its sign on the minutes only, as "%d:%02d" would print it.
    return QStringLiteral("%1:%2").arg(minutes).arg(QString::number(rest < 0 ? -rest : rest).rightJustified(2, u'0'));
}

CodableColor colorFromRGBA(const CodableColor& rgba) {
    return {clamped01(rgba.r), clamped01(rgba.g), clamped01(rgba.b), clamped01(rgba.a)};
}

CodableColor rgbaComponents(const CodableColor& color, double alpha) { return color.withAlpha(clamped01(alpha)); }

QString hexString(const CodableColor& color) {
    return QStringLiteral("#%1%2%3")
        .arg(channel255(color.r), 2, 16, QLatin1Char('0'))
        .arg(channel255(color.g), 2, 16, QLatin1Char('0'))
        .arg(channel255(color.b), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<CodableColor> colorFromHex(const QString& text) {
    QString code = text.trimmed().toUpper();
    if (code.startsWith(u'#'))
        code.remove(0, 1);
    if (code.size() == 3)
        code = QString(code[0]) + code[0] + code[1] + code[1] + code[2] + code[2];
    if (code.size() != 6 || !std::all_of(code.cbegin(), code.cend(), isAsciiHexDigit))
        return std::nullopt;
    // Every character is checked above: toUInt alone would take a sign or a "0x".
    const uint value = code.toUInt(nullptr, 16);
    return CodableColor{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1};
}

bool colorsMatchInSRGB(const CodableColor& a, const CodableColor& b) {
    return std::abs(a.r - b.r) < 0.04 && std::abs(a.g - b.g) < 0.04 && std::abs(a.b - b.b) < 0.04;
}

} // namespace vesk
