#include "analysis/PIIDetector.h"

#include "analysis/OcrSvc.h"
#include "analysis/PersonalNameTagger.h"
#include "analysis/ReadingOrder.h"
#include "analysis/TextUnits.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vesk {
namespace {

using PiiKind = DetectedPII::Kind;

constexpr float kEmailConfidence = 0.96f;
constexpr float kIdCardConfidence = 0.93f;
constexpr float kSsnConfidence = 0.94f;
constexpr float kCardConfidence = 0.92f;
constexpr float kPhoneConfidence = 0.84f;
constexpr float kBankConfidence = 0.62f;
constexpr float kNameConfidence = 0.56f;
constexpr double kDuplicateIoU = 0.55;
constexpr double kSameRowPixels = 6;

struct Patterns {
    std::unique_ptr<icu::RegexPattern> email, idCard, ssn, creditCard, phone, bankAccount, iban;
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
        // Bank accounts as printed across Europe: country, check digits and 11 to 30
        // letters or digits, run together or in groups of four. The short last group is
        // digits only, so that a word after the number ("… 4992 by") is not taken in.
        compiled.iban = makeRegex(
            uR"((?<![0-9A-Za-z])[A-Za-z]{2}[0-9]{2}(?:(?: [A-Za-z0-9]{4}){2,7}(?: [0-9]{1,4})?|[A-Za-z0-9]{11,30})(?![0-9A-Za-z]))",
            0);
    });
    return compiled;
}

std::vector<QString> numberCharacters(const QString& text) {
    std::vector<QString> numbers;
    for (QString& character : TextUnits::graphemes(text))
        if (TextUnits::isNumber(character))
            numbers.push_back(std::move(character));
    return numbers;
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

    // Pass 5. Besides having 7 to 15 number characters, a run glued to letters on
    // either side is not a phone number but a code ("RR450398992DE", "JJD7469532052"):
    // tracking and reference numbers are written that way, phone numbers never are.
    void phonePass() {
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
            const std::optional<QString> mask = PIIDetector::ibanMask(m_line.text.mid(location, length));
            if (mask && takeOver(location, length, {PiiKind::phone, PiiKind::creditCard}))
                add(PiiKind::bankAccount, location, length, *mask, kBankConfidence);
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

// Where the word of symbol `i` begins and ends in the line's text: the symbols of a word
// share its box.
int wordStart(const std::vector<TesseractSymbol>& symbols, std::size_t i) {
    int start = symbols[i].offset;
    for (std::size_t j = i; j-- > 0 && symbols[j].wordBox == symbols[i].wordBox;)
        start = symbols[j].offset;
    return start;
}
int wordEnd(const std::vector<TesseractSymbol>& symbols, std::size_t i) {
    int end = symbols[i].offset + symbols[i].length;
    for (std::size_t j = i + 1; j < symbols.size() && symbols[j].wordBox == symbols[i].wordBox; ++j)
        end = symbols[j].offset + symbols[j].length;
    return end;
}
// Whether text[from, to) holds no letter or digit.
bool onlyPunctuation(const QString& text, int from, int to) {
    for (int i = std::max(from, 0); i < std::min(to, int(text.size())); ++i)
        if (text.at(i).isLetterOrNumber())
            return false;
    return true;
}

QRectF normalized(const QRect& box, double width, double height) {
    return QRectF(box.left() / width, 1.0 - (box.top() + box.height()) / height, box.width() / width,
                  box.height() / height);
}

} // namespace

PIIDetector::PIIDetector(const OcrSvc& ocr) : m_ocr(ocr) {}
PIIDetector::PIIDetector() : m_ocr(OcrSvc::shared()) {}

QFuture<Result<std::vector<DetectedPII>>> PIIDetector::_detect(const QImage& image) const {
    const TesseractSettings settings = OcrSvc::currentSettings();
    const OcrSvc* ocr = &m_ocr;
    // Not on the recogniser's own threads: it hands the bands of the image to them.
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [ocr, image, settings] { return PIIDetector(*ocr).detectNow(image, settings); });
}

Result<std::vector<DetectedPII>> PIIDetector::detectNow(const QImage& image, const TesseractSettings& settings) const {
    Result<std::vector<TesseractDetailedLine>> recognized = m_ocr.recognizeDetailed(image, settings, OcrSvc::Options{});
    if (!recognized)
        return fail(recognized.error());
    const double width = image.width();
    const double height = image.height();
    std::vector<Line> lines;
    lines.reserve(recognized->size());
    for (const TesseractDetailedLine& line : *recognized)
        lines.push_back(lineOf(line, width, height));
    return collectHits(lines, width, height);
}

