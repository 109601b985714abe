#include "editor/OutputSizeText.h"

#include <charconv>
#include <string>

namespace vesk {
namespace {

bool isTrimmed(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

} // namespace

std::optional<qint64> parseOutputPixelCount(QStringView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;

    // Only ASCII can be a sign or a digit here; anything else (other scripts' digits
    // included) refuses the text before it reaches the number parser.
    std::string ascii;
    ascii.reserve(std::size_t(end - begin));
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F)
            return std::nullopt;
        ascii.push_back(char(c));
    }
    const bool hasSign = ascii[0] == '+' || ascii[0] == '-';
    const std::size_t firstDigit = hasSign ? 1 : 0;
    if (firstDigit == ascii.size())
        return std::nullopt; // a sign alone
    for (std::size_t i = firstDigit; i < ascii.size(); ++i)
        if (ascii[i] < '0' || ascii[i] > '9')
            return std::nullopt;

    // from_chars takes a leading "-" but not a "+"; it reports overflow as out of range.
    const char* first = ascii.data() + (ascii[0] == '+' ? 1 : 0);
    const char* last = ascii.data() + ascii.size();
    qint64 value = 0;
    const auto [ptr, error] = std::from_chars(first, last, value, 10);
    if (error != std::errc{} || ptr != last)
        return std::nullopt;
    return value;
}

} // namespace vesk
