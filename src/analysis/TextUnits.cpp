/*
 * Splits text into grapheme clusters and reads the numeric properties of single characters through
 * ICU. One helper finds the cluster offsets, and both the list of characters and the boundary
 * flags are built from them, so the two agree. The number functions look at a character's first
 * code point only.
 */
#include "analysis/TextUnits.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace vesk::TextUnits {
namespace {

// A character break iterator per thread: making one loads ICU's rules.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failure is kept as null for the rest of the thread's life, so its later calls take the
        // fallback without trying again.
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    return it.get();
}

std::vector<int> breaks(const QString& text) {
    // The offsets start with 0 and end with the text's size, so n characters give n + 1 offsets;
    // an empty text gives 0 alone.
    std::vector<int> offsets{0};
    if (text.isEmpty())
        return offsets;
    icu::BreakIterator* it = characterBreaks();
    if (!it) {
        // Without ICU's rules every code point is a character.
        for (int i = 1; i <= text.size(); ++i)
            if (i == text.size() || !text.at(i).isLowSurrogate())
                offsets.push_back(i);
        return offsets;
    }
    // The iterator refers to this string rather than copying it, so the string must live until the
    // walk ends, and each call sets its own text first.
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    it->setText(unicode);
    it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next())
        offsets.push_back(end);
    return offsets;
}

} // namespace

std::vector<QString> graphemes(const QString& text) {
    const std::vector<int> offsets = breaks(text);
    std::vector<QString> characters;
    characters.reserve(offsets.size());
    for (std::size_t i = 1; i < offsets.size(); ++i)
        characters.push_back(text.mid(offsets[i - 1], offsets[i] - offsets[i - 1]));
    return characters;
}

std::vector<bool> graphemeBoundaries(const QString& text) {
    std::vector<bool> boundary(std::size_t(text.size()) + 1, false);
    for (int offset : breaks(text))
        boundary[std::size_t(offset)] = true;
    return boundary;
}

char32_t firstCodePoint(const QString& character) {
    if (character.isEmpty())
        return 0;
    // An unpaired surrogate falls through and is returned as its own value.
    if (character.at(0).isHighSurrogate() && character.size() > 1 && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.at(0).unicode();
}

bool isNumber(const QString& character) {
    return u_getIntPropertyValue(UChar32(firstCodePoint(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

int wholeNumberValue(const QString& character) {
    const double value = u_getNumericValue(UChar32(firstCodePoint(character)));
    // "½" is a number to isNumber but gives -1 here, as 0.5 differs from its floor. The upper
    // limit keeps the cast to int in range.
    if (value == U_NO_NUMERIC_VALUE || value < 0 || value != std::floor(value) || value > 1e6)
        return -1;
    return int(value);
}

} // namespace vesk::TextUnits
