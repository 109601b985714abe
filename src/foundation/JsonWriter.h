#pragma once

#include "foundation/Error.h"

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace vesk {

// The error of a value that has no JSON text (a NaN or infinite number, a string that is
// not UTF-8, raw binary). It keeps the code and text of the coder's invalid-value error
// that the rest of the application reports for such a value.
namespace CoderError {
inline constexpr const char* kDomain = "vesk.coder";
inline constexpr int kInvalidValue = 4866;
Error invalidValue();
} // namespace CoderError

enum class JsonStyle {
    // No whitespace at all between tokens: payloads and image projects.
    compact,
    // Two-space indentation, one member or element per line, "key" : value; an empty
    // object or array stays on one line as {} or []: video projects.
    pretty,
};

// Writes a tree as the stored text of this application's files:
// - the members of every object in ascending byte order of their UTF-8 keys;
// - strings in UTF-8 with the escapes \" \\ \/ \b \f \n \r \t and \u00XX (lower-case hex)
//   for the other control characters; every "/" is written as "\/";
// - integers as they are; doubles in the shortest text that reads back to the same
//   value, without a trailing ".0" (so 1.0 is written 1 and -0.0 is written -0), in
//   plain decimal from 0.0001 up to 2^53 in magnitude and as d.ddde±XX outside it, the
//   form the files' other writers use, so the same document gives the same bytes;
// - NaN and infinite numbers, strings that are not UTF-8 and binary values are refused
//   with CoderError::invalidValue and nothing is returned.
Result<QByteArray> writeJSON(const nlohmann::json& value, JsonStyle style);

} // namespace vesk
