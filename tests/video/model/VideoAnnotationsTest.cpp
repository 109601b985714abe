// Timeline annotations (ranges at the playhead, default shapes, tool style, image import
// and its checks), deleting the selection and resetting every edit.

#include "support/video/VideoModelFixture.h"

#include "support/LogLines.h"
#include "support/Unprivileged.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <limits>
#include <unistd.h>

namespace vesk::test {
namespace {

// Encodes in memory, so that a test can pad or cut the bytes and store them under a name whose
// extension does not match.
QByteArray pngBytes(QSize size = QSize(8, 8)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// True only if the file opened and took the full length; the file is closed when it goes out of
// scope on return.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Matching the start alone allows for a varying end, such as the reason for a failed copy. The
// search covers the whole log, so a line from an earlier step of the same test would match too.
bool logged(const QString& prefix) {
    for (const QString& line : loggedLines())
        if (line.startsWith(prefix))
            return true;
    return false;
}

// Gives each test a model of a movie 60 long and an emptied log, and stops a pending autosave from
// outliving the test.
class VideoAnnotationsTest : public VideoModelTest {
protected:
    void SetUp() override {
        // Events still queued run before the log is emptied, so that lines they write are not
        // taken for those of the coming test.
        QCoreApplication::processEvents();
        AppLogger::shared().setRecentLogs({});
        model = makeModel(Setup().withDuration(60));
    }
    void TearDown() override {
        // The pointer is still null if the setup stopped before making a model.
        if (model)
            model->cancelPendingAutosave();
    }

    std::unique_ptr<VideoEditorVM> model;
};

TEST_F(VideoAnnotationsTest, NewAnnotationsTakeFiveSecondsFromThePlayheadWithinTheMovie) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double playhead;
        double length;
        std::optional<std::pair<double, double>> range;
    };
    // A range is cut at the end of the movie but stays at least 0.1 long. From 58 a length of 5
    // gives 58 to 60; at 59.95 only 0.05 would be left, so the start moves back to 59.9. A length
    // of zero or NaN also becomes 0.1.
    const Case cases[] = {
        {58, 5, std::pair{58.0, 60.0}}, {59.95, 5, std::pair{59.9, 60.0}}, {60, 5, std::pair{59.9, 60.0}},
        {10, 5, std::pair{10.0, 15.0}}, {10, 0, std::pair{10.0, 10.1}},    {10, kNaN, std::pair{10.0, 10.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        model->setPlayheadPosition(c.playhead);
        const std::optional<TimeSpan> range = model->rangeAtPlayhead(c.length);
        ASSERT_EQ(range.has_value(), c.range.has_value());
        EXPECT_NEAR(range->start, c.range->first, 1e-9);
        EXPECT_NEAR(range->end, c.range->second, 1e-9);
    }

    // A movie of 0.05 cannot hold the shortest range of 0.1, so there is no range, and adding an
    // annotation fails with it.
    auto blip = makeModel(Setup().withDuration(0.05));
    EXPECT_FALSE(blip->rangeAtPlayhead(5));
    EXPECT_FALSE(blip->addAnnotation(ToolKind::arrow, QPointF(0.5, 0.5)));
    // The teardown only knows the fixture's model, so this one has to cancel its own autosave.
    blip->cancelPendingAutosave();
}

TEST_F(VideoAnnotationsTest, DefaultShapesAreCentredAndPushedInsideTheFrame) {
    struct Case {
        ToolKind tool;
        QPointF at;
        QPointF origin;
        std::optional<QSizeF> size;
    };
    // An arrow is 0.34 by 0.2, so centred on 0.5, 0.5 it starts at 0.33, 0.4. Around 0.95, 0.02 it
    // would start at 0.78, -0.08; pushed inside, x becomes 1 - 0.34 = 0.66 and y becomes 0. A
    // point outside the frame, as in the last case, is accepted and handled the same way.
    const Case cases[] = {
        {ToolKind::arrow, {0.5, 0.5}, {0.33, 0.4}, QSizeF(0.34, 0.2)},
        {ToolKind::arrow, {0.95, 0.02}, {0.66, 0}, std::nullopt},
        {ToolKind::text, {-1, 3}, {0, 0.9}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RegionRef> added = model->addAnnotation(c.tool, c.at);
        ASSERT_TRUE(added);
        // A new annotation goes to the end of the list and becomes the selection.
        EXPECT_EQ(model->selectedRegionId(), added);
        const AnnotationRegion& annotation = model->annotationRegions().back();
        EXPECT_EQ(annotation.id, added->id);
        EXPECT_NEAR(annotation.rect.x(), c.origin.x(), 1e-9);
        EXPECT_NEAR(annotation.rect.y(), c.origin.y(), 1e-9);
        if (c.size) {
            EXPECT_NEAR(annotation.rect.width(), c.size->width(), 1e-9);
            EXPECT_NEAR(annotation.rect.height(), c.size->height(), 1e-9);
        }
    }
}

TEST_F(VideoAnnotationsTest, ToolStyleIsReadAtCreationAndSomeToolsAddNothing) {
    model->setAnnotationToolColorRGBA({0, 1, 0, 1});
    ASSERT_TRUE(model->addAnnotation(ToolKind::arrow, {0.5, 0.5}));
    model->setAnnotationToolColorRGBA({0, 0, 1, 1});
    // The colour was copied when the arrow was made, so changing the tool's colour afterwards
    // leaves it green.
    EXPECT_EQ(model->annotationRegions()[0].colorRGBA, (CodableColor{0, 1, 0, 1}));
    ASSERT_TRUE(model->addAnnotation(ToolKind::arrow, {0.5, 0.5}));
    EXPECT_EQ(model->annotationRegions()[1].colorRGBA, (CodableColor{0, 0, 1, 1}));
    // Undo takes back the second arrow but not the tool's colour, which is not part of the edit
    // history.
    model->undo();
    EXPECT_EQ(model->annotationToolColorRGBA(), (CodableColor{0, 0, 1, 1}));

    const std::optional<RegionRef> selected = model->selectedRegionId();
    ASSERT_TRUE(selected);
    // The pen adds nothing and leaves the selection as it was, unlike the two tools below, which
    // clear it.
    EXPECT_FALSE(model->addAnnotation(ToolKind::pen, {0.5, 0.5}));
    EXPECT_EQ(model->selectedRegionId(), selected);
    for (ToolKind tool : {ToolKind::chapter, ToolKind::selection}) {
        // The pass before cleared the selection, so it is set again; otherwise the second tool
        // would have nothing to clear.
        model->setSelectedRegionId(selected);
        EXPECT_FALSE(model->addAnnotation(tool, {0.5, 0.5}));
        EXPECT_FALSE(model->selectedRegionId());
    }
    EXPECT_EQ(model->annotationRegions().size(), 1u);

    // Deleting an id nobody has still counts as an edit.
    model->cancelPendingAutosave();
    // With the earlier autosave cancelled, one found pending below can only come from this
    // deletion.
    const std::size_t steps = model->undoStack().size();
    model->deleteAnnotation(QUuid::createUuid());
    EXPECT_EQ(model->undoStack().size(), steps + 1);
    EXPECT_TRUE(model->isAutosavePending());
}

TEST_F(VideoAnnotationsTest, ImportCopiesTheCheckedBytesBesideTheProject) {
    const QString photo = path(QStringLiteral("Photo.PNG"));
    const QByteArray bytes = pngBytes();
    ASSERT_TRUE(writeBytes(photo, bytes));
    ASSERT_TRUE(model->importImageAnnotation(photo));
    ASSERT_EQ(model->annotationRegions().size(), 1u);
    const AnnotationRegion& image = model->annotationRegions()[0];
    // The stored name joins the project's base name, the annotation's id in upper case without
    // braces, and the extension in lower case, so Photo.PNG ends in .png.
    const QString expected =
        QStringLiteral("Demo.annotation-") + image.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    EXPECT_EQ(image.imageFileName, expected);
    QFile stored(path(expected));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file is copied byte for byte, not encoded again from the decoded picture.
    EXPECT_EQ(stored.readAll(), bytes);
}

TEST_F(VideoAnnotationsTest, RefusedImagesAddNothingAndSayWhy) {
    const QByteArray png = pngBytes();
    QByteArray large = pngBytes(QSize(4, 4));
    // Zeros after a complete 4 by 4 picture bring the file to 11,000,000 bytes, so its size is
    // what gets it refused, not its content.
    large.append(QByteArray(11'000'000 - large.size(), '\0'));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("large.png")), large));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("misnamed.jpg")), png));
    // The first half still holds the PNG signature, so this file passes that check and fails only
    // when decoded.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("truncated.png")), png.left(png.size() / 2)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("note.gif")), png));
    // The device reports no useful size and never stops giving zeros, so the import has to limit
    // what it reads instead of relying on the file's stated size.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path(QStringLiteral("device.png"))).constData()), 0);
    const struct {
        const char* file;
        const char* warning;
    } cases[] = {
        {"large.png", "[VideoEditor] Image annotation asset exceeds 10 MB: large.png"},
        {"misnamed.jpg", "[VideoEditor] Image annotation signature validation failed: misnamed.jpg"},
        {"truncated.png", "[VideoEditor] Could not decode the image annotation asset: truncated.png"},
        {"note.gif", "[VideoEditor] Unsupported image annotation extension: note.gif"},
        {"device.png", "[VideoEditor] Image annotation asset exceeds 10 MB: device.png"},
    };
    // Each warning ends in the file's name, so a line logged for an earlier case cannot satisfy a
    // later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(model->importImageAnnotation(path(QString::fromLatin1(c.file))));
        EXPECT_TRUE(logged(QString::fromLatin1(c.warning)));
    }
    EXPECT_TRUE(model->annotationRegions().empty());
    EXPECT_TRUE(model->undoStack().empty());
    // A refused import must not leave a copy beside the project either.
    EXPECT_TRUE(QDir(path(QString())).entryList({QStringLiteral("*.annotation-*")}, QDir::Files).isEmpty());
}

