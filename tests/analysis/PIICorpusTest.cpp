// The sensitive-text detector against the labelled corpus: first on the text alone (each
// line with a synthetic mapper), then drawn as three 1920 × 1080 screenshots and read by
// the real recogniser. Also the detector's failures: an engine that cannot start and an
// image beyond the pixel budget.
#include "analysis/OcrSvc.h"
#include "analysis/PIIDetector.h"

#include "DrawnScreens.h"
#include "foundation/InputLimits.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <map>

namespace vesk::pii_corpus {
namespace {

using Kind = DetectedPII::Kind;

// Horizontal pixels per UTF-16 unit of the text. The scan tests divide hit boxes by it to get text
// offsets back, so the mapper and that arithmetic must share this value and the margin below.
constexpr double kUnit = 10;
constexpr double kLeft = 20;

// Builds a line whose boxes are fractions of the image, with y measured from the bottom edge. Its
// text occupies pixel rows 100 to 120 from the top, so y is 1 - 120 / height. Offset 3 with length
// 4 spans x = 50 to 90 before normalising.
PIIDetector::Line unitLine(const QString& text, double width, double height) {
    auto normalise = [=](double x, double w) { return QRectF(x / width, 1.0 - 120 / height, w / width, 20 / height); };
    PIIDetector::Line line;
    line.text = text;
    line.normalizedBox = normalise(kLeft, text.size() * kUnit);
    // Captures by value, since the mapper is called after this function has returned.
    line.rangeBox = [=](int offset, int length) -> std::optional<QRectF> {
        return normalise(kLeft + offset * kUnit, length * kUnit);
    };
    return line;
}

// Names are held to a lower recall goal than the other kinds, which have fixed patterns or check
// digits to go by.
bool isStructured(Kind kind) { return kind != Kind::name; }

// Whether the range covers every letter and digit of the span (a "+" or bracket may stay
// outside).
bool coversSpan(int offset, int length, const QString& text, const test::LabelledSpan& span) {
    // Only letters and digits of the span are tested, and a range wider than the span passes too.
    // Excess length therefore does not lower recall.
    for (int i = span.offset; i < span.offset + span.length; ++i)
        if (text.at(i).isLetterOrNumber() && (i < offset || i >= offset + length))
            return false;
    return true;
}

// Two separate ratios: labelled and found count spans of the corpus, while hits and correct count
// what the detector returned. One span may be touched by several hits, so found and correct can
// differ.
struct Tally {
    int labelled = 0, found = 0;
    int hits = 0, correct = 0;
    // With nothing labelled the ratio is 1, so a kind that appears only as false hits is judged by
    // precision and not by recall. 49 of 50 just meets a goal of 0.98; 48 of 50 does not.
    double recall() const { return labelled ? double(found) / labelled : 1; }
    double precision() const { return hits ? double(correct) / hits : 1; }
};

TEST(PIICorpus, TextAloneMeetsTheRecallAndPrecisionGoals) {
    const std::vector<test::CorpusLine> corpus = test::loadPiiCorpus(VESK_PII_CORPUS);
    // Empty tallies count as perfect, so a corpus that loaded short or empty has to stop the test
    // here.
    ASSERT_GE(corpus.size(), 300u);
    // Wide enough for 397 units with the margin and the 4 pixels a box grows by. A longer line
    // would be clipped at the image edge, and the length computed from its box would come out
    // short.
    constexpr double width = 4000, height = 400;
    std::map<Kind, Tally> tally;
    Tally structured;
    for (const test::CorpusLine& line : corpus) {
        // One call for each line: all of them lie at the same height, and in a shared call
        // overlapping hits of one kind would be dropped as duplicates.
        const std::vector<DetectedPII> hits =
            PIIDetector::collectHits({unitLine(line.text, width, height)}, width, height);
        for (const test::LabelledSpan& span : line.spans) {
            ++tally[span.kind].labelled;
            const bool found = std::any_of(hits.begin(), hits.end(), [&](const DetectedPII& hit) {
                // Undoes the 4 pixels added on each side: a box with left 16 and width 38 gives
                // offset 0 and length 3.
                const int offset = int((hit.boundingBox.left() + 4 - kLeft) / kUnit);
                const int length = int((hit.boundingBox.width() - 8) / kUnit);
                return hit.kind == span.kind && coversSpan(offset, length, line.text, span);
            });
            tally[span.kind].found += found ? 1 : 0;
            if (!found)
                std::cout << "  missed " << DetectedPIIKinds::toRaw(span.kind).toStdString() << " \""
                          << line.text.mid(span.offset, span.length).toStdString() << "\"\n";
        }
        for (const DetectedPII& hit : hits) {
            const int offset = int((hit.boundingBox.left() + 4 - kLeft) / kUnit);
            const int length = int((hit.boundingBox.width() - 8) / kUnit);
            // Precision asks only for overlap with a span of the same kind. Ranges are half-open:
            // for a span over units 5 to 14, a hit starting at 14 counts and one starting at 15
            // does not.
            const bool correct = std::any_of(line.spans.begin(), line.spans.end(), [&](const test::LabelledSpan& span) {
                return span.kind == hit.kind && offset < span.offset + span.length && span.offset < offset + length;
            });
            // Booked under the kind the detector claimed, so a span reported as the wrong kind
            // costs recall for its label and precision for the claim.
            Tally& t = tally[hit.kind];
            ++t.hits;
            t.correct += correct ? 1 : 0;
            if (isStructured(hit.kind)) {
                ++structured.hits;
                structured.correct += correct ? 1 : 0;
            }
            if (!correct)
                std::cout << "  not labelled: " << DetectedPIIKinds::toRaw(hit.kind).toStdString() << " in \""
                          << line.text.toStdString() << "\"\n";
        }
    }
    int allHits = 0, allCorrect = 0;
    for (const auto& [kind, t] : tally) {
        std::cout << DetectedPIIKinds::toRaw(kind).toStdString() << ": recall " << t.recall() << " (" << t.found << "/"
                  << t.labelled << "), precision " << t.precision() << " (" << t.correct << "/" << t.hits << ")\n";
        allHits += t.hits;
        allCorrect += t.correct;
        if (isStructured(kind)) {
            EXPECT_GE(t.recall(), 0.98) << DetectedPIIKinds::toRaw(kind).toStdString();
        }
    }
    // Pooled over all kinds, names included, so a kind with many hits weighs more than a rare one.
    const double precision = allHits ? double(allCorrect) / allHits : 1;
    std::cout << "overall precision " << precision << " (" << allCorrect << "/" << allHits << ")\n";
    EXPECT_GE(precision, 0.95);
    EXPECT_GE(tally[Kind::name].recall(), 0.8);
    EXPECT_GE(tally[Kind::name].precision(), 0.8);
}

TEST(PIICorpus, DrawnScreensThroughRecognitionBoxTheStructuredItems) {
    const std::vector<test::CorpusScreen> screens = test::drawCorpusScreens(test::loadPiiCorpus(VESK_PII_CORPUS));
    ASSERT_EQ(screens.size(), 3u);
    const TesseractSettings settings = OcrSvc::currentSettings();
    std::map<Kind, Tally> tally;
    for (const test::CorpusScreen& screen : screens) {
        const Result<std::vector<DetectedPII>> hits = PIIDetector().detectNow(screen.image, settings);
        ASSERT_TRUE(hits) << hits.error().description.toStdString();
        for (const test::CorpusLine& line : screen.lines)
            for (const test::LabelledSpan& span : line.spans) {
                // Only the recall fields are filled here; precision is not measured on the drawn
                // screens.
                Tally& t = tally[span.kind];
                ++t.labelled;
                // The drawn ink inside a hit of its kind (a pixel of anti-aliasing spare).
                const QRect ink = span.inkBox.adjusted(1, 1, -1, -1);
                const bool found = std::any_of(hits->begin(), hits->end(), [&](const DetectedPII& hit) {
                    return hit.kind == span.kind && hit.boundingBox.contains(QRectF(ink));
                });
                t.found += found ? 1 : 0;
                if (!found && isStructured(span.kind)) {
                    std::cout << "  missed " << DetectedPIIKinds::toRaw(span.kind).toStdString() << " \""
                              << line.text.mid(span.offset, span.length).toStdString() << "\" ink " << ink.x() << ","
                              << ink.y() << " " << ink.width() << "x" << ink.height() << "\n";
                    // Lists hits of whatever kind touching the missed ink, which tells a wrong
                    // kind or a box cut too tight from text that was not detected at all.
                    for (const DetectedPII& hit : *hits)
                        if (hit.boundingBox.intersects(QRectF(ink)))
                            std::cout << "     hit " << DetectedPIIKinds::toRaw(hit.kind).toStdString() << " "
                                      << hit.boundingBox.x() << "," << hit.boundingBox.y() << " "
                                      << hit.boundingBox.width() << "x" << hit.boundingBox.height() << " "
                                      << hit.maskedDisplayText.toStdString() << "\n";
                }
            }
    }
    // Through recognition every structured kind is held to the same goal as the text alone;
    // names, which the recogniser splits and joins more freely, to theirs.
    for (const auto& [kind, t] : tally) {
        std::cout << DetectedPIIKinds::toRaw(kind).toStdString() << " end to end: recall " << t.recall() << " ("
                  << t.found << "/" << t.labelled << ")\n";
        EXPECT_GE(t.recall(), isStructured(kind) ? 0.98 : 0.8) << DetectedPIIKinds::toRaw(kind).toStdString();
    }
}

TEST(PIIDetection, ImagesWithoutTextAndFailures) {
    const TesseractSettings settings = OcrSvc::currentSettings();
    QImage blank(640, 360, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // No text is a success with an empty list, and so is a null image; callers can tell both from
    // a failed detection.
    const Result<std::vector<DetectedPII>> none = PIIDetector().detectNow(blank, settings);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(PIIDetector().detectNow(QImage(), settings).value().empty());

    // An engine that cannot start fails the detection; no partial list.
    TesseractSettings broken = settings;
    broken.dataPath = QStringLiteral("/nonexistent/tessdata");
    const test::CorpusScreen screen = test::drawCorpusScreens(test::loadPiiCorpus(VESK_PII_CORPUS), {800, 300}, 1)[0];
    EXPECT_FALSE(PIIDetector().detectNow(screen.image, broken));

    // An image beyond the pixel budget is refused before its pixels are read.
    const int side = 20000;
    // Guards the premise: if the budget ever admitted 400 million pixels, the refusal expected
    // below would prove nothing.
    ASSERT_FALSE(checkedPixelSize(side, side));
    const std::size_t bytes = std::size_t(side) * side;
    // Reserves address space without committing memory for 400 million bytes, one for each
    // greyscale pixel. Pages are read-only and get backing only when touched.
    void* pixels = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pixels, MAP_FAILED);
    {
        // QImage wraps this buffer without copying it. The inner scope destroys the image before
        // the mapping is removed.
        const QImage huge(static_cast<const uchar*>(pixels), side, side, side, QImage::Format_Grayscale8);
        EXPECT_FALSE(PIIDetector().detectNow(huge, settings));
    }
    munmap(pixels, bytes);
}

// The detector is a temporary that is gone before the wait begins, so the running job cannot rely
// on it. The wait blocks this thread without running an event loop, so a job needing one here
// would not finish.
TEST(PIIDetection, DetectRunsOffTheGuiThread) {
    const test::CorpusScreen screen = test::drawCorpusScreens(test::loadPiiCorpus(VESK_PII_CORPUS), {900, 200}, 40)[0];
    QFuture<Result<std::vector<DetectedPII>>> future = PIIDetector()._detect(screen.image);
    future.waitForFinished();
    ASSERT_TRUE(future.result());
}

} // namespace
} // namespace vesk::pii_corpus
