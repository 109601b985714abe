#include "analysis/PIILineScan.h"

#include "analysis/PersonalNameTagger.h"
#include "analysis/TextUnits.h"

#include <QSet>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace vesk::PIILineScan {

std::vector<QString> numberCharacters(const QString& text) {
    std::vector<QString> numbers;
    for (QString& character : TextUnits::graphemes(text))
        if (TextUnits::isNumber(character))
            numbers.push_back(std::move(character));
    return numbers;
}

QChar digitLookalike(QChar c) {
    switch (c.unicode()) {
    case 'O':
    case 'o':
    case 'Q':
    case 'D':
    case '@': return QLatin1Char('0');
    case 'I':
    case 'l':
    case '|': return QLatin1Char('1');
    case 'Z':
    case 'z': return QLatin1Char('2');
    case 'S':
    case 's': return QLatin1Char('5');
    case 'B': return QLatin1Char('8');
    default: return c;
    }
}

QChar letterLookalike(QChar c) {
    switch (c.unicode()) {
    case '0': return QLatin1Char('O');
    case '1':
    case '|': return QLatin1Char('I');
    case '5': return QLatin1Char('S');
    case '8': return QLatin1Char('B');
    default: return c;
    }
}

namespace {

using PiiKind = DetectedPII::Kind;

constexpr float kEmailConfidence = 0.96f;
constexpr float kIdCardConfidence = 0.93f;
constexpr float kSsnConfidence = 0.94f;
constexpr float kCardConfidence = 0.92f;
constexpr float kPhoneConfidence = 0.84f;
constexpr float kBankConfidence = 0.62f;
constexpr float kNameConfidence = 0.56f;
// A blank at a space narrower than this share of the line's height is narrower than most
// spaces.
constexpr double kDoubtedGap = 0.5;

struct Patterns {
    std::unique_ptr<icu::RegexPattern> email, idCard, ssn, creditCard, phone, bankAccount, iban;
    std::unique_ptr<icu::RegexPattern> internationalPhone, pairedPhone, longDigitRun;
};

std::unique_ptr<icu::RegexPattern> makeRegex(const char16_t* pattern, uint32_t flags) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(pattern), flags, where, status));
    // The patterns are fixed; one that does not compile is a programming error.
    if (U_FAILURE(status) || !compiled)
        qFatal("[MosaicTool] regex compile failed for %s: %s",
               qUtf8Printable(QString::fromUtf16(pattern)), u_errorName(status));
    return compiled;
}

const Patterns& patterns() {
    static std::once_flag once;
    static Patterns compiled;
    std::call_once(once, [] {
        compiled.email = makeRegex(uR"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})", UREGEX_CASE_INSENSITIVE);
        compiled.idCard = makeRegex(uR"((?<![0-9A-Za-z])\d{17}[0-9Xx](?![0-9A-Za-z]))", 0);
        compiled.ssn = makeRegex(uR"((?<!\d)\d{3}-\d{2}-\d{4}(?!\d))", 0);
        compiled.creditCard = makeRegex(uR"((?<!\d)(?:\d[ -]?){13,19}(?!\d))", 0);
        compiled.phone = makeRegex(
            uR"((?<!\d)(?:\+?\d{1,3}[\s.\-]?)?(?:\(\d{3}\)|\d{3})?[\s.\-]?\d{3,4}[\s.\-]?\d{4}(?!\d))", 0);
        compiled.bankAccount = makeRegex(uR"((?<!\d)(?:\d[ -]?){12,19}(?!\d))", 0);
        // Phone numbers as written outside North America, which the pattern above cuts
        // short or misses: a "+" and the country code, then groups of one to five digits
        // ("+49 30 12345678", "+44 20 7946 0958", "+33 (0)1 23 45 67 89"); and the
        // ten digits of a national number in pairs after its leading 0 ("01 23 45 67 89",
        // "06.12.34.56.78").
        compiled.internationalPhone = makeRegex(
            uR"((?<![\w+])\+\d{1,3}(?:[ .\-]?(?:\(\d{1,4}\)|\d{1,5})){1,6}(?![\d\w]))", 0);
        compiled.pairedPhone = makeRegex(uR"((?<![\d\w])0[1-9](?:[ .\-]?\d{2}){4}(?![\d\w]))", 0);
        // A run of more than the 19 digits of the longest card or account pattern, with
        // single spaces or hyphens: taken whole, it cannot leave its ends readable.
        compiled.longDigitRun = makeRegex(uR"((?<!\d)\d(?:[ -]?\d){19,}(?!\d))", 0);
        // Bank accounts as printed across Europe: country, check digits and 11 to 30
        // letters or digits, run together or in groups of four. The short last group is
        // digits only, so that a word after the number ("… 4992 by") is not taken in.
        compiled.iban = makeRegex(
            // The country and check digits may come as a recogniser misreads them ("1T14"
            // for "IT14", "NLO8" for "NL08", "IT@7" for "IT07"), as long as one of each
            // pair is what it should be; the check decides.
            uR"((?<![0-9A-Za-z])(?:[A-Za-z][A-Za-z0158|]|[0158|][A-Za-z])(?:[0-9][0-9OoQD@Il|ZzSsB]|[OoQD@Il|ZzSsB][0-9])(?:(?: [A-Za-z0-9]{4}){2,7}(?: [0-9]{1,4})?|[A-Za-z0-9]{11,30})(?![0-9A-Za-z]))",
            0);
    });
    return compiled;
}


