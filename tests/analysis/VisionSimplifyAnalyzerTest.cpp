// Interface-object detection: the rules on given rectangles and lines (classification,
// confidence bonus, line merging, unclaimed text, deduplication), then a drawn window
// through the real rectangle detector and recogniser.
#include "analysis/OcrEnginePool.h"
#include "analysis/OcrSvc.h"
#include "analysis/VisionSimplifyAnalyzer.h"

#include "DrawnScreens.h"

#include <gtest/gtest.h>

namespace vesk::simplify_analyzer {
namespace {

using Kind = DetectedSimplifyObject::Kind;
using Analyzer = VisionSimplifyAnalyzer;

// Size in pixels of the image plain() makes and of the space the given rectangles lie in. An area
// of 10 000 square pixels is thus a share of 0.01.
constexpr double kW = 1000, kH = 1000;

// Turns a pixel rectangle measured from the top left into fractions of the image measured from the
// bottom left, the form in which observations are passed in. {100, 100, 300, 60} has its bottom at
// 160 and becomes x 0.1, y 0.84, width 0.3, height 0.06.
QRectF normalised(QRectF pixels) {
    return QRectF(pixels.x() / kW, 1.0 - pixels.bottom() / kH, pixels.width() / kW, pixels.height() / kH);
}

// Shared area over united area, from 0 for boxes apart to 1 for equal ones. Two 100 x 100 boxes
// shifted by 10 share 9000 of 11 000, about 0.82. At least one box must have an area, or the
// division is by zero.
double iou(const QRectF& a, const QRectF& b) {
    const QRectF shared = a.intersected(b);
    const double i = shared.isEmpty() ? 0 : shared.width() * shared.height();
    return i / (a.width() * a.height() + b.width() * b.height() - i);
}

struct ClassifyCase {
    const char* name;
    bool hasText;
    QRectF rect;
    // Part of the image's area, given on its own and not computed from rect, so a row can pair a
    // small rectangle with a large share.
    double share;
    Kind kind;
};

// Most limits are tried from both sides, such as heights 40 and 41 without text, or 34 and 35 with
// it. The first row has text and the size of an icon and still must be an image, so the share
// outranks both. 130 x 30 has an aspect of 4.33, just past 4.2.
TEST(SimplifyClassification, FollowsTheTable) {
    const std::vector<ClassifyCase> cases{
        {"above 8 % is an image", true, {0, 0, 40, 40}, 0.081, Kind::image},
        {"40 x 40 without text is an icon", false, {0, 0, 40, 40}, 0.0016, Kind::icon},
        {"100 x 100 without text is an image", false, {0, 0, 100, 100}, 0.01, Kind::image},
        {"wide, height 40, no text: text field", false, {0, 0, 200, 40}, 0.008, Kind::textField},
        {"wide, height 41, no text: image", false, {0, 0, 200, 41}, 0.008, Kind::image},
        {"text, height 35, aspect 2: text field", true, {0, 0, 70, 35}, 0.002, Kind::textField},
        {"text, height 34, aspect 2: button", true, {0, 0, 68, 34}, 0.002, Kind::button},
        {"text, aspect above 4.2: text field", true, {0, 0, 130, 30}, 0.004, Kind::textField},
        {"flat sliver counts its width as aspect", false, {0, 0, 50, 0.5}, 0.00003, Kind::textField},
    };
    for (const ClassifyCase& c : cases)
        EXPECT_EQ(Analyzer::classifyRectangle(c.hasText, c.rect, c.share), c.kind) << c.name;
}

TEST(SimplifyText, LinesAreSimplifiedByTheHeightOfTheirText) {
    // A share of the image's height, but never more than text anyone reads.
    EXPECT_TRUE(Analyzer::isTallEnough(6, 1000));
    // The arguments are the text's height and the image's. The limit at 1000 is 6, or 0.6 %; the
    // same share of 2160 would be 12.96, so the next two lines hold only because the limit stops
    // at 8.
    EXPECT_FALSE(Analyzer::isTallEnough(5.9, 1000));
    EXPECT_TRUE(Analyzer::isTallEnough(8, 2160)) << "13 px interface text on a 4K screen";
    EXPECT_FALSE(Analyzer::isTallEnough(7.9, 2160));
}

// One flat colour at kW x kH, so that normalised rectangles map back to the pixels they were
// written in.
QImage plain() {
    QImage image(int(kW), int(kH), QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    return image;
}

TEST(SimplifyRectangles, IgnoresHugeAreasAndCapsTheTextBonus) {
    // 45 % of the image is ignored; 10 % is an image.
    const std::vector<RectangleDetector::Observation> rectangles{{normalised({0, 0, 450, 1000}), 0.8f},
                                                                 {normalised({0, 0, 100, 1000}), 0.8f}};
    // Without text lines the size and share decide alone: 100 x 1000 is 10 % of the image, above
    // the 8 % from which everything is an image.
    const std::vector<DetectedSimplifyObject> big = Analyzer::rectangleObjects(plain(), rectangles, {});
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].kind, Kind::image);
    EXPECT_EQ(big[0].boundingBox, QRectF(0, 0, 104, 1000)); // outset 4, clipped

