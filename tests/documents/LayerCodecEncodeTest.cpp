/*
 * Checks when LayerCodec::encode refuses a layer, which error it returns and what it logs. Small
 * builders make layers with one property out of line, and the tests compare the error and the
 * captured log lines exactly or by their fixed parts. Refusals fall into four groups: numbers that
 * are not finite, layers of no known kind, values beyond the read limits and bitmaps that PNG
 * cannot hold. The logger is shared, so its recent lines have to be cleared before each
 * expectation about them.
 */
#include "documents/LayerCodec.h"
#include "documents/VeskDocumentError.h"
#include "foundation/AppLogger.h"
#include "foundation/Error.h"
#include "foundation/JsonWriter.h"
#include "layers/MagnifyLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/PenLayer.h"
#include "layers/RegionFillLayer.h"
#include "layers/StepLayer.h"
#include "layers/TextLayer.h"

#include <QCoreApplication>

#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vesk;

namespace {

class LayerCodecEncode : public ::testing::Test {
protected:
    // The writer is replaced by one that does nothing, so expected failures stay out of the system
    // log. Clearing the recent lines keeps output from earlier tests out of the exact comparisons.
    void SetUp() override {
        AppLogger::shared().setSystemLogWriter([](SystemLogType, const QString&) {});
        AppLogger::shared().setRecentLogs({});
    }
    static QStringList loggedLines() { return test::loggedLines(); }
};

// The change runs on the fields before make, so the layer is built from the altered values and
// differs from a plain "hello" in just what the caller touched.
LayerPtr textLayer(const std::function<void(TextLayer::Fields&)>& change) {
    TextLayer::Fields f;
    f.text = QStringLiteral("hello");
    f.color = {0, 0, 0, 1};
    change(f);
    return TextLayer::make(f);
}

LayerPtr pastedImage(QImage image) { return PasteImageLayer::make({std::move(image), QRectF(0, 0, 10, 10)}); }

// The mask rect stays 4 by 4 whatever the mask's size, so a case can vary the bitmap alone.
LayerPtr regionFill(QImage mask) {
    RegionFillLayer::Fields f;
    f.mask = std::move(mask);
    f.maskRect = QRectF(0, 0, 4, 4);
    return RegionFillLayer::make(f);
}

} // namespace

TEST_F(LayerCodecEncode, ANumberThatIsNotFiniteFailsAndIsLogged) {
    PenLayer::Fields f;
    // One NaN coordinate among finite ones is enough to fail the whole layer.
    f.points = {{0, 0}, {std::nan(""), 1}};
    auto stored = LayerCodec::encode(PenLayer::make(f));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), CoderError::invalidValue());
    EXPECT_EQ(loggedLines(), QStringList{"[LayerCodec] encode failed for PenLayer: vesk.coder code=4866"});
}

TEST_F(LayerCodecEncode, ALayerOfNoKnownKindFailsQuietly) {
    // A bare DrawingLayer claims the arrow tool but is no ArrowLayer, so the tool kind alone must
    // not get it encoded. Like a null pointer, it fails without a log line, unlike the other
    // refusals here.
    auto bare = std::make_shared<const DrawingLayer>(ToolKind::arrow, DrawingLayer::Base{});
    EXPECT_FALSE(LayerCodec::encode(bare));
    EXPECT_FALSE(LayerCodec::encode(nullptr));
    EXPECT_TRUE(loggedLines().isEmpty());
}

