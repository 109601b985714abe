/*
 * Turns a screenshot into a list of interface objects with a kind, a box, a confidence and a
 * colour. Recognised lines are filtered by text height, normalised, widened and merged into rows;
 * detected rectangles are then classified by their size, shape and nearby rows. Rows that no
 * rectangle claims become text objects, and a last pass drops overlapping duplicates and sorts the
 * rest for reading. The steps after recognition are static and work on their arguments alone, in
 * pixels with a top-left origin once the normalised boxes are converted.
 */
#include "analysis/VisionSimplifyAnalyzer.h"

#include "analysis/OcrSvc.h"
#include "analysis/ReadingOrder.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

using ObjectKind = DetectedSimplifyObject::Kind;

// Outwards to whole pixels; whole numbers a few ulps off (from the normalised round trip)
// stay where they are.
QRectF integral(const QRectF& r) {
    // A left edge of 12.99999999 becomes 13 instead of 12, and a right edge of 20.00000001 stays
    // 20 instead of growing to 21.
    constexpr double kNoise = 1e-7;
    const double left = std::floor(r.left() + kNoise);
    const double top = std::floor(r.top() + kNoise);
    return QRectF(left, top, std::ceil(r.right() - kNoise) - left, std::ceil(r.bottom() - kNoise) - top);
}