PIIDetector::Line PIIDetector::lineOf(const TesseractDetailedLine& line, double width, double height) {
    Line scanned;
    scanned.text = line.text;
    scanned.normalizedBox = normalized(line.box, width, height);
    scanned.rangeBox = [symbols = line.symbols, text = line.text, width, height](int offset,
                                                                                int length) -> std::optional<QRectF> {
        QRect united;
        std::size_t first = symbols.size();
        std::size_t last = 0;
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            const TesseractSymbol& symbol = symbols[i];
            if (symbol.offset >= offset && symbol.offset + symbol.length <= offset + length) {
                united = united.isNull() ? symbol.box : united.united(symbol.box);
                first = std::min(first, i);
                last = i;
            }
        }
        if (!united.isNull()) {
            // Symbol boxes are rough, word boxes exact: where the range begins or ends a
            // word it takes the word's edge, and inside a word it reaches to the neighbouring
            // symbol, so that a redaction covers too much rather than too little. Only
            // punctuation between the range and the word's edge ("….net." or "…1303,")
            // counts as ending the word: the line recogniser crowds the last symbols before
            // such a mark several pixels to the left of their ink and gives the mark their
            // place, so the neighbour's edge would leave the last characters readable.
            const TesseractSymbol& begin = symbols[first];
            const TesseractSymbol& end = symbols[last];
            if (begin.beginsWord || onlyPunctuation(text, wordStart(symbols, first), offset))
                united.setLeft(std::min(united.left(), begin.wordBox.left()));
            else if (first > 0)
                united.setLeft(std::min(united.left(), symbols[first - 1].box.right() + 1));
            if (end.endsWord || onlyPunctuation(text, offset + length, wordEnd(symbols, last)))
                united.setRight(std::max(united.right(), end.wordBox.right()));
            else if (last + 1 < symbols.size())
                united.setRight(std::max(united.right(), symbols[last + 1].box.left() - 1));
        }
        if (united.isNull())
            return std::nullopt;
        return normalized(united, width, height);
    };
    return scanned;
}

std::vector<DetectedPII> PIIDetector::collectHits(const std::vector<Line>& lines, double width, double height) {
    std::vector<DetectedPII> hits;
    for (const Line& line : lines) {
        std::vector<DetectedPII> found = scanRecognizedText(line, width, height);
        hits.insert(hits.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return deduplicate(std::move(hits));
}

std::vector<DetectedPII> PIIDetector::scanRecognizedText(const Line& line, double width, double height) {
    const Patterns& p = patterns();
    LineScan scan(line, width, height);
    scan.pass(*p.email, PiiKind::email, kEmailConfidence, [](const QString& s) { return std::optional(maskEmail(s)); });
    scan.pass(*p.idCard, PiiKind::idCard, kIdCardConfidence, [](const QString& s) {
        return isValidIDNumber(s) ? std::optional(idCardMask(s)) : std::nullopt;
    });
    scan.pass(*p.ssn, PiiKind::ssn, kSsnConfidence, [](const QString& s) { return std::optional(maskDigits(s, 4)); });
    scan.pass(*p.creditCard, PiiKind::creditCard, kCardConfidence, [](const QString& s) { return creditCardMask(s); });
    scan.phonePass();
    scan.bankAccountPass();
    scan.namePass();
    return scan.result();
}

QRectF PIIDetector::pixelBox(const Line& line, int offset, int length, double width, double height) {
    QRectF box = line.normalizedBox;
    if (line.rangeBox)
        if (const std::optional<QRectF> ranged = line.rangeBox(offset, length); ranged && !ranged->isEmpty())
            box = *ranged;
    QRectF pixels(box.left() * width, (1.0 - box.bottom()) * height, box.width() * width, box.height() * height);
    pixels.adjust(-4, -3, 4, 3);
    // Outwards to whole pixels, then inside the image. The normalised round trip leaves
    // whole numbers a few ulps off; those must not grow the box by a pixel.
    constexpr double kNoise = 1e-7;
    const double left = std::floor(pixels.left() + kNoise);
    const double top = std::floor(pixels.top() + kNoise);
    const QRectF integral(left, top, std::ceil(pixels.right() - kNoise) - left, std::ceil(pixels.bottom() - kNoise) - top);
    const QRectF image(0, 0, width, height);
    if (integral.right() < image.left() || integral.left() > image.right() || integral.bottom() < image.top() ||
        integral.top() > image.bottom())
        return {};
    const double x0 = std::max(integral.left(), 0.0);
    const double y0 = std::max(integral.top(), 0.0);
    const double x1 = std::min(integral.right(), width);
    const double y1 = std::min(integral.bottom(), height);
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

bool PIIDetector::readingOrderPrecedes(const DetectedPII& a, const DetectedPII& b) {
    const double dy = a.boundingBox.top() - b.boundingBox.top();
    if (std::abs(dy) > kSameRowPixels)
        return dy < 0;
    return a.boundingBox.left() < b.boundingBox.left();
}

std::vector<DetectedPII> PIIDetector::deduplicate(std::vector<DetectedPII> hits) {
    ReadingOrder::sort(hits, [](const DetectedPII& a, const DetectedPII& b) { return a.confidence > b.confidence; });
    std::vector<DetectedPII> kept;
    for (DetectedPII& hit : hits) {
        const QRectF& box = hit.boundingBox;
        if (!(box.width() > 0) || !(box.height() > 0))
            continue;
        const double area = box.width() * box.height();
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const DetectedPII& other) {
            if (other.kind != hit.kind)
                return false;
            const QRectF overlap = box.intersected(other.boundingBox);
            const double shared = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
            const double united = area + other.boundingBox.width() * other.boundingBox.height() - shared;
            return united > 0 && shared / united > kDuplicateIoU;
        });
        if (!duplicate)
            kept.push_back(std::move(hit));
    }
    ReadingOrder::sort(kept, readingOrderPrecedes);
    return kept;
}

QString PIIDetector::maskEmail(const QString& text) {
    const int at = int(text.indexOf(QLatin1Char('@')));
    const QString local = text.left(at);
    const QString domain = text.mid(at + 1);
    const std::vector<QString> characters = TextUnits::graphemes(local);
    const QStringList labels = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return (characters.empty() ? QString() : characters.front()) + QStringLiteral("***@****.") +
           (labels.isEmpty() ? QString() : labels.last());
}

bool PIIDetector::isValidIDNumber(const QString& text) {
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const QString kCheck = QStringLiteral("10X98765432");
    const std::vector<QString> characters = TextUnits::graphemes(text.trimmed().toUpper());
    if (characters.size() != 18)
        return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const int value = TextUnits::wholeNumberValue(characters[std::size_t(i)]);
        if (value < 0)
            return false;
        sum += value * kWeights[i];
    }
    return characters[17] == QString(kCheck.at(sum % 11));
}