TEST_F(VideoAnnotationsTest, AnUnwritableAssetFolderLeavesListAndHistoryAlone) {
    const QString folder = path(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = path(QStringLiteral("Photo.png"));
    ASSERT_TRUE(writeBytes(photo, pngBytes()));
    // The check below may run as another user, who must be able to pass through this folder and
    // read the photo.
    QFile::setPermissions(path(QString()), QFileDevice::Permissions(0x7777));
    // Everyone may list and enter the folder, but nobody may write to it, not even the owner.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // Assets are stored beside the project file, so moving the project here sends the copy into
    // the folder that refuses it.
    model->setProjectFiles({folder + QStringLiteral("/Demo.vesk-video"), std::nullopt, QString()});
    // Root ignores permission bits, so the import must run without those rights for the copy to
    // fail. It comes first in the chain because the other conditions describe what it left behind.
    const bool refused = runWithoutRootPrivileges([&] {
        return !model->importImageAnnotation(photo) && model->annotationRegions().empty() &&
               model->undoStack().empty() && logged(QStringLiteral("[VideoEditor] Failed to copy the image annotation asset: "));
    });
    EXPECT_TRUE(refused);
}

TEST_F(VideoAnnotationsTest, DeletingTheSelectionUsesItsKindAndAlwaysClearsIt) {
    ChapterSegment first;
    first.endSec = 10;
    ChapterSegment second;
    second.startSec = 10;
    second.endSec = 60;
    model->setChapterSegments({first, second});
    const std::optional<QUuid> trim = model->addTrimRegion(1, 2);
    ASSERT_TRUE(trim);

    model->setSelectedRegionId(RegionRef{RegionKind::trim, *trim});
    model->deleteSelectedRegion();
    EXPECT_TRUE(model->trimRegions().empty());
    EXPECT_FALSE(model->selectedRegionId());

    model->setSelectedRegionId(RegionRef{RegionKind::chapter, second.id});
    model->deleteSelectedRegion();
    // Removing the second chapter gives its time to the first, which now ends at 60 instead of 10.
    ASSERT_EQ(model->chapterSegments().size(), 1u);
    EXPECT_EQ(model->chapterSegments()[0].endSec, 60);
    EXPECT_FALSE(model->selectedRegionId()); // also after the merge selected the first chapter

    // The deletions above have already added undo steps, so the checks below compare with the
    // counts at this point.
    const int beeps = beeper.count;
    const std::size_t steps = model->undoStack().size();
    model->setSelectedRegionId(RegionRef{RegionKind::chapter, first.id});
    // The last chapter cannot be deleted: the model beeps and records no undo step, but the
    // selection is still cleared.
    model->deleteSelectedRegion();
    EXPECT_EQ(beeper.count, beeps + 1);
    EXPECT_EQ(model->undoStack().size(), steps);
    EXPECT_FALSE(model->selectedRegionId());

    model->deleteSelectedRegion(); // nothing selected
    EXPECT_EQ(model->undoStack().size(), steps);
}

TEST_F(VideoAnnotationsTest, ResetPutsEditsBackInOneUndoStep) {
    const QString webcam = path(QStringLiteral("Demo.webcam.mp4"));
    // Both passes are needed because a reset gives the default webcam layout only to a recording
    // that has a webcam, and none otherwise.
    for (const bool withWebcam : {false, true}) {
        SCOPED_TRACE(withWebcam);
        Setup setup;
        setup.withDuration(60);
        if (withWebcam)
            setup.withWebcam(webcam);
        model = makeModel(setup);
        // Both segments start disabled, so the reset has to enable each of them while keeping the
        // title.
        RecordingSegment a{QUuid::createUuid(), 0, 20, false, QStringLiteral("A")};
        RecordingSegment b{QUuid::createUuid(), 20, 60, false, std::nullopt};
        model->setRecordingSegments({a, b});
        std::vector<ChapterSegment> chapters(1);
        chapters[0].endSec = 60;
        const QUuid chapter = chapters[0].id;
        model->setChapterSegments(chapters);
        model->addTrimRegion(1, 2);
        model->setBackgroundColor(QColor(10, 20, 30));
        model->setShowBackground(true);
        model->setExportFps(30);
        model->setMicTrackEnabled(false);
        model->setShowCursorTrail(true);
        // Taken after the last edit, so that one comparison can show that undo restored the whole
        // state.
        const VideoSnapshot edited = model->makeSnapshot();
        const std::size_t steps = model->undoStack().size();

        model->resetAllEdits();
        // The reset changes many values but must add a single step, or one undo could not bring
        // them all back.
        EXPECT_EQ(model->undoStack().size(), steps + 1);
        EXPECT_TRUE(model->trimRegions().empty());
        EXPECT_FALSE(model->showBackground());
        EXPECT_EQ(model->exportFps(), std::nullopt);
        EXPECT_TRUE(model->micTrackEnabled());
        EXPECT_FALSE(model->showCursorTrail());
        // The reset turns the background off but keeps its colour; the chapters and the segments'
        // titles stay as well.
        EXPECT_EQ(model->backgroundColor(), QColor(10, 20, 30));
        ASSERT_EQ(model->chapterSegments().size(), 1u);
        EXPECT_EQ(model->chapterSegments()[0].id, chapter);
        ASSERT_EQ(model->recordingSegments().size(), 2u);
        EXPECT_TRUE(model->recordingSegments()[0].isEnabled && model->recordingSegments()[1].isEnabled);
        EXPECT_EQ(model->recordingSegments()[0].title, a.title);
        EXPECT_EQ(model->webcamLayout(), withWebcam ? std::optional(WebcamLayout::defaultLayout()) : std::nullopt);

        model->undo();
        EXPECT_EQ(model->makeSnapshot(), edited);
        EXPECT_FALSE(model->recordingSegments()[0].isEnabled || model->recordingSegments()[1].isEnabled);
        // The next pass replaces this model, so its autosave is cancelled here and not left to the
        // teardown.
        model->cancelPendingAutosave();
    }
}

TEST_F(VideoAnnotationsTest, ExportLoadsAssetsOnlyFromInsideTheirFolder) {
    const QString folder = path(QStringLiteral("assets"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/photo.PNG"), pngBytes(QSize(12, 6))));
    auto photo = VideoEditorVM::loadImageAnnotationImage(QStringLiteral("photo.PNG"), folder);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), QSize(12, 6));
    // The picture was written without alpha, so the loader has to convert it to the premultiplied
    // format.
    EXPECT_EQ(photo->format(), QImage::Format_ARGB32_Premultiplied);

    // A name reaching out of the folder loads only the file of its last component inside.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("outside.png")), pngBytes(QSize(30, 30))));
    // At this point the folder has no outside.png, so neither the relative nor the absolute name
    // may fall back to the file outside.
    EXPECT_FALSE(VideoEditorVM::loadImageAnnotationImage(QStringLiteral("../outside.png"), folder));
    EXPECT_FALSE(VideoEditorVM::loadImageAnnotationImage(path(QStringLiteral("outside.png")), folder));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/outside.png"), pngBytes(QSize(5, 5))));
    auto inside = VideoEditorVM::loadImageAnnotationImage(QStringLiteral("../outside.png"), folder);
    ASSERT_TRUE(inside);
    // The size tells the two files apart: 5 by 5 is the one inside, 30 by 30 the one outside.
    EXPECT_EQ(inside->size(), QSize(5, 5));
    // A link in the folder leading out is refused.
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("outside.png"))).constData(),
                        QFile::encodeName(folder + QStringLiteral("/link.png")).constData()),
              0);
    EXPECT_FALSE(VideoEditorVM::loadImageAnnotationImage(QStringLiteral("link.png"), folder));
    // A name of nothing but whitespace is empty once trimmed; without a folder even a good name
    // loads nothing.
    EXPECT_FALSE(VideoEditorVM::loadImageAnnotationImage(QStringLiteral(" \n"), folder));
    EXPECT_FALSE(VideoEditorVM::loadImageAnnotationImage(QStringLiteral("photo.PNG"), std::nullopt));
}

