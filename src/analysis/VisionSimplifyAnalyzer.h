#pragma once

#include "analysis/DetectedSimplifyObject.h"
#include "analysis/RectangleDetector.h"
#include "analysis/TesseractEngine.h"
#include "foundation/Error.h"

#include <QFuture>
#include <QImage>
#include <QRectF>

#include <vector>

namespace vesk {

class OcrSvc;

// Finds the interface objects of a screenshot for Simplify Auto: rectangles (from the
// rectangle detector) classified with the help of the lines of text inside them, plus
// the lines no rectangle claims, deduplicated and in reading order. Keeps nothing and logs
// nothing.
class VisionSimplifyAnalyzer {
public:
    // A recognised line as the analysis sees it: normalised, origin at the bottom left.
    struct TextObservation {
        QRectF normalizedBox;
        float confidence = 0; // 0 to 1
    };
    struct TextHit {
        QRectF rect; // image pixels, top-left origin
        float confidence = 0;
    };

    // Lines whose text is lower than this share of the image height are not simplified,
    // unless the text is at least kReadableTextHeight pixels high: on a capture of a tall
    // screen at its own scale, interface text is no more than the share.
    static constexpr double kMinimumTextHeight = 0.006;
    static constexpr double kReadableTextHeight = 8;
    // Whether a line whose text is `textHeight` pixels high (from its tallest letters to its
    // descenders, as its font has them) in an image `imageHeight` pixels high is simplified.
    static bool isTallEnough(double textHeight, double imageHeight);

    explicit VisionSimplifyAnalyzer(const OcrSvc& ocr);
    VisionSimplifyAnalyzer();

    // Detects and recognises on a worker; fails with the recogniser's error. GUI thread.
    QFuture<Result<std::vector<DetectedSimplifyObject>>> _analyze(const QImage& image) const;
    // The same, blocking, on the calling thread (not the recogniser's pool).
    Result<std::vector<DetectedSimplifyObject>> analyzeNow(const QImage& image, const TesseractSettings& settings) const;

    // The objects of an image from its rectangle and text observations.
    static std::vector<DetectedSimplifyObject> objectsFrom(const QImage& image,
                                                           const std::vector<RectangleDetector::Observation>& rectangles,
                                                           const std::vector<TextObservation>& texts);

    static std::vector<TextHit> textHits(const std::vector<TextObservation>& texts, double width, double height);
    static std::vector<TextHit> mergeTextRows(std::vector<TextHit> hits, double width, double height);
    static std::vector<DetectedSimplifyObject> rectangleObjects(const QImage& image,
                                                                const std::vector<RectangleDetector::Observation>& rectangles,
                                                                const std::vector<TextHit>& lines);
    static DetectedSimplifyObject::Kind classifyRectangle(bool hasText, const QRectF& rect, double areaShare);
    static CodableColor inferColor(const QImage& image, const QRectF& rect);
    static std::vector<DetectedSimplifyObject> deduplicate(std::vector<DetectedSimplifyObject> objects);

private:
    const OcrSvc& m_ocr;
};

} // namespace vesk
