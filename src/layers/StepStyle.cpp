/*
 * Turns a step number into its label as decimal, letters or Roman numerals. The dispatcher settles
 * the decimal cases first, then passes positive numbers to the letter or Roman routine.
 */
#include "layers/StepStyle.h"

#include <array>
#include <utility>

namespace vesk::StepSequences {

QString label(std::int64_t number, StepSequence sequence) {
    // Without this check, zero and negatives would get an empty letter label.
    if (number <= 0 || sequence == StepSequence::numeric)
        return QString::number(number);
    switch (sequence) {
    case StepSequence::upperLetter: return letterLabel(number, true);
    case StepSequence::lowerLetter: return letterLabel(number, false);
    case StepSequence::upperRoman: return romanLabel(number, true);
    case StepSequence::lowerRoman: return romanLabel(number, false);
    case StepSequence::numeric: break;
    }
    return QString::number(number);
}

QString letterLabel(std::int64_t number, bool uppercase) {
    QString letters;
    const char16_t first = uppercase ? u'A' : u'a';
    // Subtracting 1 first makes up for the lack of a zero digit: 28 gives B, then n = 1 gives A,
    // so "AB".
    for (std::int64_t n = number; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(static_cast<char16_t>(first + (n - 1) % 26)));
    return letters;
}

QString romanLabel(std::int64_t number, bool uppercase) {
    if (number < 1 || number > 3999)
        return QString::number(number);
    static constexpr std::array<std::pair<int, const char*>, 13> kNumerals{{
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
    }};
    QString text;
    std::int64_t rest = number;
    // Descending values with the subtractive pairs included make greedy subtraction work: 1994
    // gives M, CM, XC, IV.
    for (const auto& [value, numeral] : kNumerals)
        for (; rest >= value; rest -= value)
            text += QLatin1StringView(numeral);
    return uppercase ? text : text.toLower();
}

} // namespace vesk::StepSequences
