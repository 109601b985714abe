#pragma once

#include <QString>

#include <optional>

namespace vesk {

// A ticket uuid in its canonical lowercase form, or absent when the text is not a UUID in
// canonical form (36 characters, hexadecimal groups of 8-4-4-4-12 joined by hyphens, either
// letter case). Braces, blanks and the form without hyphens are absent. Callable anywhere.
std::optional<QString> normalizedTicketUUID(const QString& text);

} // namespace vesk