    // Five lines inside: +0.18, not +0.20.
    std::vector<Analyzer::TextHit> lines;
    // The lines are in pixels, unlike the rectangle below. The last runs from 150 to 158, so all
    // five lie inside the field, which ends at 160.
    for (int i = 0; i < 5; ++i)
        lines.push_back({QRectF(110, 110 + i * 10, 50, 8), 0.9f});
    const std::vector<DetectedSimplifyObject> field =
        Analyzer::rectangleObjects(plain(), {{normalised({100, 100, 300, 60}), 0.5f}}, lines);
    ASSERT_EQ(field.size(), 1u);
    EXPECT_FLOAT_EQ(field[0].confidence, 0.68f);
    // 300 x 60 has an aspect of 5, which with text makes a text field; its box then grows by 8 on
    // each side.
    EXPECT_EQ(field[0].kind, Kind::textField);
    EXPECT_EQ(field[0].boundingBox, QRectF(92, 92, 316, 76));
}

struct MergeCase {
    const char* name;
    std::vector<QRectF> hits;
    std::vector<QRectF> lines;
};

// In the first row the union runs from 100 to 207 and grows to 97 to 210, a width of 113. A gap of
// 19 is over the limit, and hits that stay alone keep their rectangle ungrown. The third row is
// given bottom line first and must come back from the top down.
TEST(SimplifyTextRows, MergesWordsOfOneLine) {
    const std::vector<MergeCase> cases{
        // Gap 17 < max(18, 1.4 x 10): one line, grown 3 and 2 and made integral.
        {"near words merge", {{100, 100, 50, 10}, {167, 100, 40, 10}}, {{97, 98, 113, 14}}},
        {"far words stay apart", {{100, 100, 50, 10}, {169, 100, 40, 10}}, {{100, 100, 50, 10}, {169, 100, 40, 10}}},
        {"lines of another row stay apart", {{100, 130, 50, 10}, {100, 100, 50, 10}},
         {{100, 100, 50, 10}, {100, 130, 50, 10}}},
        {"overlapping by a quarter of the height merges", {{100, 100, 50, 20}, {80, 104, 300, 20}},
         {{77, 98, 306, 28}}},
    };
    for (const MergeCase& c : cases) {
        std::vector<Analyzer::TextHit> hits;
        // All hits share one confidence, so only their geometry matters here.
        for (const QRectF& r : c.hits)
            hits.push_back({r, 0.7f});
        std::vector<QRectF> merged;
        for (const Analyzer::TextHit& hit : Analyzer::mergeTextRows(hits, kW, kH))
            merged.push_back(hit.rect);
        // Compares number, order and boxes at once.
        EXPECT_EQ(merged, c.lines) << c.name;
    }
}

// The first line lies within the button, which claims it and gains 0.04 for it: 0.7 becomes 0.74.
// At 120 x 30 the aspect is 4 and the height below 35, so it stays a button. The second line lies
// in no rectangle and becomes a text object, its confidence raised from 0.4 to the floor of 0.52.
TEST(SimplifyObjects, TextInsideAButtonMakesNoTextObject) {
    const std::vector<DetectedSimplifyObject> objects = Analyzer::objectsFrom(
        plain(), {{normalised({100, 100, 120, 30}), 0.7f}},
        {{normalised({112, 108, 60, 14}), 0.95f}, {normalised({100, 400, 300, 16}), 0.4f}});
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].kind, Kind::button);
    EXPECT_FLOAT_EQ(objects[0].confidence, 0.74f);
    EXPECT_EQ(objects[1].kind, Kind::text);
    EXPECT_FLOAT_EQ(objects[1].confidence, 0.52f); // clamped
    // The text line's box: outset 5 and 3 as a hit, then 7 as an object.
    EXPECT_EQ(objects[1].boundingBox, QRectF(88, 390, 324, 36));
    // No observations give an empty list, not a placeholder.
    EXPECT_TRUE(Analyzer::objectsFrom(plain(), {}, {}).empty());
}