bool overlaps(int aLocation, int aLength, int bLocation, int bLength) {
    return std::max(aLocation, bLocation) < std::min(aLocation + aLength, bLocation + bLength);
}

QString idCardMask(const QString& text) {
    const std::vector<QString> characters = TextUnits::graphemes(text);
    const std::size_t n = characters.size();
    if (n < 2)
        return QStringLiteral("***");
    return characters[0] + characters[1] + QStringLiteral("***") + characters[n - 2] + characters[n - 1];
}



// Whether an e-mail match is a file name: image assets carry their scale after an "@"
// ("icon@2x.png"), and the endings of files are no top-level domains.
bool looksLikeFileName(const QString& match) {
    static const QSet<QString> endings{"png",  "jpg", "jpeg", "gif",  "bmp", "svg", "webp", "tif", "tiff",
                                       "heic", "ico", "psd",  "pdf",  "txt", "json", "xml", "yaml", "yml",
                                       "csv",  "log", "js",   "css",  "htm", "html", "exe", "dll", "dylib",
                                       "mp3",  "mp4", "wav",  "avif", "jxl", "ttf",  "otf", "woff", "woff2"};
    const qsizetype dot = match.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && endings.contains(match.mid(dot + 1).toLower());
}

// The scan of one line: its text, the ranges hits have claimed and the hits so far.
class LineScan {
public:
    LineScan(const PIIDetector::Line& line, double width, double height)
        : m_line(line), m_width(width), m_height(height),
          m_unicode(reinterpret_cast<const UChar*>(line.text.utf16()), int32_t(line.text.size())),
          m_boundaries(TextUnits::graphemeBoundaries(line.text)) {}

    // Every match of `pattern`, leftmost first, not overlapping each other.
    template <typename Visit> void forEachMatch(const icu::RegexPattern& pattern, Visit visit) {
        forEachMatch(pattern, false, visit);
    }

