#pragma once

#include "foundation/Error.h"

#include <QString>

namespace vesk {

// The errors of reading a stored record from its JSON tree. They share the coder domain of
// CoderError (foundation/JsonWriter.h) and keep the codes of the coder errors the rest of
// the application was written against: 4865 for a value that is missing, 4864 for a value
// that is there but of the wrong form. `path` names the value ("base.opacity",
// "layers[2].type") so that a log line says where a file went wrong.
namespace DecodingError {
inline constexpr int kReadCorrupt = 4864;
inline constexpr int kValueNotFound = 4865;

// A required key that is missing, or that holds null.
Error valueNotFound(const QString& path);
// A value of another JSON type, or one whose content does not form the value (a point of
// three numbers, text that is not base64, an integer with a fraction).
Error corrupted(const QString& path, const QString& what);
} // namespace DecodingError

} // namespace vesk