TEST_F(VideoAnnotationsTest, ReferencedNamesCoverTheUndoAndRedoSnapshots) {
    const QString photo = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(writeBytes(photo, pngBytes()));
    ASSERT_TRUE(model->importImageAnnotation(photo));
    // Copied out, because the deletion that follows removes the annotation holding the name.
    const QString name = *model->annotationRegions()[0].imageFileName;
    model->deleteAnnotation(model->annotationRegions()[0].id);
    ASSERT_TRUE(model->annotationRegions().empty());
    EXPECT_EQ(model->referencedImageAnnotationNames(), QSet<QString>{name}); // in an undo snapshot
    model->undo();
    // The first undo brings the deleted annotation back and the second takes back its import, so
    // only the redo side still holds the name.
    model->undo();
    ASSERT_TRUE(model->annotationRegions().empty());
    EXPECT_EQ(model->referencedImageAnnotationNames(), QSet<QString>{name}); // in a redo snapshot
    // Importing, deleting and undoing leaves one annotation in the list, whose name can then be
    // changed.
    ASSERT_TRUE(model->importImageAnnotation(photo));
    model->deleteAnnotation(model->annotationRegions()[0].id);
    model->undo();

    // Names count as loading reads them: trimmed, last component only.
    auto regions = model->annotationRegions();
    // Trimmed and cut to its last component, this name counts as Other.png, without the folder
    // part.
    regions[0].imageFileName = QStringLiteral("  ../elsewhere/Other.png\n");
    model->setAnnotationRegions(regions);
    EXPECT_TRUE(model->referencedImageAnnotationNames().contains(QStringLiteral("Other.png")));
}

} // namespace
} // namespace vesk::test
