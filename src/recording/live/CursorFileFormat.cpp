/*
 * Turns cursor samples into the compact JSON text of the cursor file. record() prints the time as
 * a plain integer and calls number() for the two fractions. number() takes its digits from
 * std::to_chars and then only places the point and adds zeros, so the layout costs no precision.
 */
#include "recording/live/CursorFileFormat.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace vesk::CursorFileFormat {

QByteArray number(double value) {
    // The shortest round-trip digits in scientific form ("d.ddde±x"), then laid out
    // fixed or exponential by the decimal exponent.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc())
        return QByteArrayLiteral("0.0");
    const std::string_view text(buf, std::size_t(end - buf));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    // atoi accepts the sign that to_chars writes: "+08" gives 8.
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    QByteArray out;
    if (negative)
        out += '-';
    if (value != 0 && (exponent < -4 || exponent >= 16)) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += QByteArray::fromStdString(digits.substr(1));
        }
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        // Pads the exponent to two digits: 0.00001 has the digits "1" and the exponent -5 and
        // becomes "1e-05".
        if (magnitude < 10)
            out += '0';
        out += QByteArray::number(magnitude);
        return out;
    }
    // With exponent -2 and digits "5", one zero follows the point: "0.05".
    if (exponent < 0) {
        out += "0.";
        out += QByteArray(-exponent - 1, '0');
        out += QByteArray::fromStdString(digits);
        return out;
    }
    // The count of digits before the point. For 1500 the digits are "15" and the count is 4, so
    // two zeros and ".0" are added; for 12.25 they are "1225" and the count is 2, so the point
    // falls inside them.
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) {
        out += QByteArray::fromStdString(digits);
        out += QByteArray(int(whole - digits.size()), '0');
        out += ".0";
    } else {
        out += QByteArray::fromStdString(digits.substr(0, whole));
        out += '.';
        out += QByteArray::fromStdString(digits.substr(whole));
    }
    return out;
}

QByteArray record(const CursorSample& sample) {
    QByteArray out;
    out.reserve(64);
    out += R"({"t":)";
    out += QByteArray::number(qint64(sample.timeMs));
    out += R"(,"cx":)";
    out += number(sample.cx);
    out += R"(,"cy":)";
    out += number(sample.cy);
    out += '}';
    return out;
}

} // namespace vesk::CursorFileFormat