    // With `preferDigitStart`, a match that begins with the separator before a number is
    // compared with the match that begins at the number itself, and the longer is taken:
    // " 050 2551" (from the space) would otherwise leave "8322" of "050 2551 8322" to
    // no hit at all.
    template <typename Visit> void forEachMatch(const icu::RegexPattern& pattern, bool preferDigitStart, Visit visit) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(m_unicode, status));
        std::unique_ptr<icu::RegexMatcher> other(pattern.matcher(m_unicode, status));
        if (U_FAILURE(status))
            return;
        int64_t from = 0;
        while (from <= m_unicode.length() && matcher->find(from, status) && U_SUCCESS(status)) {
            int start = matcher->start(status);
            int end = matcher->end(status);
            if (U_FAILURE(status) || end <= start)
                break;
            if (preferDigitStart && !m_line.text.at(start).isDigit() && other->find(start + 1, status) &&
                U_SUCCESS(status) && other->start(status) == start + 1 && other->end(status) > end) {
                start = other->start(status);
                end = other->end(status);
            }
            visit(start, end - start);
            from = end;
        }
    }

    bool onCharacters(int location, int length) const {
        return m_boundaries[std::size_t(location)] && m_boundaries[std::size_t(location + length)];
    }
    // The claimed ranges that overlap a range.
    std::vector<std::size_t> overlapping(int location, int length) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < m_claims.size(); ++i)
            if (overlaps(m_claims[i].location, m_claims[i].length, location, length))
                found.push_back(i);
        return found;
    }

    // The pattern pass: each unclaimed match on character boundaries that `accept` masks
    // becomes a hit and claims its range.
    template <typename Accept>
    void pass(const icu::RegexPattern& pattern, PiiKind kind, float confidence, Accept accept) {
        forEachMatch(pattern, [&](int location, int length) {
            if (!overlapping(location, length).empty() || !onCharacters(location, length))
                return;
            if (std::optional<QString> mask = accept(m_line.text.mid(location, length)))
                add(kind, location, length, *mask, confidence);
        });
    }

    // The recogniser reads a space into a gap between letters now and then ("alice.
    // smith@…", "…20091 X", "…560681 149359…"), and a pattern then finds only a part of
    // the item, or none. Each such pass runs again over the text with doubted spaces left
    // out (all of them, and each alone, since leaving out a real one can spoil a match next
    // to it); a match across a left-out space that the pass's check accepts takes the place
    // of the hits of `replaceable` kinds inside it.
    template <typename Doubted, typename Accept>
    void joinedPass(const icu::RegexPattern& pattern, PiiKind kind, float confidence, Doubted doubted,
                    std::initializer_list<PiiKind> replaceable, Accept accept) {
        if (!m_line.spaceWidth)
            return;
        const QString& t = m_line.text;
        std::vector<int> spaces;
        for (int i = 1; i + 1 < t.size(); ++i)
            if (t.at(i) == QLatin1Char(' ') && isEmailCharacter(t.at(i - 1)) && isEmailCharacter(t.at(i + 1)) &&
                doubted(t.at(i - 1), t.at(i + 1), m_line.spaceWidth(i)))
                spaces.push_back(i);
        if (spaces.empty())
            return;
        std::vector<std::vector<int>> variants{spaces};
        if (spaces.size() > 1)
            for (int space : spaces)
                variants.push_back({space});
        for (const std::vector<int>& leftOut : variants) {
            QString joined;
            std::vector<int> source; // where each character of `joined` is in the text
            for (int i = 0; i < t.size(); ++i) {
                if (std::find(leftOut.begin(), leftOut.end(), i) != leftOut.end())
                    continue;
                joined += t.at(i);
                source.push_back(i);
            }
            const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(joined.utf16()), int32_t(joined.size()));
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(unicode, status));
            while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
                const int start = matcher->start(status);
                const int end = matcher->end(status);
                if (U_FAILURE(status) || end <= start)
                    break;
                const int from = source[std::size_t(start)];
                const int to = source[std::size_t(end - 1)] + 1;
                // Only a match across a left-out space is new.
                if (to - from == end - start || !onCharacters(from, to - from))
                    continue;
                const std::optional<QString> mask = accept(joined.mid(start, end - start));
                if (mask && takeOver(from, to - from, replaceable))
                    add(kind, from, to - from, *mask, confidence);
            }
        }
    }
    static bool isEmailCharacter(QChar c) {
        return LineScan::isAsciiAlnum(c) || QStringView(u"._%+-@").contains(c);
    }

    // The joined passes, after the others: addresses, identity numbers, IBANs and cards.
    // The numbers' checks confirm a join, so any space narrower than half the line's height
    // is doubted; an address has no check, and only a space no wider than the gaps between
    // letters, or one beside its separators (".", "@", "_", "-"), is doubted there, so that
    // the words of a sentence around it do not run together.
    void joinedPasses() {
        const Patterns& p = patterns();
        joinedPass(*p.email, PiiKind::email, kEmailConfidence,
                   [](QChar before, QChar after, double width) {
                       static constexpr QStringView kSeparators = u".@_-";
                       return width <= PIIDetector::kLetterGapShare ||
                              (width <= kDoubtedGap && (kSeparators.contains(before) || kSeparators.contains(after)));
                   },
                   {PiiKind::email}, acceptEmail);
        const auto narrow = [](QChar, QChar, double width) { return width <= kDoubtedGap; };
        const std::initializer_list<PiiKind> numbers{PiiKind::phone, PiiKind::creditCard, PiiKind::bankAccount};
        joinedPass(*p.idCard, PiiKind::idCard, kIdCardConfidence, narrow, numbers, [](const QString& s) {
            return PIIDetector::isValidIDNumber(s) ? std::optional(idCardMask(s)) : std::nullopt;
        });
        joinedPass(*p.iban, PiiKind::bankAccount, kBankConfidence, narrow, numbers,
                   [](const QString& s) { return PIIDetector::ibanMask(s); });
        joinedPass(*p.creditCard, PiiKind::creditCard, kCardConfidence, narrow, numbers,
                   [](const QString& s) { return PIIDetector::creditCardMask(s); });
    }

    static std::optional<QString> acceptEmail(const QString& s) {
        return looksLikeFileName(s) ? std::nullopt : std::optional(PIIDetector::maskEmail(s));
    }

    // Pass 5. Besides having 7 to 15 number characters, a run glued to letters on
    // either side is not a phone number but a code ("RR450398992DE", "JJD7469532052"):
    // tracking and reference numbers are written that way, phone numbers never are.
    void phonePass() {
        // The international and paired forms first, so that the general pattern does not
        // take "30 12345678" out of "+49 30 12345678" and leave the country code to the
        // account pass.
        for (const icu::RegexPattern* pattern : {patterns().internationalPhone.get(), patterns().pairedPhone.get()})
            forEachMatch(*pattern, [&](int location, int length) {
                if (!overlapping(location, length).empty() || !onCharacters(location, length))
                    return;
                const QString text = m_line.text.mid(location, length);
                const std::size_t count = numberCharacters(text).size();
                if (count >= 8 && count <= 15)
                    add(PiiKind::phone, location, length, PIIDetector::maskDigits(text, 4), kPhoneConfidence);
            });
        forEachMatch(*patterns().phone, true, [&](int location, int length) {
            if (!overlapping(location, length).empty() || !onCharacters(location, length))
                return;
            const QString text = m_line.text.mid(location, length);
            const std::size_t count = numberCharacters(text).size();
            if (count < 7 || count > 15 || gluedToLetters(location, length))
                return;
            add(PiiKind::phone, location, length, PIIDetector::maskDigits(text, 4), kPhoneConfidence);
        });
    }

    // The run of letters and digits around a bank-account number, when it has the shape
    // of an IBAN (two letters first, 15 to 34 characters): one whose check the recogniser
    // spoiled ("GBOONWBK…" for "GB09NWBK…") still holds the account, and its country,
    // check digits and bank code must not stay readable beside a hit over the digits.
    // Otherwise the number's own range.
    std::pair<int, int> ibanShapedRun(int location, int length) const {
        const QString& t = m_line.text;
        const std::pair<int, int> own(location, location + length);
        // The digits without the separator the pattern may take before or after them; a
        // number written in groups is not one token.
        int from = location;
        int to = location + length;
        while (from < to && !isAsciiAlnum(t.at(from)))
            ++from;
        while (to > from && !isAsciiAlnum(t.at(to - 1)))
            --to;
        for (int i = from; i < to; ++i)
            if (!isAsciiAlnum(t.at(i)))
                return own;
        const int digitsFrom = from;
        while (from > 0 && isAsciiAlnum(t.at(from - 1)))
            --from;
        while (to < t.size() && isAsciiAlnum(t.at(to)))
            ++to;
        const bool shaped = to - from >= 15 && to - from <= 34 && from + 2 <= digitsFrom && t.at(from).isLetter() &&
                            t.at(from + 1).isLetter();
        return shaped ? std::pair(from, to) : own;
    }
    static bool isAsciiAlnum(QChar c) {
        const ushort u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    }

    // An IBAN's shape with a failed check: a capital country code, and mostly digits after
    // it (a word of letters and digits such as a hash is not an account).
    static bool looksLikeIban(const QString& text) {
        if (text.size() < 4 || !text.at(0).isUpper() || !text.at(1).isUpper())
            return false;
        int digits = 0;
        for (int i = 2; i < text.size(); ++i)
            digits += text.at(i).isDigit() ? 1 : 0;
        return digits >= 12;
    }

    bool gluedToLetters(int location, int length) const {
        const QString& t = m_line.text;
        const bool before = location > 0 && t.at(location).isDigit() && t.at(location - 1).isLetter();
        const int end = location + length;
        const bool after = end < t.size() && t.at(end - 1).isDigit() && t.at(end).isLetter();
        return before || after;
    }

    // Pass 6. A 16-digit number in four groups that fails the Luhn check has its first
    // three groups taken by the phone pass, which would leave the last group readable
    // under a redaction the user trusts: a bank account (or IBAN) match whose only
    // overlaps are phone hits (or, for a valid IBAN, card hits) lying inside it takes
    // their place as one hit. A valid identity number that the identity pattern refused
    // (a letter right before it) and the card pass did not take is reported as one
    // instead of being dropped.
    void bankAccountPass() {
        forEachMatch(*patterns().iban, [&](int location, int length) {
            if (!onCharacters(location, length))
                return;
            const QString text = m_line.text.mid(location, length);
            std::optional<QString> mask = PIIDetector::ibanMask(text);
            // A number printed as an IBAN whose check fails (a misprint, or a digit the
            // recogniser misread) is an account number all the same; left to the digit
            // pattern it would keep its country, check digits and last group readable.
            if (!mask && looksLikeIban(text))
                mask = PIIDetector::maskDigits(text, 4);
            if (mask && takeOver(location, length, {PiiKind::phone, PiiKind::creditCard}))
                add(PiiKind::bankAccount, location, length, *mask, kBankConfidence);
        });
        forEachMatch(*patterns().longDigitRun, [&](int location, int length) {
            if (onCharacters(location, length) && takeOver(location, length, {PiiKind::phone, PiiKind::creditCard}))
                add(PiiKind::bankAccount, location, length, PIIDetector::maskDigits(m_line.text.mid(location, length), 4),
                    kBankConfidence);
        });
        forEachMatch(*patterns().bankAccount, [&](int location, int length) {
            if (!onCharacters(location, length))
                return;
            QString text = m_line.text.mid(location, length);
            // A 17-digit run with an X check character after it is an identity number
            // that the digit pattern stopped short of.
            const int end = location + length;
            if (end < m_line.text.size() && (m_line.text.at(end) == QLatin1Char('X') || m_line.text.at(end) == QLatin1Char('x')) &&
                PIIDetector::isValidIDNumber(text + m_line.text.at(end)) && onCharacters(location, length + 1)) {
                if (takeOver(location, length + 1, {}))
                    add(PiiKind::idCard, location, length + 1, idCardMask(text + m_line.text.at(end)), kIdCardConfidence);
                return;
            }
            if (const std::optional<QString> mask = PIIDetector::bankAccountMask(text)) {
                // A lone 12 to 14 digit run stays the phone hit it is; only a number that
                // goes on past the phone hits is taken over.
                if (!reachesPastClaims(location, length))
                    return;
                const auto [from, to] = ibanShapedRun(location, length);
                const bool widened = from != location || to != location + length;
                if (widened && onCharacters(from, to - from) && takeOver(from, to - from, {PiiKind::phone}))
                    add(PiiKind::bankAccount, from, to - from, *mask, kBankConfidence);
                else if (takeOver(location, length, {PiiKind::phone}))
                    add(PiiKind::bankAccount, location, length, *mask, kBankConfidence);
            } else if (PIIDetector::isValidIDNumber(text) && !PIIDetector::passesLuhn(PIIDetector::digitCharacters(text))) {
                if (takeOver(location, length, {}))
                    add(PiiKind::idCard, location, length, idCardMask(text), kIdCardConfidence);
            }
        });
    }

    void namePass() {
        if (m_line.text.isEmpty())
            return;
        for (const PersonalNameTagger::Token& token : PersonalNameTagger::shared().tag(m_line.text)) {
            // Name hits claim nothing, so they never block each other.
            if (!overlapping(token.offset, token.length).empty())
                continue;
            const QString name = m_line.text.mid(token.offset, token.length).trimmed();
            const std::vector<QString> characters = TextUnits::graphemes(name);
            const bool hasLetter = std::any_of(characters.begin(), characters.end(), [](const QString& c) {
                return u_isUAlphabetic(UChar32(TextUnits::firstCodePoint(c)));
            });
            if (characters.size() < 3 || !hasLetter)
                continue;
            DetectedPII hit;
            hit.kind = PiiKind::name;
            hit.boundingBox = PIIDetector::pixelBox(m_line, token.offset, token.length, m_width, m_height);
            hit.maskedDisplayText = characters.front() + QStringLiteral("***");
            hit.confidence = kNameConfidence;
            m_names.push_back(std::move(hit));
        }
    }

    std::vector<DetectedPII> result() {
        std::vector<DetectedPII> all = std::move(m_hits);
        all.insert(all.end(), std::make_move_iterator(m_names.begin()), std::make_move_iterator(m_names.end()));
        return all;
    }

