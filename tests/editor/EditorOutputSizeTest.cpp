/*
 * Follows a typed output size from text to finished image. parseOutputPixelCount turns the text
 * into a number, commitPendingOutputSize turns the pending number into a scale against the canvas
 * and records a step if the scale changes, and renderOutputImage applies the scale to the
 * composite. Texts or sizes that cannot be used leave the scale as it was. The tests on rejected
 * input read the shared log, so they note its length first and look only at later lines.
 */
#include "EditorFixtures.h"

#include "editor/OutputSizeText.h"
#include "foundation/AppLogger.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using namespace vesk::test;

namespace {

// One input with its expected result; nullopt means that the text is refused.
struct ParseCase {
    QString text;
    std::optional<qint64> value;
};

// Returns the messages added after the first `start` ones. The index holds only while the ring has
// dropped nothing since `start` was read by logCount.
std::vector<QString> logsFrom(std::size_t start) {
    QCoreApplication::processEvents(); // the ring is appended on the event loop
    std::vector<QString> lines;
    const auto& logs = AppLogger::shared().recentLogs();
    for (std::size_t i = start; i < logs.size(); ++i)
        lines.push_back(logs[i].msg);
    return lines;
}

// Events are processed before counting, or messages still queued from earlier work would arrive
// later and look like output of the code under test.
std::size_t logCount() {
    QCoreApplication::processEvents();
    return AppLogger::shared().recentLogs().size();
}

} // namespace