// Sets the fields the deduplication tests vary and leaves the others at their defaults.
DetectedSimplifyObject object(Kind kind, QRectF box, float confidence) {
    DetectedSimplifyObject o;
    o.kind = kind;
    o.boundingBox = box;
    o.confidence = confidence;
    return o;
}

TEST(SimplifyDeduplicate, NestedObjectsByKindAndOverlap) {
    // Of different kinds, one inside the other: both stay (IoU 0.25).
    EXPECT_EQ(Analyzer::deduplicate({object(Kind::image, {0, 0, 100, 100}, 0.9f),
                                     object(Kind::button, {10, 10, 50, 50}, 0.8f)})
                  .size(),
              2u);
    // Of one kind: the less confident goes once 70 % of the smaller lies inside.
    const std::vector<DetectedSimplifyObject> same = Analyzer::deduplicate(
        {object(Kind::icon, {0, 0, 100, 100}, 0.6f), object(Kind::icon, {10, 10, 50, 50}, 0.8f)});
    // The small icon lies wholly inside the large one, so one must go; the confidence decides and
    // not the size, and the small one stays.
    ASSERT_EQ(same.size(), 1u);
    EXPECT_FLOAT_EQ(same[0].confidence, 0.8f);
    // Any kinds above 0.58 IoU; zero boxes dropped; reading order with 6 px tolerance.
    const std::vector<DetectedSimplifyObject> mixed = Analyzer::deduplicate(
        {object(Kind::text, {300, 106, 100, 20}, 0.9f), object(Kind::button, {0, 100, 100, 20}, 0.7f),
         object(Kind::image, {300, 107, 98, 20}, 0.6f), object(Kind::icon, {0, 0, 0, 10}, 0.99f)});
    // Text and image share 98 x 19 = 1862 of 2098 square pixels, about 0.89, so the image goes as
    // the less confident. The icon without width goes although its confidence is the highest.
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].kind, Kind::button);
    EXPECT_EQ(mixed[1].kind, Kind::text);
}

// The tested area is half (200, 100, 0) and half (100, 0, 200), which gives the mean (150, 50,
// 100). The rest of the image has another colour, so reading beyond the area would shift the
// result.
TEST(SimplifyColor, InferColorIsTheAreasMean) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 20, 30));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, x < 5 ? QColor(200, 100, 0) : QColor(100, 0, 200));
    const CodableColor mean = Analyzer::inferColor(image, QRectF(0, 0, 10, 10));
    EXPECT_NEAR(mean.r * 255, 150, 0.01);
    EXPECT_NEAR(mean.g * 255, 50, 0.01);
    EXPECT_NEAR(mean.b * 255, 100, 0.01);
    EXPECT_EQ(mean.a, 1);
    // An area outside the image has no pixels to average and gives an opaque light grey.
    const CodableColor empty = Analyzer::inferColor(image, QRectF(200, 200, 10, 10));
    EXPECT_EQ(empty.r, 0.85);
    EXPECT_EQ(empty.a, 1);
}

// Where the bands of a recognition are cut decides what is read at their edges: a window
// must come out the same on a machine of one or two cores as on a larger one.
TEST(SimplifyAnalysis, FindsTheSameObjectsWhateverTheNumberOfEngines) {
    const test::DrawnWindow window = test::drawInterfaceWindow();
    const TesseractSettings settings = OcrSvc::currentSettings();
    // The pool is declared before the OcrSvc that refers to it and so is destroyed after it. The
    // check inside is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value; a failed run returns no objects and shows up in the size comparison.
    const auto analyse = [&](int engines) {
        OcrEnginePool pool(engines);
        const OcrSvc ocr(pool);
        Result<std::vector<DetectedSimplifyObject>> found = Analyzer(ocr).analyzeNow(window.image, settings);
        EXPECT_TRUE(found) << found.error().description.toStdString();
        std::vector<std::pair<Kind, QRectF>> objects;
        for (const DetectedSimplifyObject& o : found.value_or(std::vector<DetectedSimplifyObject>{}))
            objects.emplace_back(o.kind, o.boundingBox);
        return objects;
    };
    const auto onFour = analyse(4);
    // Without this, runs that all found nothing would count as equal.
    ASSERT_FALSE(onFour.empty());
    for (int engines : {1, 2, 3}) {
        const auto objects = analyse(engines);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(objects.size(), onFour.size()) << engines << " engines";
        for (std::size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i].first, onFour[i].first) << engines << " engines, object " << i;
            EXPECT_EQ(objects[i].second, onFour[i].second) << engines << " engines, object " << i;
        }
    }
}