private:
    struct Claim {
        int location = 0;
        int length = 0;
        PiiKind kind = PiiKind::email;
        QUuid hit;
    };

    // Whether a range holds a number character outside every claim it overlaps.
    bool reachesPastClaims(int location, int length) const {
        const std::vector<std::size_t> found = overlapping(location, length);
        if (found.empty())
            return true;
        for (int i = location; i < location + length; ++i) {
            if (!m_line.text.at(i).isDigit())
                continue;
            const bool claimed = std::any_of(found.begin(), found.end(), [&](std::size_t c) {
                return i >= m_claims[c].location && i < m_claims[c].location + m_claims[c].length;
            });
            if (!claimed)
                return true;
        }
        return false;
    }

    // Whether a range can be taken: it overlaps no claim, or only claims of `replaceable`
    // kinds that lie inside it, which are then given up with their hits.
    bool takeOver(int location, int length, std::initializer_list<PiiKind> replaceable) {
        const std::vector<std::size_t> found = overlapping(location, length);
        for (std::size_t i : found) {
            // A claim counts as inside by its letters and digits: the card and phone patterns
            // take a separator before or after the number into their range.
            const Claim& claim = m_claims[i];
            int first = claim.location;
            int last = claim.location + claim.length - 1;
            while (first < last && !m_line.text.at(first).isLetterOrNumber())
                ++first;
            while (last > first && !m_line.text.at(last).isLetterOrNumber())
                --last;
            const bool inside = first >= location && last < location + length;
            if (!inside || std::find(replaceable.begin(), replaceable.end(), claim.kind) == replaceable.end())
                return false;
        }
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            const QUuid id = m_claims[*it].hit;
            std::erase_if(m_hits, [&](const DetectedPII& hit) { return hit.id == id; });
            m_claims.erase(m_claims.begin() + std::ptrdiff_t(*it));
        }
        return true;
    }

    void add(PiiKind kind, int location, int length, const QString& mask, float confidence) {
        DetectedPII hit;
        hit.kind = kind;
        hit.boundingBox = PIIDetector::pixelBox(m_line, location, length, m_width, m_height);
        hit.maskedDisplayText = mask;
        hit.confidence = confidence;
        m_claims.push_back({location, length, kind, hit.id});
        m_hits.push_back(std::move(hit));
    }

    const PIIDetector::Line& m_line;
    double m_width;
    double m_height;
    icu::UnicodeString m_unicode;
    std::vector<bool> m_boundaries;
    std::vector<Claim> m_claims;
    std::vector<DetectedPII> m_hits;
    std::vector<DetectedPII> m_names;
};

} // namespace

std::vector<DetectedPII> scan(const PIIDetector::Line& line, double width, double height) {
    const Patterns& p = patterns();
    LineScan scan(line, width, height);
    scan.pass(*p.email, PiiKind::email, kEmailConfidence, LineScan::acceptEmail);
    scan.pass(*p.idCard, PiiKind::idCard, kIdCardConfidence, [](const QString& s) {
        return PIIDetector::isValidIDNumber(s) ? std::optional(idCardMask(s)) : std::nullopt;
    });
    scan.pass(*p.ssn, PiiKind::ssn, kSsnConfidence,
              [](const QString& s) { return std::optional(PIIDetector::maskDigits(s, 4)); });
    scan.pass(*p.creditCard, PiiKind::creditCard, kCardConfidence,
              [](const QString& s) { return PIIDetector::creditCardMask(s); });
    scan.phonePass();
    scan.bankAccountPass();
    scan.joinedPasses();
    scan.namePass();
    return scan.result();
}

} // namespace vesk::PIILineScan