TEST(OutputPixelCountText, ParsesOnlyASignedWholeNumber) {
    // Zero and negative numbers are parsed here and refused only at the commit. A value one past
    // the largest qint64 is refused, not clamped. Spaces and tabs around the number are dropped,
    // but a line break is not.
    const ParseCase cases[] = {
        ParseCase{"640", 640}, ParseCase{" 640 ", 640}, ParseCase{"\t640\t", 640},
        ParseCase{QStringLiteral("\u00A0640\u3000"), 640}, // no-break and ideographic spaces
        ParseCase{"+640", 640}, ParseCase{"-5", -5}, ParseCase{"0", 0}, ParseCase{"007", 7},
        ParseCase{"9223372036854775807", std::numeric_limits<qint64>::max()},
        ParseCase{"-9223372036854775808", std::numeric_limits<qint64>::min()},
        ParseCase{"9223372036854775808", std::nullopt}, // overflow
        ParseCase{"640px", std::nullopt}, ParseCase{"6.4e2", std::nullopt},
        ParseCase{"640.0", std::nullopt}, ParseCase{"1,000", std::nullopt}, ParseCase{"6 40", std::nullopt},
        ParseCase{"", std::nullopt}, ParseCase{"   ", std::nullopt}, ParseCase{"+", std::nullopt},
        ParseCase{"-", std::nullopt}, ParseCase{"+-5", std::nullopt}, ParseCase{"\n640", std::nullopt},
        ParseCase{"640\n", std::nullopt}, ParseCase{"0x10", std::nullopt},
        ParseCase{QStringLiteral("\u0661\u0662"), std::nullopt}, // Arabic-Indic digits
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(parseOutputPixelCount(c.text), c.value) << c.text.toStdString();
}

TEST(OutputSize, TypedSizeScalesBothSidesWhenLockedAndOneWhenNot) {
    EditorVM vm(filledImage(300, 200));
    vm.setPendingOutputWidthText(QStringLiteral("150"));
    vm.commitPendingOutputSize(OutputSizeField::width);
    // 150 of 300 is 0.5, and the locked ratio copies it to the height.
    EXPECT_EQ(vm.outputScale(), (ImageOutputScale{0.5, 0.5}));

    EditorVM unlocked(filledImage(300, 200));
    unlocked.setOutputLockRatio(false);
    unlocked.setPendingOutputHeightText(QStringLiteral("150"));
    // Without an argument the commit handles both fields. The width has no text and keeps its
    // scale of 1; the height becomes 150 / 200 = 0.75.
    unlocked.commitPendingOutputSize();
    EXPECT_EQ(unlocked.outputScale(), (ImageOutputScale{1, 0.75}));
    EXPECT_EQ(unlocked.undoStack().size(), 1u);
}

TEST(OutputSize, AThirdRoundsBackToTheTypedWidthAndTheSameScaleTakesNoStep) {
    EditorVM vm(filledImage(300, 200));
    vm.setPendingOutputWidthText(QStringLiteral("100"));
    vm.commitPendingOutputSize();
    EXPECT_EQ(vm.outputScale().x, 100.0 / 300.0);
    // A third has no exact double, so the output size relies on rounding: 300 / 3 gives 100 again,
    // and 200 / 3 = 66.67 becomes 67.
    EXPECT_EQ(vm.outputScale().outputPixelSize(300, 200), QSize(100, 67));
    ASSERT_EQ(vm.undoStack().size(), 1u);

    // The leading space makes the text differ while the number stays 100. The step depends on the
    // scale, not on the text, so no second one is added.
    vm.setPendingOutputWidthText(QStringLiteral(" 100"));
    vm.commitPendingOutputSize();
    EXPECT_EQ(vm.undoStack().size(), 1u);
}

TEST(OutputSize, UnusableTextsAreLoggedClearedAndLeaveTheScale) {
    for (const QString& text : {QStringLiteral("640px"), QStringLiteral("0"), QStringLiteral("-5"),
                               QStringLiteral("6.4e2"), QStringLiteral("   ")}) {
        // Each text gets a new model, so the checks below see only its own effects. Both fields
        // hold the same text, which gives one message per field, width first.
        EditorVM vm(filledImage(300, 200));
        const std::size_t start = logCount();
        vm.setPendingOutputWidthText(text);
        vm.setPendingOutputHeightText(text);
        vm.commitPendingOutputSize();
        EXPECT_EQ(logsFrom(start), (std::vector<QString>{"[ImageInfo] Rejected output size input for width",
                                                         "[ImageInfo] Rejected output size input for height"}))
            << text.toStdString();
        EXPECT_FALSE(vm.pendingOutputWidthText().has_value());
        EXPECT_FALSE(vm.pendingOutputHeightText().has_value());
        EXPECT_EQ(vm.outputScale(), ImageOutputScale{});
        EXPECT_TRUE(vm.undoStack().empty());
    }
}

TEST(OutputSize, TypedWidthIsTheOutputWidthOfACanvasGrownPastTheImageEdge) {
    // A layer dragged past the top-left corner grows the canvas to negative coordinates;
    // the output still covers the whole canvas, so the typed size must measure all of it.
    struct Case {
        // The rectangle set as canvas over the 300 x 200 image; it may reach past the image edge
        // or crop it.
        QRectF canvas;
        QString width;
        QSize output;
    };
    const Case cases[] = {
        {QRectF(-100, 0, 400, 200), QStringLiteral("200"), QSize(200, 100)},
        {QRectF(-100, -50, 400, 250), QStringLiteral("800"), QSize(800, 500)},
        {QRectF(-0.5, 0, 300.5, 200), QStringLiteral("151"), QSize(151, 100)},
        {QRectF(10, 0, 100, 200), QStringLiteral("50"), QSize(50, 100)}, // cropped
    };
    for (const Case& c : cases) {
        EditorVM vm(filledImage(300, 200));
        vm.setCanvasRect(c.canvas);
        const std::optional<QImage> composite = vm.renderComposite();
        ASSERT_TRUE(composite);
        vm.setPendingOutputWidthText(c.width);
        vm.commitPendingOutputSize(OutputSizeField::width);
        const std::optional<QImage> output = vm.renderOutputImage();
        ASSERT_TRUE(output);
        // In the first case 200 of 400 gives 0.5 and a height of 100. Measured against the 300
        // pixels of the image, the scale would be 2/3 and the output 267 wide. In the cropped case
        // 50 of 100 gives 0.5, so the full height of 200 becomes 100.
        EXPECT_EQ(output->size(), c.output) << c.canvas.x() << ',' << c.canvas.y();
        // Equal values show that the typed scale is really applied and has not been set aside for
        // being too large.
        EXPECT_EQ(vm.effectiveOutputScale(), vm.outputScale());
    }
}

TEST(OutputSize, ASizeBeyondThePixelLimitIsRejected) {
    EditorVM vm(filledImage(300, 200));
    // 3,000,000 of 300 is a scale of 10,000; with the ratio locked the height would become
    // 2,000,000, far past the limit.
    vm.setPendingOutputWidthText(QStringLiteral("3000000"));
    vm.commitPendingOutputSize(OutputSizeField::width);
    EXPECT_EQ(vm.outputScale(), ImageOutputScale{});
    // A side of 0 pixels yields no scale, and neither does a base width of 0, which the typed
    // width would have to be divided by.
    EXPECT_FALSE(vm.proposedOutputScale(OutputSizeField::height, 0, QSize(300, 200)).has_value());
    EXPECT_FALSE(vm.proposedOutputScale(OutputSizeField::width, 10, QSize(0, 200)).has_value());
}

TEST(OutputSize, ANilTextLogsAndRecordsNothing) {
    EditorVM vm(filledImage(300, 200));
    const std::size_t start = logCount();
    vm.setPendingOutputHeightText(QStringLiteral("50"));
    // A field without text is not an error, unlike an empty or blank text, so nothing is logged.
    // The height text is not part of this commit and stays pending.
    vm.commitPendingOutputSize(OutputSizeField::width); // only the width, which is nil
    EXPECT_TRUE(logsFrom(start).empty());
    EXPECT_TRUE(vm.undoStack().empty());
    EXPECT_EQ(vm.pendingOutputHeightText(), QStringLiteral("50"));
}

TEST(OutputSize, AScaleThatNoLongerFitsIsIgnoredButKept) {
    // Never drawn, so its pixels are never written.
    EditorVM vm(QImage(4000, 3000, QImage::Format_ARGB32_Premultiplied));
    vm.setOutputScale(4, 4); // 16000 x 12000 is past the pixel limit
    // The stored scale is kept as chosen and only its use falls back to 1:1, so reading
    // outputScale alone does not tell what will be rendered.
    EXPECT_EQ(vm.effectiveOutputScale(), ImageOutputScale{});
    EXPECT_EQ(vm.outputScale(), (ImageOutputScale{4, 4}));

    vm.setOutputScale(0.5, 0.5);
    EXPECT_EQ(vm.effectiveOutputScale(), (ImageOutputScale{0.5, 0.5}));
}

TEST(OutputSize, OutputImageIsTheCompositeAtAUsableScale) {
    EditorVM vm(filledImage(40, 20, Qt::blue));
    const std::optional<QImage> plain = vm.renderOutputImage();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), QSize(40, 20));

    vm.setOutputScale(0.5, 1.5);
    const std::optional<QImage> scaled = vm.renderOutputImage();
    ASSERT_TRUE(scaled);
    // Each side has its own factor: 40 x 0.5 = 20 and 20 x 1.5 = 30.
    EXPECT_EQ(scaled->size(), QSize(20, 30));
    EXPECT_EQ(pixel(*scaled, 10, 15), QColor(Qt::blue));

    vm.setOutputScale(1e6, 1e6); // cannot be made: the unscaled composite
    // The fallback returns an image and not nullopt, so a caller cannot tell from the result alone
    // that the scale was left out.
    const std::optional<QImage> unscaled = vm.renderOutputImage();
    ASSERT_TRUE(unscaled);
    EXPECT_EQ(unscaled->size(), QSize(40, 20));
}

TEST(OutputSize, UndoRestoresTheScaleAndClearsTypedTexts) {
    EditorVM vm(filledImage(300, 200));
    vm.setOutputScale(2, 2);
    vm.setPendingOutputWidthText(QStringLiteral("12"));
    // setOutputScale recorded the step that is undone here. Typing a text records none, so the
    // text is simply dropped.
    vm.undo();
    EXPECT_EQ(vm.outputScale(), ImageOutputScale{});
    EXPECT_FALSE(vm.pendingOutputWidthText().has_value());
}