QString PIIDetector::digitCharacters(const QString& text) {
    QString digits;
    for (const QString& number : numberCharacters(text))
        digits += number;
    return digits;
}

QString PIIDetector::maskDigits(const QString& text, int keepLast) {
    const std::vector<QString> numbers = numberCharacters(text);
    QString mask = QStringLiteral("**** ");
    const std::size_t keep = std::min(numbers.size(), std::size_t(std::max(keepLast, 0)));
    for (std::size_t i = numbers.size() - keep; i < numbers.size(); ++i)
        mask += numbers[i];
    return mask;
}

bool PIIDetector::passesLuhn(const QString& digits) {
    const std::vector<QString> characters = TextUnits::graphemes(digits);
    if (characters.size() < 13)
        return false;
    int sum = 0;
    bool doubled = false;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
        int value = TextUnits::wholeNumberValue(*it);
        if (value < 0)
            return false;
        if (doubled) {
            value *= 2;
            if (value >= 10)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

std::optional<QString> PIIDetector::creditCardMask(const QString& text) {
    const std::size_t count = numberCharacters(text).size();
    if (count < 13 || count > 19 || !passesLuhn(digitCharacters(text)))
        return std::nullopt;
    return maskDigits(text, 4);
}

std::optional<QString> PIIDetector::bankAccountMask(const QString& text) {
    const std::size_t count = numberCharacters(text).size();
    if (count < 12 || count > 19 || passesLuhn(digitCharacters(text)) || isValidIDNumber(text))
        return std::nullopt;
    return maskDigits(text, 4);
}

std::optional<QString> PIIDetector::ibanMask(const QString& text) {
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    compact = compact.toUpper();
    if (compact.size() < 15 || compact.size() > 34)
        return std::nullopt;
    // ISO 13616: the first four characters moved to the end, letters as 10 to 35, the
    // whole number modulo 97 is 1.
    const QString rearranged = compact.mid(4) + compact.left(4);
    int remainder = 0;
    for (QChar c : rearranged) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            remainder = (remainder * 10 + (u - '0')) % 97;
        else if (u >= 'A' && u <= 'Z')
            remainder = (remainder * 100 + (u - 'A' + 10)) % 97;
        else
            return std::nullopt;
    }
    if (remainder != 1)
        return std::nullopt;
    return QStringLiteral("**** ") + compact.right(4);
}

} // namespace vesk