TEST(SimplifyAnalysis, FindsTheObjectsOfADrawnWindow) {
    const test::DrawnWindow window = test::drawInterfaceWindow();
    const Result<std::vector<DetectedSimplifyObject>> found =
        Analyzer().analyzeNow(window.image, OcrSvc::currentSettings());
    ASSERT_TRUE(found) << found.error().description.toStdString();
    // Listed in the log so that a missing match can be compared with what was found.
    for (const DetectedSimplifyObject& o : *found)
        std::cout << "  " << DetectedSimplifyKinds::toRaw(o.kind).toStdString() << " " << o.boundingBox.x() << ","
                  << o.boundingBox.y() << " " << o.boundingBox.width() << "x" << o.boundingBox.height() << " "
                  << o.confidence << "\n";
    for (const test::DrawnObject& drawn : window.objects) {
        // A text box grows twice, by 5 and then 7 at the sides, which makes 12. Above and below it
        // is 3 and 7, so 10; the overlap limit of 0.7 leaves room for the difference.
        const double margin = drawn.kind == Kind::text ? 12 : DetectedSimplifyObject::outset(drawn.kind);
        const QRectF expected = QRectF(drawn.rect).adjusted(-margin, -margin, margin, margin);
        // Kind and place must both fit. Only the drawn objects are looked for, so additional finds
        // do not fail the test.
        const auto match = std::find_if(found->begin(), found->end(), [&](const DetectedSimplifyObject& o) {
            return o.kind == drawn.kind && iou(o.boundingBox, expected) >= 0.7;
        });
        // Ends the test before match is dereferenced below.
        ASSERT_NE(match, found->end()) << DetectedSimplifyKinds::toRaw(drawn.kind).toStdString() << " at "
                                       << drawn.rect.x() << "," << drawn.rect.y();
        if (drawn.kind == Kind::icon) {
            // This colour was taken from the detected box, whose edges may differ a little from
            // the drawn ones, hence the tolerance of 12 steps per channel.
            const QColor color = match->inferredColor.toQColor();
            EXPECT_NEAR(color.red(), drawn.fill.red(), 12);
            EXPECT_NEAR(color.green(), drawn.fill.green(), 12);
            EXPECT_NEAR(color.blue(), drawn.fill.blue(), 12);
        }
        // The drawn fill read back exactly from the drawn outline.
        if (drawn.kind == Kind::button || drawn.kind == Kind::icon) {
            // One pixel is taken off each side so that the border does not enter the mean.
            const QColor exact = Analyzer::inferColor(window.image, QRectF(drawn.rect).adjusted(1, 1, -1, -1)).toQColor();
            if (drawn.kind == Kind::icon) {
                EXPECT_EQ(exact.rgb(), drawn.fill.rgb());
            }
        }
    }

    // An image with nothing on it is a success with an empty list, unlike the failure tested
    // below.
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const Result<std::vector<DetectedSimplifyObject>> nothing = Analyzer().analyzeNow(blank, OcrSvc::currentSettings());
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
}

// With a data path that does not exist no engine can load its models. The analysis must pass that
// on as an error, so that a caller can tell it from a window without objects.
TEST(SimplifyAnalysis, FailsWhenTheRecogniserCannotStart) {
    TesseractSettings broken = OcrSvc::currentSettings();
    broken.dataPath = QStringLiteral("/nonexistent/tessdata");
    EXPECT_FALSE(Analyzer().analyzeNow(test::drawInterfaceWindow({800, 600}).image, broken));
}

} // namespace
} // namespace vesk::simplify_analyzer
