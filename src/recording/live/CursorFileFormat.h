#pragma once

#include "recording/render/CursorSample.h"

#include <QByteArray>

namespace vesk {

// The text forms of the cursor file ("<movie>.cursor.json"):
//   {"v":2,"points":[<records>],"clicks":[<records>]}
// with records {"t":<integer ms>,"cx":<number>,"cy":<number>} separated by single
// commas, no whitespace anywhere. The JSON writer of foundation/ prints 1.0 as "1"; the
// file always gives a number a fraction or an exponent, so it has its own formatter.
namespace CursorFileFormat {

// The shortest digits that read back as the same double, always with a fraction or an
// exponent: "0.5", "1.0", "-0.0", "123456789.0"; exponent form, with a sign and at least
// two digits, below 0.0001 and from 1e16 on ("1e-05", "-2.5e-07", "1e+16"). `value`
// must be finite.
QByteArray number(double value);

// One record, without a separator.
QByteArray record(const CursorSample& sample);

inline constexpr char kHead[] = R"({"v":2,"points":[)";
inline constexpr char kBetween[] = R"(],"clicks":[)";
inline constexpr char kTail[] = "]}";

} // namespace CursorFileFormat

} // namespace vesk
