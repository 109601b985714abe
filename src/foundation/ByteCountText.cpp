/*
 * Turns a byte count into a short size text. Zero and counts below 1000 are answered first; larger
 * ones are divided by 1000 until the rounded value fits its unit or the last permitted unit is
 * reached. The sign is split off at the start and put back in front of the result.
 */
#include "foundation/ByteCountText.h"

#include "foundation/Localization.h"

#include <array>
#include <cmath>

namespace vesk {

QString formatFileByteCount(qint64 bytes, ByteCountUnits units) {
    const bool negative = bytes < 0;
    // The magnitude as a double: exact enough for a size text, and free of overflow at
    // the smallest qint64.
    const double magnitude = std::abs(double(bytes));
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (magnitude == 0)
        return localized("Zero KB");
    const bool kbToGb = units == ByteCountUnits::kilobytesToGigabytes;
    if (magnitude < 1000 && kbToGb)
        return sign + QStringLiteral("1 KB");
    if (magnitude < 1000)
        return sign + (magnitude == 1 ? localized("1 byte")
                                      : localized("%1 bytes").arg(qint64(magnitude)));

    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> table{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    const std::size_t lastUnit = kbToGb ? 2 : table.size() - 1;
    double value = magnitude / 1000;
    std::size_t unit = 0;
    // The test uses the rounded value: 999950 bytes are 999.95 KB, which rounds to 1000, so the
    // loop moves on and gives "1 MB".
    for (;;) {
        const double scale = std::pow(10.0, table[unit].decimals);
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000 || unit == lastUnit) {
            QString number = QString::number(rounded, 'f', table[unit].decimals);
            // Zeros are chopped only behind a decimal point, so "340" keeps its zero while "1.50"
            // becomes "1.5" and "2.00" becomes "2".
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char('.')))
                    number.chop(1);
            }
            return sign + number + QLatin1Char(' ') + QLatin1StringView(table[unit].name);
        }
        value /= 1000;
        ++unit;
    }
}

} // namespace vesk
