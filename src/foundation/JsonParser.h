#pragma once

#include "foundation/Error.h"

#include <QByteArrayView>

#include <nlohmann/json.hpp>

namespace vesk {

// Parses JSON text into a tree. Any JSON value is accepted at the top level (a bare
// number or string too); the whole input must be one value, with nothing after it but
// whitespace. Integers stay integers (signed or unsigned) and numbers with a fraction or
// an exponent are doubles.
//
// The tree limits are enforced while parsing rather than after it: a value deeper than
// InputLimits::kMaxJSONDepth or more than InputLimits::kMaxJSONNodes values end the parse,
// so hostile text such as a million '[' costs neither memory nor stack. Such a tree would
// fail validateJSONTree anyway; callers still run the walk for the other limits.
//
// Every failure, syntax or limit, is FileError::readCorruptFile.
Result<nlohmann::json> parseJSON(QByteArrayView text);

} // namespace vesk
