#pragma once

#include "analysis/DetectedPII.h"
#include "analysis/TesseractEngine.h"
#include "foundation/Error.h"

#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class OcrSvc;

// Finds sensitive text in an image for Smart Redact: recognises the text once, scans every
// line with six patterns and a name pass in a fixed order (PIILineScan), masks each hit,
// boxes it in pixels over all the ink of its characters, drops near-duplicates of a kind
// and returns the hits in reading order. Nothing is logged or stored: the unmasked text of
// a hit never leaves scanRecognizedText.
class PIIDetector {
public:
    // One recognised line as the scan sees it: its text, its box normalised with the origin
    // at the bottom left, and the normalised box of a UTF-16 range of the text (none when
    // the recogniser has none for it).
    struct Line {
        QString text;
        QRectF normalizedBox;
        std::function<std::optional<QRectF>(int offset, int length)> rangeBox;
        // How wide the blank in the image is at the space at `offset` of the text, as a
        // share of the line's height: about a third and more for a space, less for a gap
        // between letters that the recogniser read as one. None: every space is taken as
        // read.
        std::function<double(int offset)> spaceWidth;
    };

    // A blank between two words no wider than this share of the line's height is a gap
    // between letters, not a space.
    static constexpr double kLetterGapShare = 0.2;

    explicit PIIDetector(const OcrSvc& ocr);
    PIIDetector();

    // Recognises and scans `image` on a worker; fails with the recogniser's error (an engine
    // that cannot start, an image beyond the pixel budget). GUI thread.
    QFuture<Result<std::vector<DetectedPII>>> _detect(const QImage& image) const;
    // The same, blocking, on the calling thread (not the recogniser's pool).
    Result<std::vector<DetectedPII>> detectNow(const QImage& image, const TesseractSettings& settings) const;

    // The hits of a set of recognised lines: every line scanned, then deduplicated.
    static std::vector<DetectedPII> collectHits(const std::vector<Line>& lines, double width, double height);
    static std::vector<DetectedPII> scanRecognizedText(const Line& line, double width, double height);
    static QRectF pixelBox(const Line& line, int offset, int length, double width, double height);
    static std::vector<DetectedPII> deduplicate(std::vector<DetectedPII> hits);
    static bool readingOrderPrecedes(const DetectedPII& a, const DetectedPII& b);
    // A recogniser line in the scan's terms: boxes normalised, a range boxed by the union of
    // the symbols inside it grown to the ink they cover in `gray` (the recognised image as
    // 8-bit gray; none: the symbols' boxes as they are).
    static Line lineOf(const TesseractDetailedLine& line, double width, double height, const QImage& gray = {});

    // Checks and masks.
    static QString maskEmail(const QString& text);
    static bool isValidIDNumber(const QString& text);
    static QString digitCharacters(const QString& text);
    static QString maskDigits(const QString& text, int keepLast);
    static bool passesLuhn(const QString& digits);
    static std::optional<QString> creditCardMask(const QString& text);
    static std::optional<QString> bankAccountMask(const QString& text);
    // An IBAN (spaces allowed) whose ISO 13616 check gives 1: "**** " and its last four.
    static std::optional<QString> ibanMask(const QString& text);

private:
    const OcrSvc& m_ocr;
};

} // namespace vesk