// `r` inside the image; the zero rectangle when nothing of it is.
QRectF clipped(const QRectF& r, double width, double height) {
    const double x0 = std::max(r.left(), 0.0);
    const double y0 = std::max(r.top(), 0.0);
    const double x1 = std::min(r.right(), width);
    const double y1 = std::min(r.bottom(), height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRectF outset(const QRectF& r, double dx, double dy) { return r.adjusted(-dx, -dy, dx, dy); }

// Normalised boxes have their origin at the bottom left, so QRectF's bottom(), the larger y, is
// the upper edge on screen. In an image 1000 pixels high, a box from y 0.7 to 0.8 starts at pixel
// row 200.
QRectF pixelsOf(const QRectF& b, double width, double height) {
    return QRectF(b.left() * width, (1.0 - b.bottom()) * height, b.width() * width, b.height() * height);
}

double areaShare(const QRectF& r, double width, double height) {
    const double area = r.width() * r.height();
    return width * height < 1 ? area : area / (width * height);
}

double area(const QRectF& r) { return r.width() * r.height(); }

} // namespace

// Only a reference is kept, so the service must outlive the analyzer.
VisionSimplifyAnalyzer::VisionSimplifyAnalyzer(const OcrSvc& ocr) : m_ocr(ocr) {}
VisionSimplifyAnalyzer::VisionSimplifyAnalyzer() : m_ocr(OcrSvc::shared()) {}

QFuture<Result<std::vector<DetectedSimplifyObject>>> VisionSimplifyAnalyzer::_analyze(const QImage& image) const {
    // The settings are read here, on the caller's thread, and the worker gets its own copy. It
    // also captures the service's address instead of `this`, so the analyzer may be destroyed
    // before the future finishes, but the service may not.
    const TesseractSettings settings = OcrSvc::currentSettings();
    const OcrSvc* ocr = &m_ocr;
    return QtConcurrent::run(QThreadPool::globalInstance(), [ocr, image, settings] {
        return VisionSimplifyAnalyzer(*ocr).analyzeNow(image, settings);
    });
}

Result<std::vector<DetectedSimplifyObject>> VisionSimplifyAnalyzer::analyzeNow(const QImage& image,
                                                                               const TesseractSettings& settings) const {
    // The recogniser refuses an image beyond the pixel budget before anything else looks
    // at its pixels.
    Result<std::vector<TesseractDetailedLine>> lines = m_ocr.recognizeDetailed(image, settings, OcrSvc::Options{});
    if (!lines)
        return fail(lines.error());
    const std::vector<RectangleDetector::Observation> rectangles = RectangleDetector::detect(image, {});
    const double width = image.width();
    const double height = image.height();
    std::vector<TextObservation> texts;
    for (const TesseractDetailedLine& line : *lines) {
        // The text's height, not its box's: a line without descenders ("Costs fell in each
        // office") has a box a third lower than its neighbours of the same size, and on a
        // tall capture it fell below the limit while they did not, to stay uncovered
        // between their boxes.
        if (!isTallEnough(line.textHeight, height))
            continue;
        // The inverse of pixelsOf. The lower edge is top plus height because QRect's bottom() is
        // one pixel less.
        texts.push_back({QRectF(line.box.left() / width, 1.0 - (line.box.top() + line.box.height()) / height,
                                line.box.width() / width, line.box.height() / height),
                         std::clamp(line.confidence / 100.0f, 0.0f, 1.0f)});
    }
    return objectsFrom(image, rectangles, texts);
}

bool VisionSimplifyAnalyzer::isTallEnough(double textHeight, double imageHeight) {
    // The share sets the limit up to a height of about 1333 pixels, and the fixed 8 pixels above
    // that: 6 pixels for an image 1000 high, 8 rather than 12 for one 2000 high.
    return textHeight >= std::min(kMinimumTextHeight * imageHeight, kReadableTextHeight);
}

std::vector<DetectedSimplifyObject> VisionSimplifyAnalyzer::objectsFrom(
    const QImage& image, const std::vector<RectangleDetector::Observation>& rectangles,
    const std::vector<TextObservation>& texts) {
    const double width = image.width();
    const double height = image.height();
    const std::vector<TextHit> lines = mergeTextRows(textHits(texts, width, height), width, height);
    std::vector<DetectedSimplifyObject> objects = rectangleObjects(image, rectangles, lines);
    // Only the objects before this index can claim a line. Text objects are appended to the same
    // vector, and without the limit one row would swallow its close neighbours.
    const std::size_t fromRectangles = objects.size();
    for (const TextHit& line : lines) {
        const bool claimed = std::any_of(objects.begin(), objects.begin() + std::ptrdiff_t(fromRectangles),
                                         [&](const DetectedSimplifyObject& object) {
                                             // The box already includes its kind's margin, so a
                                             // line is claimed a little beyond that margin too.
                                             return outset(object.boundingBox, 10, 8).intersects(line.rect);
                                         });
        if (claimed)
            continue;
        DetectedSimplifyObject text;
        text.kind = ObjectKind::text;
        text.boundingBox = clipped(integral(outset(line.rect, 7, 7)), width, height);
        text.confidence = std::clamp(line.confidence, 0.52f, 0.9f);
        text.inferredColor = inferColor(image, line.rect);
        objects.push_back(std::move(text));
    }
    return deduplicate(std::move(objects));
}

std::vector<VisionSimplifyAnalyzer::TextHit> VisionSimplifyAnalyzer::textHits(const std::vector<TextObservation>& texts,
                                                                              double width, double height) {
    std::vector<TextHit> hits;
    for (const TextObservation& text : texts) {
        const QRectF r = integral(outset(pixelsOf(text.normalizedBox, width, height), 5, 3));
        // The share is taken of the widened box before clipping: in a 1920 by 1080 image it must
        // cover about 62 square pixels.
        if (r.width() < 6 || r.height() < 6 || areaShare(r, width, height) < 0.00003)
            continue;
        hits.push_back({clipped(r, width, height), text.confidence});
    }
    return hits;
}

std::vector<VisionSimplifyAnalyzer::TextHit> VisionSimplifyAnalyzer::mergeTextRows(std::vector<TextHit> hits,
                                                                                   double width, double height) {
    // Centres within 10 pixels count as one row. This is not transitive (0 and 8 tie, 8 and 16
    // tie, 0 and 16 do not), so it is no strict weak ordering, which std::sort would require.
    ReadingOrder::sort(hits, [](const TextHit& a, const TextHit& b) {
        const double dy = a.rect.center().y() - b.rect.center().y();
        if (std::abs(dy) > 10)
            return dy < 0;
        return a.rect.left() < b.rect.left();
    });
    std::vector<TextHit> merged;
    for (const TextHit& hit : hits) {
        if (!merged.empty()) {
            // A hit is compared with the last merged row only, so the sort above must come first.
            TextHit& last = merged.back();
            const double minHeight = std::min(last.rect.height(), hit.rect.height());
            const double maxHeight = std::max(last.rect.height(), hit.rect.height());
            // For heights of 20 and 30 the centres may differ by 15 pixels, and the gap between
            // the boxes may be up to 42.
            const double rowTolerance = std::max(8.0, 0.75 * minHeight);
            const bool sameRow = std::abs(last.rect.center().y() - hit.rect.center().y()) <= rowTolerance;
            const QRectF shared = last.rect.intersected(hit.rect);
            const bool near = hit.rect.left() <= last.rect.right() + std::max(18.0, 1.4 * maxHeight) ||
                              (!shared.isEmpty() && shared.height() >= 0.25 * minHeight);
            if (sameRow && near) {
                // The box grows with every merge, so a row of three hits is widened twice, and the
                // next hit is measured against the widened box.
                last.rect = clipped(integral(outset(last.rect.united(hit.rect), 3, 2)), width, height);
                last.confidence = std::max(last.confidence, hit.confidence);
                continue;
            }
        }
        merged.push_back(hit);
    }
    return merged;
}

std::vector<DetectedSimplifyObject> VisionSimplifyAnalyzer::rectangleObjects(
    const QImage& image, const std::vector<RectangleDetector::Observation>& rectangles, const std::vector<TextHit>& lines) {
    const double width = image.width();
    const double height = image.height();
    std::vector<DetectedSimplifyObject> objects;
    for (const RectangleDetector::Observation& observation : rectangles) {
        const QRectF r = clipped(integral(pixelsOf(observation.normalizedBox, width, height)), width, height);
        const double share = areaShare(r, width, height);
        // Drops specks and areas of 45 percent of the image or more, such as a window's frame. In
        // a 1920 by 1080 image the lower share is about 166 square pixels.
        if (r.width() < 6 || r.height() < 6 || share < 0.00008 || share >= 0.45)
            continue;
        const QRectF reach = outset(r, 8, 8);
        const auto inside = std::count_if(lines.begin(), lines.end(),
                                          [&](const TextHit& line) { return line.rect.intersects(reach); });
        DetectedSimplifyObject object;
        object.kind = classifyRectangle(inside > 0, r, share);
        // Four lines add 0.16; from five on the bonus stays at 0.18.
        const float bonus = inside > 0 ? std::min(0.04f * float(inside), 0.18f) : 0.0f;
        object.confidence = std::clamp(observation.confidence + bonus, 0.45f, 0.98f);
        // The margin depends on the kind, so classification comes first. The colour below is taken
        // from the rectangle without its margin.
        const double margin = DetectedSimplifyObject::outset(object.kind);
        object.boundingBox = clipped(integral(outset(r, margin, margin)), width, height);
        object.inferredColor = inferColor(image, r);
        objects.push_back(std::move(object));
    }
    return objects;
}

DetectedSimplifyObject::Kind VisionSimplifyAnalyzer::classifyRectangle(bool hasText, const QRectF& rect,
                                                                       double areaShare) {
    // Size is tested before text, so a large panel is an image even when it holds lines.
    if (areaShare > 0.08)
        return ObjectKind::image;
    const double w = rect.width();
    const double h = rect.height();
    // Heights below one pixel would inflate the quotient or divide by zero, so the width stands in
    // for it.
    const double aspect = h >= 1 ? w / h : w;
    if (hasText) {
        // With text, 100 by 30 is a button, while 200 by 32 (aspect 6.25) and 100 by 40 (too high)
        // are text fields.
        if (aspect > 4.2 || h > 34)
            return ObjectKind::textField;
        return ObjectKind::button;
    }
    // Without text, 48 by 48 is an icon and 100 by 100 an image; 300 by 30 is a text field, but
    // 300 by 50 an image again.
    if (aspect > 0.72 && aspect < 1.35 && std::max(w, h) <= 72)
        return ObjectKind::icon;
    if (aspect <= 3.5)
        return ObjectKind::image;
    return h <= 40 ? ObjectKind::textField : ObjectKind::image;
}

CodableColor VisionSimplifyAnalyzer::inferColor(const QImage& image, const QRectF& rect) {
    const CodableColor fallback{0.85, 0.85, 0.85, 1};
    const QRectF area = clipped(integral(rect), image.width(), image.height());
    // This must precede the copy: QImage::copy takes a null rectangle to mean the whole image,
    // whose mean would then be returned.
    if (area.isEmpty() || image.isNull())
        return fallback;
    // The exact mean of the area, which a one-pixel downscale only approximates.
    const QImage pixels = image.copy(area.toRect()).convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull())
        return fallback;
    // The matrix wraps the image's memory without copying it, so `pixels` must outlive it. The
    // cast is needed because cv::Mat takes no const pointer; cv::mean only reads.
    const cv::Mat mat(pixels.height(), pixels.width(), CV_8UC4, const_cast<uchar*>(pixels.constBits()),
                      std::size_t(pixels.bytesPerLine()));
    const cv::Scalar mean = cv::mean(mat);
    // Format_RGB32 is B, G, R, A in memory on little-endian machines.
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // On a big-endian machine the bytes run A, R, G, B, so red is channel 1.
    const double red = little ? mean[2] : mean[1];
    const double green = little ? mean[1] : mean[2];
    const double blue = little ? mean[0] : mean[3];
    return CodableColor{std::round(red) / 255.0, std::round(green) / 255.0, std::round(blue) / 255.0, 1};
}

