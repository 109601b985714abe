#pragma once

#include <QString>

#include <vector>

namespace vesk::TextUnits {

// The user-perceived characters (extended grapheme clusters) of a text, as ICU's
// character breaks give them.
std::vector<QString> graphemes(const QString& text);
// Whether each UTF-16 offset 0…size() of `text` is a character boundary.
std::vector<bool> graphemeBoundaries(const QString& text);
// The first code point of a character.
char32_t firstCodePoint(const QString& character);
// Whether a character is a number (Unicode numeric type decimal, digit or numeric).
bool isNumber(const QString& character);
// The whole-number value of a character ("７" gives 7); -1 when it has none.
int wholeNumberValue(const QString& character);

} // namespace vesk::TextUnits