// Reading holds payloads to the input limits and one bad layer fails a whole project, so
// a layer beyond them is refused when it is saved, not when the project is next opened.
TEST_F(LayerCodecEncode, LayersBeyondTheReadLimitsAreNotSaved) {
    StepLayer::Fields bigStep;
    bigStep.radius = 5000;
    MagnifyLayer::Fields zoomed;
    zoomed.size = QSizeF(50, 50);
    zoomed.zoomLevel = 100;
    // The copy takes the zoom back down to 2, so that its width is the one value out of range; the
    // layer above breaks the zoom limit alone.
    MagnifyLayer::Fields wide = zoomed;
    wide.zoomLevel = 2;
    wide.size = QSizeF(300'000, 10);
    // Text is limited in UTF-8 bytes, not characters: 21,846 euro signs of three bytes each make
    // 65,538 bytes, two over the limit. The pasted image is one pixel too wide for the limits yet
    // well within what PNG can hold, so the refusal comes from the limits and not from the image
    // encoder.
    const struct {
        const char* name;
        LayerPtr layer;
    } beyond[] = {
        {"text over 65,536 bytes", textLayer([](auto& f) { f.text = QString(65'537, u'x'); })},
        {"text of 21,846 three-byte characters", textLayer([](auto& f) { f.text = QString(21'846, QChar(0x20AC)); })},
        {"font size above 4,096", textLayer([](auto& f) { f.fontSize = 4096.5; })},
        {"family name over 65,536 bytes", textLayer([](auto& f) { f.fontFamily = QString(70'000, u'f'); })},
        {"position beyond 1e9", textLayer([](auto& f) { f.position = QPointF(2e9, 0); })},
        {"step radius above 4,096", StepLayer::make(bigStep)},
        {"zoom above 64", MagnifyLayer::make(zoomed)},
        {"loupe wider than 262,144", MagnifyLayer::make(wide)},
        {"pasted image wider than 262,144", pastedImage(QImage(262'145, 1, QImage::Format_ARGB32_Premultiplied))},
    };
    for (const auto& c : beyond) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of one below belongs to this layer alone.
        AppLogger::shared().setRecentLogs({});
        auto stored = LayerCodec::encode(c.layer);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().domain, QString::fromLatin1(CoderError::kDomain));
        EXPECT_EQ(stored.error().code, CoderError::kInvalidValue);
        EXPECT_TRUE(stored.error().description.contains("outside the limits of a project file"));
        ASSERT_TRUE(stored.error().underlying);
        // The outer error says that saving failed; the underlying one is the corrupt-file error.
        EXPECT_EQ(*stored.error().underlying, FileError::readCorruptFile());
        const QStringList lines = loggedLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("[LayerCodec] encode failed for ")) << lines[0].toStdString();
    }

    // At the limits a layer is saved, and opens again.
    const LayerPtr atLimits[] = {
        textLayer([](auto& f) { f.text = QString(65'536, u'x'); }),
        textLayer([](auto& f) { f.fontSize = 4096; }),
        pastedImage(QImage(262'144, 1, QImage::Format_ARGB32_Premultiplied)),
    };
    for (const LayerPtr& layer : atLimits) {
        auto stored = LayerCodec::encode(layer);
        ASSERT_TRUE(stored) << stored.error().description.toStdString();
        // Decoding as well shows that writer and reader accept the same boundary values: 65,536
        // bytes, size 4096 and 262,144 pixels.
        EXPECT_TRUE(LayerCodec::decode(stored->type, stored->data));
    }
}

// A bitmap that cannot be encoded used to be stored as empty bytes, which no reader can
// turn back into a layer.
TEST_F(LayerCodecEncode, ABitmapThatCannotBeEncodedFailsTheLayer) {
    // The images of 1,000,001 pixels are also beyond the 262,144 width limit of the test above,
    // yet the PNG error is the one expected. The bitmap therefore has to be encoded before the
    // limits are applied, and swapping those steps would change the error.
    const struct {
        const char* name;
        LayerPtr layer;
        const char* className;
    } cases[] = {
        {"null pasted image", pastedImage(QImage()), "PasteImageLayer"},
        {"null mask", regionFill(QImage()), "RegionFillLayer"},
        // PNG's encoder takes at most 1,000,000 pixels a row.
        {"pasted image wider than PNG allows", pastedImage(QImage(1'000'001, 1, QImage::Format_ARGB32_Premultiplied)),
         "PasteImageLayer"},
        {"mask wider than PNG allows", regionFill(QImage(1'000'001, 1, QImage::Format_Grayscale8)), "RegionFillLayer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppLogger::shared().setRecentLogs({});
        auto stored = LayerCodec::encode(c.layer);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error(), VeskDocumentError::decodeFailed("PNG encode failed"));
        EXPECT_EQ(loggedLines(),
                  QStringList{QStringLiteral("[LayerCodec] encode failed for %1: vesk.document code=2").arg(c.className)});
    }
}