std::vector<DetectedSimplifyObject> VisionSimplifyAnalyzer::deduplicate(std::vector<DetectedSimplifyObject> objects) {
    // The most confident come first, so of two duplicates the one already kept is at least as
    // confident as the one dropped.
    ReadingOrder::sort(objects, [](const DetectedSimplifyObject& a, const DetectedSimplifyObject& b) {
        return a.confidence > b.confidence;
    });
    std::vector<DetectedSimplifyObject> kept;
    for (DetectedSimplifyObject& object : objects) {
        const QRectF& box = object.boundingBox;
        // Removes the zero rectangles that clipping returns for boxes outside the image; the
        // negated form rejects NaN as well.
        if (!(box.width() > 0) || !(box.height() > 0))
            continue;
        const bool dropped = std::any_of(kept.begin(), kept.end(), [&](const DetectedSimplifyObject& other) {
            if (!other.boundingBox.intersects(box))
                return false;
            const QRectF overlap = other.boundingBox.intersected(box);
            const double shared = area(overlap);
            const double united = area(other.boundingBox) + area(box) - shared;
            // Applies across kinds. Two 100 by 40 boxes shifted by 20 pixels share 3200 of 4800
            // square pixels, or 0.67, so the second goes.
            if (united > 0 && shared / united > 0.58)
                return true;
            const double smaller = std::min(area(other.boundingBox), area(box));
            // Catches a box mostly inside another of its kind, where the overlap's share of the
            // union may be small. An icon within an image differs in kind and stays. The less
            // confident box is dropped even if it is the larger.
            return other.kind == object.kind && smaller > 0 && shared / smaller > 0.7;
        });
        if (!dropped)
            kept.push_back(std::move(object));
    }
    // Restores reading order after the sort by confidence; tops within 6 pixels count as one row,
    // ordered from the left.
    ReadingOrder::sort(kept, [](const DetectedSimplifyObject& a, const DetectedSimplifyObject& b) {
        const double dy = a.boundingBox.top() - b.boundingBox.top();
        if (std::abs(dy) > 6)
            return dy < 0;
        return a.boundingBox.left() < b.boundingBox.left();
    });
    return kept;
}

} // namespace vesk
