#pragma once

#include <QString>

#include <optional>

namespace vesk::detail {

// Whether a name in the ZIP's central directory holds a NUL byte. The archive library hands
// names over as C strings, cut at the first NUL, so "a\0b" would reach the writer as "a":
// this looks at the names as stored. Absent when the directory cannot be found (the
// archive library then refuses the archive on its own).
std::optional<bool> zipNameHoldsNul(const QString& archivePath);

} // namespace vesk::detail
