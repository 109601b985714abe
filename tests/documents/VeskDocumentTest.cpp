/*
 * Checks how VeskDocument turns an image project into JSON and back, which input it refuses and
 * with which error. Tests either pass small hand-written JSON to loadFromBytes, or build a
 * document in memory and send it through write and load in a temporary folder. Error values are
 * compared as well as success, because a decoding failure, an unsupported version and a broken
 * limit are reported differently. The fixture empties the process-wide AppLogger before a test
 * body runs, so the warnings a load leaves behind can be compared exactly.
 */
#include "LayerSamples.h"

#include "documents/LayerCodec.h"
#include "documents/VeskDocument.h"
#include "documents/VeskDocumentError.h"
#include "foundation/AppLogger.h"
#include "foundation/Error.h"
#include "foundation/InputLimits.h"
#include "layers/CutOutLayer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "support/LogLines.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Lets JSON be typed without escaped quotes: {'version':1} becomes {"version":1}. Every apostrophe
// is replaced, so a value cannot contain one.
QByteArray quoted(std::string text) {
    for (char& c : text)
        if (c == '\'')
            c = '"';
    return QByteArray::fromStdString(text);
}

// GoogleTest builds a new fixture object for each test, so files written under path() are not
// shared between tests. The logger is shared, which is why SetUp has to clear it.
class VeskDocumentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // an invalid folder.
        ASSERT_TRUE(m_dir.isValid());
        AppLogger::shared().setSystemLogWriter([](SystemLogType, const QString&) {});
        AppLogger::shared().setRecentLogs({});
    }
    static QStringList loggedLines() { return test::loggedLines(); }
    QString path(const char* name = "shot.vesk") const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Holds values that are awkward to write: a negative origin, a fractional width, a path with
    // slashes and quotes, and one encoded layer for each sample.
    static VeskDocument sampleDocument() {
        VeskDocument doc;
        doc.baseImagePNG = *VeskDocument::encodePNG(samplePicture(40, 30));
        doc.canvasRect = QRectF(-5, 0, 40.5, 30);
        doc.saveTargetPath = QStringLiteral("/home/u/Pictures/shot \"1\".png");
        for (const LayerSample& sample : layerSamples())
            doc.layers.push_back(*LayerCodec::encode(sample.layer));
        doc.outputScale = ImageOutputScale{0.5, 2};
        // Must come after the loop, since versionFor derives the version from the layers. Both
        // version keys get the same number.
        doc.schemaVersion = doc.version = VeskDocument::versionFor(doc.layers);
        return doc;
    }

    QTemporaryDir m_dir;
};

// A minimal document with `versionKeys` (and any other keys) spliced in.
QByteArray documentWith(const std::string& keys) {
    // The comma is added only when there are extra keys, so "" still gives valid JSON. The empty
    // image is enough here because loading does not decode it; decodeBaseImage does that when
    // asked.
    return quoted("{'baseImagePNG':'','canvasRect':[[0,0],[1,1]]" + (keys.empty() ? "" : "," + keys) + "}");
}

} // namespace

TEST_F(VeskDocumentFixture, WritesCompactSortedTextAndReadsItBack) {
    const VeskDocument doc = sampleDocument();
    ASSERT_TRUE(doc.write(path()));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("{\"baseImagePNG\":\""));
    // Keys come in alphabetical order and slashes are escaped as \/. The 2 is the result of
    // versionFor on the samples, so at least one sample has to need version 2.
    EXPECT_TRUE(text.endsWith(",\"saveTargetPath\":\"\\/home\\/u\\/Pictures\\/shot \\\"1\\\".png\",\"schemaVersion\":2,"
                              "\"version\":2}"))
        << text.right(120).toStdString();
    EXPECT_FALSE(text.contains('\n'));
    const qsizetype layersAt = text.indexOf("\"layers\":");
    const qsizetype scaleAt = text.indexOf("\"outputScale\":{\"x\":0.5,\"y\":2}");
    // A rectangle is stored as an origin pair followed by a size pair, so QRectF(-5, 0, 40.5, 30)
    // becomes [[-5,0],[40.5,30]], with no decimal point on whole numbers.
    EXPECT_TRUE(text.indexOf("\"canvasRect\":[[-5,0],[40.5,30]]") < layersAt && layersAt < scaleAt);

    auto back = VeskDocument::load(path());
    ASSERT_TRUE(back) << back.error().description.toStdString();
    EXPECT_TRUE(*back == doc);
    auto image = back->decodeBaseImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));
    // Loading leaves a layer as a type name and raw bytes, so decoding is tried separately to show
    // that the bytes still make a layer.
    for (const AnyCodableLayer& entry : back->layers)
        EXPECT_TRUE(LayerCodec::decode(entry.type, entry.data)) << entry.type.toStdString();
    EXPECT_TRUE(loggedLines().isEmpty());
}

