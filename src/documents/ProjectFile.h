#pragma once

#include "foundation/Error.h"
#include "foundation/JsonWriter.h"

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace vesk {

// The steps that the image project and the video project take alike between their JSON
// tree and the file's bytes; each document keeps its own cap, text style and errors.
namespace ProjectFile {
// The file's text of `tree` in `style`. Fails with FileError::writeOutOfSpace when it is
// longer than `cap` bytes, and with the input check's error when the tree breaks the
// limits that reading holds a project to: what is written can always be read.
Result<QByteArray> encode(const nlohmann::json& tree, JsonStyle style, qint64 cap);
// The checked tree of a file's bytes. Fails with FileError::readCorruptFile beyond `cap`
// bytes or with a NUL byte anywhere, with the parser's error for text that is not JSON,
// and with the input check's error for a tree beyond the input limits.
Result<nlohmann::json> parse(const QByteArray& bytes, qint64 cap);
} // namespace ProjectFile

} // namespace vesk
