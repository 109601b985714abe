#include "analysis/PersonalNameTagger.h"

#include <QFile>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vesk {
namespace {

// A word of the line, as ICU's word breaks give it, with what it is next to.
struct Word {
    int start = 0;
    int end = 0;
    QString text;
};

QSet<QString> loadList(const QString& path) {
    QSet<QString> words;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return words;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString word = line.trimmed();
        if (!word.isEmpty() && !word.startsWith(QLatin1Char('#')))
            words.insert(word.toCaseFolded());
    }
    return words;
}

bool isCapitalised(const QString& word) {
    if (word.isEmpty())
        return false;
    const char32_t first = word.at(0).isHighSurrogate() && word.size() > 1
                               ? QChar::surrogateToUcs4(word.at(0), word.at(1))
                               : char32_t(word.at(0).unicode());
    return u_isupper(UChar32(first)) || u_istitle(UChar32(first));
}

bool isInitial(const QString& word) { return word.size() == 1 && isCapitalised(word); }

bool onlySpaceBetween(const QString& line, int from, int to) {
    if (to <= from)
        return to == from;
    for (int i = from; i < to; ++i)
        if (!line.at(i).isSpace())
            return false;
    return to - from <= 2;
}

// What lies between two words: white space, or a full stop after an initial and then
// white space ("J. Smith").
bool adjacent(const QString& line, const Word& left, const Word& right) {
    if (isInitial(left.text) && left.end < right.start && line.at(left.end) == QLatin1Char('.'))
        return onlySpaceBetween(line, left.end + 1, right.start);
    return onlySpaceBetween(line, left.end, right.start) && right.start > left.end;
}

std::vector<Word> wordsOf(const QString& line) {
    std::vector<Word> words;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return words;
    const icu::UnicodeString text(reinterpret_cast<const UChar*>(line.utf16()), int32_t(line.size()));
    it->setText(text);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        // Punctuation and white space are left out; letters and numbers stay.
        if (it->getRuleStatus() == UBRK_WORD_NONE)
            continue;
        words.push_back({start, end, line.mid(start, end - start)});
    }
    return words;
}

bool isCue(const std::vector<Word>& words, std::size_t i, const QString& line) {
    static const QSet<QString> titles{"mr", "mrs", "ms", "dr", "herr", "frau", "mme", "dear"};
    static const QSet<QString> colonCues{"name", "from", "to"};
    const QString folded = words[i].text.toCaseFolded();
    if (titles.contains(folded))
        return true;
    const int after = words[i].end;
    if (colonCues.contains(folded) && after < line.size() && line.at(after) == QLatin1Char(':'))
        return true;
    // "Signed by"
    return folded == QLatin1String("by") && i > 0 && words[i - 1].text.toCaseFolded() == QLatin1String("signed");
}

} // namespace

PersonalNameTagger::PersonalNameTagger(QSet<QString> givenNames, QSet<QString> surnames, QSet<QString> stopWords)
    : m_given(std::move(givenNames)), m_surnames(std::move(surnames)), m_stop(std::move(stopWords)) {}

const PersonalNameTagger& PersonalNameTagger::shared() {
    static const PersonalNameTagger tagger(loadList(QStringLiteral(":/analysis/given-names.txt")),
                                           loadList(QStringLiteral(":/analysis/surnames.txt")),
                                           loadList(QStringLiteral(":/analysis/name-stop-words.txt")));
    return tagger;
}

std::vector<PersonalNameTagger::Token> PersonalNameTagger::tag(const QString& line) const {
    std::vector<Token> tokens;
    std::vector<Word> words = wordsOf(line);
    // A recogniser reads a capital I as a small l now and then ("lvanova"); a word that
    // is a name with its I back is taken as that name.
    for (Word& word : words)
        if (word.text.size() > 2 && word.text.at(0) == QLatin1Char('l') && word.text.at(1).isLower()) {
            const QString restored = QLatin1Char('I') + word.text.mid(1);
            if (m_given.contains(restored.toCaseFolded()) || m_surnames.contains(restored.toCaseFolded()))
                word.text = restored;
        }
    auto usable = [&](const Word& word) {
        return isCapitalised(word.text) && !m_stop.contains(word.text.toCaseFolded());
    };
    auto isGiven = [&](const Word& word) { return usable(word) && m_given.contains(word.text.toCaseFolded()); };
    auto isSurname = [&](const Word& word) {
        return usable(word) && m_surnames.contains(word.text.toCaseFolded());
    };
    // Before a known surname: a capitalised word of letters, also a given name that is a
    // word of the stop list as well ("Grace Chen", "Will Smith").
    auto mayBeGivenName = [&](const Word& word) {
        if (!isCapitalised(word.text) || word.text.size() < 3 || word.text == word.text.toUpper())
            return false;
        if (m_stop.contains(word.text.toCaseFolded()) && !m_given.contains(word.text.toCaseFolded()))
            return false;
        return std::all_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isLetter(); });
    };
    std::size_t i = 0;
    while (i < words.size()) {
        std::size_t first = i;
        bool start = false;
        if (isGiven(words[i])) {
            start = true;
        } else if (isInitial(words[i].text) && i + 1 < words.size() && adjacent(line, words[i], words[i + 1]) &&
                   isSurname(words[i + 1])) {
            start = true;
        } else if (mayBeGivenName(words[i]) && !isCue(words, i, line) && i + 1 < words.size() &&
                   adjacent(line, words[i], words[i + 1]) && isSurname(words[i + 1])) {
            // No list holds every given name; before a known surname a capitalised word of
            // letters is one ("Rajesh Kumar").
            start = true;
        } else if (isSurname(words[i]) && i > 0 && isCue(words, i - 1, line) &&
                   onlySpaceBetween(line, words[i - 1].end + (line.at(words[i - 1].end) == QLatin1Char(':') ||
                                                                      line.at(words[i - 1].end) == QLatin1Char('.')
                                                                  ? 1
                                                                  : 0),
                                    words[i].start)) {
            start = true;
        }
        if (!start) {
            ++i;
            continue;
        }
        // Up to two more capitalised words or initials right after it.
        std::size_t last = first;
        for (int more = 0; more < 2 && last + 1 < words.size(); ++more) {
            const Word& next = words[last + 1];
            if (!usable(next) || !adjacent(line, words[last], next))
                break;
            // A word in capitals only that is not a known name is an acronym ("PIN").
            if (next.text.size() > 1 && next.text == next.text.toUpper() && !m_surnames.contains(next.text.toCaseFolded()) &&
                !m_given.contains(next.text.toCaseFolded()))
                break;
            ++last;
        }
        // "Jan 12" is a date, not a name.
        if (last == first && first + 1 < words.size() && onlySpaceBetween(line, words[first].end, words[first + 1].start) &&
            words[first + 1].text.at(0).isDigit()) {
            i = first + 1;
            continue;
        }
        // An initial alone at the end belongs to the name only with its full stop.
        int end = words[last].end;
        if (isInitial(words[last].text) && end < line.size() && line.at(end) == QLatin1Char('.') && last != first)
            ++end;
        tokens.push_back({words[first].start, end - words[first].start});
        i = last + 1;
    }
    return tokens;
}

} // namespace vesk
