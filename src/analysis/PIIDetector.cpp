#include "analysis/PIIDetector.h"

#include "analysis/InkBounds.h"
#include "analysis/OcrSvc.h"
#include "analysis/PIILineScan.h"
#include "analysis/ReadingOrder.h"
#include "analysis/TextUnits.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {
namespace {

constexpr double kDuplicateIoU = 0.55;
constexpr double kSameRowPixels = 6;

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

// A line's box with the rows below it where a low line ("_") lies, which the recogniser
// leaves out of the line's box.
QRect underlined(const QRect& lineBox) { return lineBox.adjusted(0, 0, 0, lineBox.height() / 3); }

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
    const QImage gray = InkBounds::grayOverWhite(image);
    std::vector<Line> lines;
    lines.reserve(recognized->size());
    for (const TesseractDetailedLine& line : *recognized)
        lines.push_back(lineOf(line, width, height, gray));
    return collectHits(lines, width, height);
}

PIIDetector::Line PIIDetector::lineOf(const TesseractDetailedLine& line, double width, double height,
                                      const QImage& gray) {
    Line scanned;
    scanned.text = line.text;
    scanned.normalizedBox = normalized(line.box, width, height);
    const int maxGap = InkBounds::gapLimit(line.box.height());
    scanned.rangeBox = [symbols = line.symbols, text = line.text, width, height, gray,
                        maxGap](int offset, int length) -> std::optional<QRectF> {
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
        if (!gray.isNull()) {
            // The ink decides, not the recogniser's guess at its symbols: a stroke of the
            // range outside their boxes would stay readable beside the cover. The box grows
            // over blank columns no wider than between letters, whatever the recogniser
            // made of the ink there: a word of its own ("j_ahmed" read "j} ahmed" or
            // "j ahmed"), a space or nothing. A real space is wider, and stops it.
            united = InkBounds::grow(gray, united, maxGap);
        }
        return normalized(united, width, height);
    };
    scanned.spaceWidth = [symbols = line.symbols, gray, lineBox = line.box](int offset) {
        const TesseractSymbol* before = nullptr;
        const TesseractSymbol* after = nullptr;
        for (const TesseractSymbol& symbol : symbols) {
            if (symbol.offset + symbol.length <= offset)
                before = &symbol;
            else if (symbol.offset > offset && !after)
                after = &symbol;
        }
        if (!before || !after || lineBox.height() <= 0)
            return std::numeric_limits<double>::infinity();
        // Between the words' boxes; a word box can leave out a final mark, or a low line
        // the recogniser read as a space, which the ink measure sees.
        const int left = before->wordBox.right() + 1;
        const int right = after->wordBox.left() - 1;
        if (right < left)
            return 0.0;
        const int blank = gray.isNull() ? right - left + 1 : InkBounds(gray, underlined(lineBox)).widestBlank(left, right);
        return double(blank) / lineBox.height();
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
    return PIILineScan::scan(line, width, height);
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
    for (const QString& number : PIILineScan::numberCharacters(text))
        digits += number;
    return digits;
}

QString PIIDetector::maskDigits(const QString& text, int keepLast) {
    const std::vector<QString> numbers = PIILineScan::numberCharacters(text);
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
    const std::size_t count = PIILineScan::numberCharacters(text).size();
    if (count < 13 || count > 19 || !passesLuhn(digitCharacters(text)))
        return std::nullopt;
    return maskDigits(text, 4);
}

std::optional<QString> PIIDetector::bankAccountMask(const QString& text) {
    const std::size_t count = PIILineScan::numberCharacters(text).size();
    if (count < 12 || count > 19 || passesLuhn(digitCharacters(text)) || isValidIDNumber(text))
        return std::nullopt;
    return maskDigits(text, 4);
}

std::optional<QString> PIIDetector::ibanMask(const QString& text) {
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    if (compact.size() < 15 || compact.size() > 34)
        return std::nullopt;
    // The country and check digits as a recogniser misreads them.
    for (int i = 0; i < 2; ++i)
        compact[i] = PIILineScan::letterLookalike(compact.at(i));
    for (int i = 2; i < 4; ++i)
        compact[i] = PIILineScan::digitLookalike(compact.at(i));
    compact = compact.toUpper();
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
