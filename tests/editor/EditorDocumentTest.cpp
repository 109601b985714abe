/*
 * Checks what survives the trip from an editor model to a project file and back, and when the
 * model counts as having unsaved changes. The usual path is to build an EditorVM, call
 * writeDocument, then read the file either as a plain VeskDocument record or through
 * EditorVM::load as a new model. The dirty tests follow the state fingerprint, which is built from
 * the layers, canvas, output scale and base image identity. Other tests cover the two caches
 * behind saving, layer records and the base PNG, by comparing buffer addresses. The remainder feed
 * in states and files that must be refused, some of them written byte by byte.
 */
#include "EditorFixtures.h"

#include "documents/LayerCodec.h"
#include "documents/VeskDocument.h"
#include "documents/VeskDocumentError.h"
#include "editor/EditorFingerprint.h"
#include "editor/LayerRecordCache.h"
#include "foundation/AppLogger.h"
#include "layers/CutOutLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/RegionFillLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using namespace vesk::test;

namespace {

// googletest builds a new fixture for each test, so each one starts with an empty directory and
// the same file names can be used again without clashes. The directory is removed together with
// the fixture.
class EditorDocumentTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }

    // Saves `vm` and reads the file back as a plain project record.
    VeskDocument saved(EditorVM& vm, const char* name = "doc.vesk") {
        // Using the same name again overwrites the earlier file.
        const QString file = path(name);
        EXPECT_TRUE(vm.writeDocument(file));
        auto document = VeskDocument::load(file);
        EXPECT_TRUE(document);
        // The ASSERT macros cannot be used in a function that returns a value, so a failed load is
        // reported by the EXPECT above and the test goes on with an empty record.
        return document.value_or(VeskDocument{});
    }

    // A project file with the given layer records over a small opaque image.
    QString projectWith(std::vector<AnyCodableLayer> layers, std::optional<QString> saveTarget = std::nullopt) {
        // The record is filled in directly instead of through an EditorVM, so it can carry layer
        // records and save targets that a model would not produce, such as an unknown layer kind.
        VeskDocument document;
        document.baseImagePNG = *VeskDocument::encodePNG(filledImage(40, 30, Qt::gray));
        document.canvasRect = QRectF(0, 0, 40, 30);
        document.layers = std::move(layers);
        document.saveTargetPath = std::move(saveTarget);
        // Each call writes to the same name, so a project has to be loaded before the next one is
        // made.
        const QString file = path("made.vesk");
        EXPECT_TRUE(document.write(file));
        return file;
    }

    QTemporaryDir m_dir;
};

// A cut-out layer with or without its generation. That one field decides the version of the saved
// project, so both forms share the same rectangle.
std::shared_ptr<const CutOutLayer> band(bool withGeneration) {
    CutOutLayer::Fields fields;
    fields.rect = QRectF(0, 100, 300, 30);
    if (withGeneration)
        fields.generation = CutOutGeneration{QRectF(0, 100, 300, 30), CutOutOrientation::horizontal, 1, false};
    return CutOutLayer::make(fields);
}

} // namespace

TEST_F(EditorDocumentTest, SaveAndLoadGiveTheSameDocument) {
    EditorVM vm(splitImage(300, 200, 150, Qt::red, Qt::blue));
    // Five different layer kinds, so that the round trip goes through a separate codec path for
    // each of them.
    vm.setLayers({box({10, 10, 40, 40}, Qt::green), eraser({{200, 20}, {250, 60}}, 12),
                  mosaic({120, 80, 60, 60}, MosaicStyle::gaussian, 8), arrow({20, 180}, {280, 120}, 6),
                  loupe({60, 120}, {60, 60}, 2, {90, -40})});
    // The origin lies left of the image and the canvas is taller than its 200 rows, so neither
    // value could be rebuilt from the image size alone.
    vm.setCanvasRect(QRectF(-20, 0, 320, 210));
    vm.setSaveTargetPath(QStringLiteral("/tmp/shot.png"));
    ASSERT_TRUE(vm.writeDocument(path("doc.vesk")));
    EXPECT_FALSE(vm.hasUnsavedChanges());

    auto loaded = EditorVM::load(path("doc.vesk"));
    ASSERT_TRUE(loaded) << describeErrorChain(loaded.error()).toStdString();
    EditorVM& copy = **loaded;
    EXPECT_FALSE(copy.hasUnsavedChanges());
    // Opening a project is not an edit: the loaded model starts without undo steps.
    EXPECT_TRUE(copy.undoStack().empty());
    EXPECT_EQ(copy.canvasRect(), vm.canvasRect());
    EXPECT_EQ(copy.saveTargetPath(), vm.saveTargetPath());
    ASSERT_EQ(copy.layers().size(), vm.layers().size());
    // Loading makes new layer objects, so pointers would differ. The encoded records are compared
    // instead, index by index, which also checks the order.
    for (std::size_t i = 0; i < vm.layers().size(); ++i)
        EXPECT_EQ(*LayerCodec::encode(copy.layers()[i]), *LayerCodec::encode(vm.layers()[i]));
    EXPECT_EQ(*copy.renderComposite(), *vm.renderComposite());
}