// The version is taken from schemaVersion, and from version only if the first is missing or null.
// The result must lie between 1 and 2. A cap of 1 in userInfo makes version 2 unsupported, while a
// cap of 5 or a cap given as text leaves version 2 readable.
TEST_F(VeskDocumentFixture, VersionRules) {
    const struct {
        const char* name;
        std::string keys;
        QVariantMap userInfo;
        // Holds either the version or the error, so accepted and refused input can share one
        // table.
        Result<qint64> expected;
    } cases[] = {
        {"older key only", "'version':2", {}, 2},
        {"null schema version falls back", "'schemaVersion':null,'version':1", {}, 1},
        {"schema version wins", "'schemaVersion':1,'version':5", {}, 1},
        {"missing", "", {}, std::unexpected(VeskDocumentError::decodeFailed("missing version"))},
        {"zero", "'schemaVersion':0", {}, std::unexpected(VeskDocumentError::decodeFailed("invalid version"))},
        {"negative", "'schemaVersion':-3,'version':1", {}, std::unexpected(VeskDocumentError::decodeFailed("invalid version"))},
        {"newer", "'schemaVersion':3", {}, std::unexpected(VeskDocumentError::unsupportedVersion(3))},
        {"cap of 1", "'schemaVersion':2", {{VeskDocument::kVersionCap, 1}},
         std::unexpected(VeskDocumentError::unsupportedVersion(2))},
        {"cap of 5 is ignored", "'schemaVersion':2", {{VeskDocument::kVersionCap, 5}}, 2},
        {"cap as text is ignored", "'schemaVersion':2", {{VeskDocument::kVersionCap, QStringLiteral("1")}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = VeskDocument::loadFromBytes(documentWith(c.keys), c.userInfo);
        ASSERT_EQ(doc.has_value(), c.expected.has_value());
        if (doc) {
            // Both fields receive the version that was chosen, not what each key held:
            // schemaVersion 1 beside version 5 loads as 1 and 1.
            EXPECT_EQ(doc->schemaVersion, *c.expected);
            EXPECT_EQ(doc->version, *c.expected);
        } else {
            EXPECT_EQ(doc.error().description, c.expected.error().description);
            EXPECT_EQ(doc.error().code, c.expected.error().code);
        }
    }
    // The loop compares against errors made by the same functions and would not notice changed
    // wording, so the sentence is spelled out once.
    EXPECT_EQ(VeskDocumentError::unsupportedVersion(3).description,
              "Project schema version 3 is newer than this version of Vesk.");
    // A version of the wrong type is a decoding failure like any other.
    auto typed = VeskDocument::loadFromBytes(documentWith("'schemaVersion':'1'"));
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error().code, VeskDocumentError::kDecodeFailed);
}

// Files stay at version 1 unless a layer needs more. An entry raises the version only if its type
// is cutout and its data is a JSON object that carries the pose.
TEST_F(VeskDocumentFixture, VersionTwoOnlyForCutOutsWithAPose) {
    CutOutLayer::Fields band;
    band.rect = QRectF(0, 0, 100, 20);
    auto plain = *LayerCodec::encode(CutOutLayer::make(band));
    // The same fields are reused, so plain has to be encoded before the generation is set;
    // otherwise both layers would carry a pose.
    band.generation = CutOutGeneration{QRectF(0, 0, 20, 100), CutOutOrientation::vertical, 1, false};
    auto turned = *LayerCodec::encode(CutOutLayer::make(band));
    // The same bytes under another type name must not count, so looking at the data alone is not
    // enough.
    const AnyCodableLayer turnedAsOther{"mosaic", turned.data};
    // One entry is cut short and the next is an array that merely contains the word. Both mention
    // quarterTurns, so a plain text search would wrongly give 2, and neither may make versionFor
    // fail.
    const AnyCodableLayer unreadable{"cutout", "{\"quarterTurns\":"};
    const AnyCodableLayer notAnObject{"cutout", "[\"quarterTurns\"]"};

    EXPECT_EQ(VeskDocument::versionFor({}), 1);
    EXPECT_EQ(VeskDocument::versionFor({plain, turnedAsOther, unreadable, notAnObject}), 1);
    EXPECT_EQ(VeskDocument::versionFor({plain, turned}), 2);
}

TEST_F(VeskDocumentFixture, OptionalKeysAndBrokenEntries) {
    auto noLayers = VeskDocument::loadFromBytes(documentWith("'version':1"));
    ASSERT_TRUE(noLayers);
    EXPECT_TRUE(noLayers->layers.empty());
    EXPECT_FALSE(noLayers->saveTargetPath);

    // Each case has a valid version and one broken key, so the failure can only come from that
    // key. In the base64 case the '!' lies outside the base64 alphabet.
    const struct {
        const char* name;
        std::string keys;
    } broken[] = {
        {"entry without data", "'version':1,'layers':[{'type':'arrow'}]"},
        {"data that is not base64", "'version':1,'layers':[{'type':'arrow','data':'e30=!'}]"},
        {"layers as an object", "'version':1,'layers':{}"},
        {"path as a number", "'version':1,'saveTargetPath':5"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        auto doc = VeskDocument::loadFromBytes(documentWith(c.keys));
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().domain, QString::fromLatin1(VeskDocumentError::kDomain));
        EXPECT_EQ(doc.error().code, VeskDocumentError::kDecodeFailed);
        // Only the start is compared, as the rest of the text may depend on what went wrong.
        EXPECT_TRUE(doc.error().description.startsWith("Project file could not be decoded: The data couldn't be read"));
    }
    // Written out in full because documentWith always supplies a canvasRect.
    auto noCanvas = VeskDocument::loadFromBytes(quoted("{'version':1,'baseImagePNG':''}"));
    ASSERT_FALSE(noCanvas);
    EXPECT_EQ(noCanvas.error().code, VeskDocumentError::kDecodeFailed);

    // Unknown keys are ignored, but they still count in the limits.
    EXPECT_TRUE(VeskDocument::loadFromBytes(documentWith("'version':1,'extra':'short'")));
    // The overlong string is reported as a corrupt file, not as a decoding failure, even though
    // its key means nothing to the document.
    auto huge = VeskDocument::loadFromBytes(documentWith("'version':1,'extra':'" + std::string(65'537, 'x') + "'"));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), FileError::readCorruptFile());
}

TEST_F(VeskDocumentFixture, AMalformedOutputScaleIsDroppedWithAWarning) {
    const struct {
        const char* name;
        std::string keys;
        bool warned;
    } cases[] = {
        {"x without y", "'version':1,'outputScale':{'x':2}", true},
        {"a string", "'version':1,'outputScale':'2x'", true},
        {"null", "'version':1,'outputScale':null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines from the previous case would otherwise be counted again, and the null case, which
        // expects none, would fail.
        AppLogger::shared().setRecentLogs({});
        auto doc = VeskDocument::loadFromBytes(documentWith(c.keys));
        ASSERT_TRUE(doc);
        // A bad scale costs only the scale: the document still loads, with the field unset. An
        // explicit null means the same as a missing key and gives no warning.
        EXPECT_FALSE(doc->outputScale);
        const QStringList expected = c.warned ? QStringList{"[VeskDocument] Ignored a malformed output scale field"}
                                              : QStringList{};
        EXPECT_EQ(loggedLines(), expected);
    }
}

// The document is filled in directly, so these checks belong to decodeBaseImage and not to
// loading. A bad canvas is refused even when the image bytes are good, and every refusal gives the
// same missingBaseImage error.
TEST_F(VeskDocumentFixture, BaseImageChecks) {
    const QByteArray png = *VeskDocument::encodePNG(samplePicture(8, 8));
    const struct {
        const char* name;
        QRectF canvas;
        QByteArray image;
        bool decodes;
    } cases[] = {
        {"origin at the limit", QRectF(262'144, 0, 8, 8), png, true},
        {"origin beyond the limit", QRectF(262'144.5, 0, 8, 8), png, false},
        {"zero width", QRectF(0, 0, 0, 8), png, false},
        {"negative width", QRectF(0, 0, -10, 8), png, false},
        {"bytes that are no image", QRectF(0, 0, 8, 8), "hello", false},
        {"no bytes", QRectF(0, 0, 8, 8), QByteArray(), false},
        {"another image format", QRectF(0, 0, 8, 8), [] {
             // Despite the field's name, the bytes need not be PNG. This case depends on Qt's JPEG
             // support; without it nothing is saved and the image cannot be decoded.
             QByteArray jpeg;
             QBuffer buffer(&jpeg);
             buffer.open(QIODevice::WriteOnly);
             samplePicture(8, 8).save(&buffer, "JPG");
             return jpeg;
         }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VeskDocument doc;
        doc.canvasRect = c.canvas;
        doc.baseImagePNG = c.image;
        auto image = doc.decodeBaseImage();
        EXPECT_EQ(image.has_value(), c.decodes);
        if (!image) {
            EXPECT_EQ(image.error(), VeskDocumentError::missingBaseImage());
        }
    }
    EXPECT_EQ(VeskDocument::encodePNG(QImage()).error(), VeskDocumentError::decodeFailed("PNG encode failed"));
}

TEST_F(VeskDocumentFixture, FilesAreHeldToTheImageProjectCap) {
    // A file one byte over the cap is refused before it is read.
    QFile big(path("big.vesk"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sets the length directly, so the test need not build that much content in memory.
    ASSERT_TRUE(big.resize(kImageProjectCap + 1));
    big.close();
    auto loaded = VeskDocument::load(path("big.vesk"));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), FileError::readCorruptFile());

    // A document whose text would pass the cap is not written, and the old file stays.
    ASSERT_TRUE(sampleDocument().write(path()));
    QFile before(path());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    VeskDocument huge;
    huge.canvasRect = QRectF(0, 0, 1, 1);
    // Base64 turns 3 bytes into 4 characters. With a cap of 400, for example, 300 bytes would give
    // 400 characters, and the keys and braces around them push the text over.
    huge.baseImagePNG = QByteArray(kImageProjectCap / 4 * 3, '\0'); // base64 alone fills the cap
    auto written = huge.write(path());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), FileError::writeOutOfSpace());
    QFile after(path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
}

TEST_F(VeskDocumentFixture, ABaseImageBeyondThePixelLimitsIsNotWritten) {
    VeskDocument doc;
    doc.canvasRect = QRectF(0, 0, 1, 1);
    // A single grey row is very wide yet takes only about 256 KB, so the limit is passed without a
    // large allocation.
    doc.baseImagePNG = *VeskDocument::encodePNG(QImage(262'145, 1, QImage::Format_Grayscale8));
    auto written = doc.write(path());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), FileError::readCorruptFile());
    // The refusal must come before anything is created at the path.
    EXPECT_FALSE(QFile::exists(path()));
}