TEST_F(EditorDocumentTest, UnitScaleIsLeftOutAndOtherScalesAreWritten) {
    EditorVM vm(filledImage(40, 30));
    EXPECT_EQ(saved(vm).outputScale, std::nullopt);

    // A scale stored in a project comes back, and is written again.
    VeskDocument document = saved(vm);
    // The two factors differ, so a swap of the axes on the way in or out would show.
    document.outputScale = ImageOutputScale{1.0, 2.0};
    ASSERT_TRUE(document.write(path("scaled.vesk")));
    auto loaded = EditorVM::load(path("scaled.vesk"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)->outputScale(), (ImageOutputScale{1.0, 2.0}));
    EXPECT_EQ(saved(**loaded, "again.vesk").outputScale, (ImageOutputScale{1.0, 2.0}));
}

// The file states version 2 only when a layer needs it: a box or a plain cut-out gives 1, and one
// cut-out with a generation raises the whole document to 2, whatever else is in the list.
TEST_F(EditorDocumentTest, VersionTwoOnlyForACutOutWithItsGeneration) {
    struct Case {
        const char* name;
        LayerList layers;
        qint64 version;
    };
    const Case cases[] = {
        {"no cut-out", {box({0, 0, 10, 10})}, 1},
        {"plain cut-out", {band(false)}, 1},
        {"turned cut-out", {box({0, 0, 10, 10}), band(true)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorVM vm(filledImage(300, 200));
        vm.setLayers(c.layers);
        const VeskDocument document = saved(vm);
        // Both version fields carry the same number and have to change together.
        EXPECT_EQ(document.schemaVersion, c.version);
        EXPECT_EQ(document.version, c.version);
    }
}

TEST_F(EditorDocumentTest, DirtyTestOfALoadedProject) {
    EditorVM original(filledImage(40, 30));
    ASSERT_TRUE(original.writeDocument(path("doc.vesk")));
    auto loaded = EditorVM::load(path("doc.vesk"));
    ASSERT_TRUE(loaded);
    EditorVM& vm = **loaded;
    EXPECT_FALSE(vm.hasUnsavedChanges());
    vm.addLayer(box({1, 1, 5, 5}));
    EXPECT_TRUE(vm.hasUnsavedChanges());
    vm.undo(); // the same state again fingerprints the same
    EXPECT_FALSE(vm.hasUnsavedChanges());

    // A new base image is a change even with no layer touched.
    ASSERT_TRUE(vm.applyCutOut(CutOutOrientation::horizontal, CutOutEdgeStyle::straight, {0, 10, 40, 8}, 1, 1));
    EXPECT_TRUE(vm.hasUnsavedChanges());
    // Saving makes the current state the new clean one, cut-out included.
    ASSERT_TRUE(vm.writeDocument(path("doc.vesk")));
    EXPECT_FALSE(vm.hasUnsavedChanges());
}

TEST_F(EditorDocumentTest, DirtyTestOfAFreshCapture) {
    EditorVM vm(filledImage(40, 30));
    EXPECT_FALSE(vm.hasUnsavedChanges());
    vm.addLayer(box({1, 1, 5, 5}));
    vm.undo();
    EXPECT_FALSE(vm.hasUnsavedChanges()); // no layers, no undo step, uncropped, unit scale
    // The image is 40 wide and the canvas now 30. A crop alone makes an unsaved capture dirty,
    // though it has no layers.
    vm.setCanvasRect(QRectF(0, 0, 30, 30));
    EXPECT_TRUE(vm.hasUnsavedChanges());
}

TEST_F(EditorDocumentTest, KeptLayerRecordsGiveTheFingerprintsAndFilesOfFreshOnes) {
    // The fingerprint and the file written from records kept between calls, compared at
    // each step with ones made from scratch.
    const auto fresh = [](const EditorVM& vm) {
        // The cache starts empty on each call, so every record is encoded again and nothing kept
        // by the model can leak into the expected value.
        LayerRecordCache records;
        return editorStateFingerprint(vm.layers(), vm.canvasRect(), vm.outputScale(), vm.baseIdentity(), records);
    };
    EditorVM vm(filledImage(120, 90));
    const LayerPtr picture = PasteImageLayer::make({PasteImageLayer::rasterize(splitImage(30, 20, 10, Qt::red, Qt::blue)),
                                                    QRectF(5, 5, 30, 20)});
    vm.addLayer(picture);
    vm.addLayer(box({50, 40, 10, 10}));
    ASSERT_TRUE(vm.writeDocument(path("doc.vesk")));
    EXPECT_FALSE(vm.hasUnsavedChanges());
    EXPECT_EQ(vm.stateFingerprint(), fresh(vm));

    // nudgeSelectedLayer works on the selection, so the picture has to be selected first.
    vm.setSelectedLayer(picture);
    vm.nudgeSelectedLayer(3, 0); // a new picture object at a new place
    EXPECT_TRUE(vm.hasUnsavedChanges());
    EXPECT_EQ(vm.stateFingerprint(), fresh(vm));
    vm.undo();
    EXPECT_FALSE(vm.hasUnsavedChanges());
    // Redo brings the moved picture back, and its record must again give the same fingerprint as a
    // new encoding.
    vm.redo();
    EXPECT_EQ(vm.stateFingerprint(), fresh(vm));

    // A fill whose mask keeps its bytes through a move, then a recoloured one in its place.
    RegionFillLayer::Fields fill;
    fill.maskRect = QRectF(60, 10, 24, 16);
    fill.mask = QImage(24, 16, QImage::Format_Grayscale8);
    // The largest value is 23 * 10 + 15 = 245, so no byte wraps around.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            fill.mask.scanLine(y)[x] = uchar(x * 10 + y);
    fill.color = CodableColor{0, 0.5, 1, 1};
    const LayerPtr filled = RegionFillLayer::make(fill);
    vm.addLayer(filled);
    ASSERT_TRUE(vm.writeDocument(path("fill.vesk")));
    EXPECT_EQ(vm.stateFingerprint(), fresh(vm));
    vm.replaceLayer(filled, filled->offsetBy(2, 2));
    EXPECT_TRUE(vm.hasUnsavedChanges());
    EXPECT_EQ(vm.stateFingerprint(), fresh(vm));
    // The fields still hold the rectangle at (60, 10), while the layer in the list has moved to
    // (62, 12). The replacement therefore changes both colour and place, with the mask bytes as
    // before.
    fill.color = CodableColor{1, 0, 0, 1};
    vm.replaceLayer(vm.layers().back(), RegionFillLayer::make(fill));
    EXPECT_EQ(vm.stateFingerprint(), fresh(vm));

    // Saved from kept records, the file holds the records the codec makes now.
    const VeskDocument document = saved(vm, "kept.vesk");
    ASSERT_EQ(document.layers.size(), vm.layers().size());
    for (std::size_t i = 0; i < vm.layers().size(); ++i)
        EXPECT_EQ(document.layers[i], *LayerCodec::encode(vm.layers()[i]));
    EXPECT_FALSE(vm.hasUnsavedChanges());
}

TEST(LayerRecordCache, KeepsARecordUntilItsLayerLeavesTheList) {
    LayerRecordCache records;
    const LayerPtr a = box({0, 0, 5, 5}), b = box({10, 0, 5, 5});
    const auto first = records.record(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, *LayerCodec::encode(a));
    // The buffer address is the evidence: a second encoding would give equal text in a buffer of
    // its own.
    EXPECT_EQ(records.record(a)->data.constData(), first->data.constData()); // not encoded again
    ASSERT_TRUE(records.record(b));

    // The list given is the complete set of layers to keep, so leaving out the first box drops its
    // record.
    records.keepOnly({b});
    // Comparing addresses works only while the first record still holds its bytes; otherwise the
    // new buffer could land on the same address.
    EXPECT_NE(records.record(a)->data.constData(), first->data.constData()); // made afresh
}

TEST_F(EditorDocumentTest, AStateWithoutFingerprintIsNeverClean) {
    EditorVM original(filledImage(40, 30));
    ASSERT_TRUE(original.writeDocument(path("doc.vesk")));
    auto loaded = EditorVM::load(path("doc.vesk"));
    ASSERT_TRUE(loaded);
    EditorVM& vm = **loaded;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A width that is not a number has no fingerprint. A missing fingerprint must count as dirty,
    // even though the project was clean when it was opened.
    vm.setCanvasRect(QRectF(0, 0, nan, 30));
    EXPECT_EQ(vm.stateFingerprint(), std::nullopt);
    EXPECT_TRUE(vm.hasUnsavedChanges());
    // Nor can it be saved: the file and the clean state stay as they were.
    EXPECT_FALSE(vm.writeDocument(path("doc.vesk")));
    EXPECT_TRUE(vm.hasUnsavedChanges());
}

TEST_F(EditorDocumentTest, ACanvasThatCouldNotBeOpenedAgainIsNotSaved) {
    struct Case {
        const char* name;
        QRectF canvas;
        LayerList layers;
    };
    // In the third case the right edge is -262145 + 262185 = 40, the image's own edge, so only the
    // origin and the width are out of range. In the last, the canvas set is valid and the layer
    // stretches it to at least 270010.
    const Case cases[] = {
        {"zero width", QRectF(0, 0, 0, 30), {}},
        {"negative height", QRectF(0, 0, 40, -30), {}},
        {"origin beyond the pixel limit", QRectF(-262'145, 0, 262'185, 30), {}},
        {"grown wider than the pixel limit by a layer", QRectF(0, 0, 40, 30), {box({270'000, 0, 10, 10})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorVM vm(filledImage(40, 30));
        vm.setCanvasRect(c.canvas);
        vm.addLayers(c.layers); // grows the uncropped canvas to the layer
        const QString file = path("doc.vesk");
        EXPECT_FALSE(vm.writeDocument(file));
        // The refusal has to come before anything is written, so no file may appear at the path.
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(vm.hasUnsavedChanges());
    }
}

TEST_F(EditorDocumentTest, TheBaseImageIsEncodedOncePerImage) {
    EditorVM vm(filledImage(60, 40));
    // The PNG is made on the first save, not when the model is built.
    EXPECT_EQ(vm.cachedBasePNG(), std::nullopt);
    ASSERT_TRUE(vm.writeDocument(path("a.vesk")));
    ASSERT_TRUE(vm.cachedBasePNG());
    // Only the address is kept, to be compared with the buffer in use after the second save.
    const char* bytes = vm.cachedBasePNG()->constData();
    vm.addLayer(box({1, 1, 5, 5}));
    vm.undo(); // the same image comes back: its PNG stays
    ASSERT_TRUE(vm.writeDocument(path("b.vesk")));
    EXPECT_EQ(vm.cachedBasePNG()->constData(), bytes);

    ASSERT_TRUE(vm.applyCutOut(CutOutOrientation::vertical, CutOutEdgeStyle::straight, {10, 0, 8, 40}, 1, 1));
    // The cut-out replaces the base image, so the PNG of the old one must go; otherwise the next
    // save would store the old picture.
    EXPECT_EQ(vm.cachedBasePNG(), std::nullopt);
    ASSERT_TRUE(vm.writeDocument(path("c.vesk")));
    // A vertical band 8 wide is taken out of 60 columns, leaving 52. The height stays 40.
    EXPECT_EQ(VeskDocument::load(path("c.vesk"))->decodeBaseImage()->size(), QSize(52, 40));
}

// The base picture starts decoding from the start of the file, before the rest is checked:
// what the open gives is still the picture the whole document holds, or its refusal.
TEST_F(EditorDocumentTest, TheBaseImageReadAheadNeverChangesWhatOpens) {
    const QByteArray red = *VeskDocument::encodePNG(filledImage(40, 30, Qt::red));
    const QByteArray blue = *VeskDocument::encodePNG(filledImage(40, 30, Qt::blue));
    // Everything after the picture, closing brace included. Tests put the picture key in front,
    // and dropping the last byte leaves the object unclosed.
    const QByteArray rest = QByteArrayLiteral(R"("canvasRect":[[0,0],[40,30]],"layers":[],"schemaVersion":1,"version":1})");
    // JSON allows a slash to be written as \/, and base64 text may contain slashes, so a reader of
    // the raw text has to undo the escape before decoding.
    const auto text = [](const QByteArray& png) { return png.toBase64().replace("/", "\\/"); };
    // Writes the bytes as given, because a project writer would not produce a repeated key or a
    // cut-off object. The file is closed before the load so that buffered bytes reach it.
    const auto open = [&](const QByteArray& contents) {
        QFile file(path("ahead.vesk"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        return EditorVM::load(path("ahead.vesk"));
    };
    const auto colour = [](const EditorVM& vm) { return vm.baseImage().pixelColor(5, 5); };

    auto plain = open("{\"baseImagePNG\":\"" + text(red) + "\"," + rest);
    ASSERT_TRUE(plain) << describeErrorChain(plain.error()).toStdString();
    EXPECT_EQ(colour(**plain), QColor(Qt::red));
    // The key twice: the reader keeps the second, and so does the open.
    auto twice = open("{\"baseImagePNG\":\"" + text(red) + "\",\"baseImagePNG\":\"" + text(blue) + "\"," + rest);
    ASSERT_TRUE(twice) << describeErrorChain(twice.error()).toStdString();
    EXPECT_EQ(colour(**twice), QColor(Qt::blue));
    // A picture that decodes ahead still fails the open with a canvas beyond the limits...
    QByteArray badCanvas = "{\"baseImagePNG\":\"" + text(red) + "\"," + rest;
    badCanvas.replace("[[0,0],[40,30]]", "[[0,0],[0,30]]");
    auto refused = open(badCanvas);
    ASSERT_FALSE(refused);
    // A canvas of zero width is reported with the same code as a picture that cannot be decoded.
    EXPECT_EQ(refused.error().code, VeskDocumentError::kMissingBaseImage);
    // ...and a file that is not a project fails as one, whatever its start decoded to.
    EXPECT_FALSE(open("{\"baseImagePNG\":\"" + text(red) + "\"," + rest.chopped(1)));
    // Bytes that are no picture are refused as before.
    auto noPicture = open("{\"baseImagePNG\":\"" + QByteArray("not a picture").toBase64() + "\"," + rest);
    ASSERT_FALSE(noPicture);
    EXPECT_EQ(noPicture.error().code, VeskDocumentError::kMissingBaseImage);
}

TEST_F(EditorDocumentTest, AnUnknownLayerKindFailsTheWholeLoad) {
    const auto good = LayerCodec::encode(box({0, 0, 5, 5}));
    ASSERT_TRUE(good);
    // The valid record comes first, to show that the load does not return the layers it could read
    // before the unknown one.
    auto loaded = EditorVM::load(projectWith({*good, AnyCodableLayer{QStringLiteral("hologram"), "{}"}}));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().domain, VeskDocumentError::kDomain);
    EXPECT_EQ(loaded.error().code, VeskDocumentError::kUnknownLayerType);
    EXPECT_FALSE(EditorVM::load(path("missing.vesk")));
}

TEST_F(EditorDocumentTest, StoredSaveTargetMustBeAnAbsoluteImagePath) {
    struct Case {
        const char* stored;
        bool kept;
    };
    // The suffix is matched without regard to case, so .PNG is kept. The last path is absolute and
    // ends in .png, yet its parent step rules it out.
    for (const Case& c : {Case{"/home/me/Shot.PNG", true}, Case{"/home/me/anim.gif", false},
                          Case{"relative/shot.png", false}, Case{"/tmp/../etc/x.png", false}}) {
        SCOPED_TRACE(c.stored);
        auto loaded = EditorVM::load(projectWith({}, QString::fromLatin1(c.stored)));
        // A refused target does not fail the load; the project opens without one.
        ASSERT_TRUE(loaded);
        EXPECT_EQ((*loaded)->saveTargetPath().has_value(), c.kept);
    }
}
