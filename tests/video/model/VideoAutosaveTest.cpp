/*
 * Drives a video editor model through its setters and checks when its project file is written,
 * what the file then holds and which files beside it stay. The tests build a model on the fixture,
 * arm the autosave with an edit, then either move the clock by hand with clock.advance or call
 * flushAutosave or saveProject, and look at the disk. Three states are told apart: a write waiting
 * on the timer, edits not yet written, and edits that differ from the clean fingerprint. Releasing
 * the model is a write path too, so several tests end a scope on purpose or cancel the pending
 * write first.
 */
#include "support/video/VideoModelFixture.h"

#include "documents/VeskVideoDocument.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "support/LogLines.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace vesk;
using vesk::test::VideoModelTest;

namespace {

class VideoAutosaveTest : public VideoModelTest {
protected:
    // A file that cannot be opened reads as empty bytes, so a missing file and an empty one look
    // the same here. Tests that need the difference ask QFile::exists.
    static QByteArray contents(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Parsing throws on malformed JSON and also on the empty bytes that a missing file gives, so
    // the file has to exist before this is called.
    static nlohmann::json storedJson(const QString& file) { return nlohmann::json::parse(contents(file).toStdString()); }
    // WriteOnly truncates what was there, and a short write counts as a failure.
    static bool writeFile(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // Matches the start of a line only, so the error text after the prefix may vary without
    // breaking a test.
    static bool logged(const QString& prefix) {
        for (const QString& line : test::loggedLines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }
};

TEST_F(VideoAutosaveTest, ABurstOfChangesIsWrittenOnce1_5sAfterItsLast) {
    auto model = makeModel();
    // Changes come 500 ms apart, inside the 1.5 s delay, so each one must push the deadline back.
    // With a deadline counted from the first change, the file would appear during the loop.
    for (int i = 0; i < 10; ++i) {
        model->setBackgroundPadding(i);
        clock.advance(500ms);
        EXPECT_FALSE(QFile::exists(projectPath())) << "change " << i;
    }
    // The loop ended 500 ms after the last change. Another 999 ms makes 1.499 s, still too early,
    // and the next 1 ms reaches exactly 1.5 s.
    clock.advance(999ms);
    EXPECT_FALSE(QFile::exists(projectPath()));
    clock.advance(1ms);
    ASSERT_TRUE(QFile::exists(projectPath()));
    EXPECT_EQ(storedJson(projectPath())["backgroundPadding"], 9);
    EXPECT_FALSE(model->isAutosavePending());
    // With the file gone, a second write would show up as a new file during the next 10 s.
    QFile::remove(projectPath());
    clock.advance(10s);
    EXPECT_FALSE(QFile::exists(projectPath())) << "written once";
}

TEST_F(VideoAutosaveTest, WritingTheValueAlreadyHeldStillReArms) {
    auto model = makeModel();
    int notified = 0;
    QObject::connect(model.get(), &VideoEditorVM::showShadowChanged, model.get(), [&] { ++notified; });
    model->setShowShadow(false);
    clock.advance(1s);
    // The value is the one set a second ago, yet the setter must neither skip the notification nor
    // leave the timer alone.
    model->setShowShadow(false);
    EXPECT_EQ(notified, 2);
    // Now 2 s after the first call but only 1 s after the second. Had the second call not re-armed
    // the timer, the file would have been written at 1.5 s. The 500 ms further down complete the
    // second delay.
    clock.advance(1s);
    EXPECT_FALSE(QFile::exists(projectPath()));
    clock.advance(500ms);
    EXPECT_TRUE(QFile::exists(projectPath()));
}

TEST_F(VideoAutosaveTest, StateOutsideTheProjectArmsNothing) {
    auto model = makeModel();
    // Playhead, tool settings, selection, audio tracks and source frame rate are not project
    // edits. If one of these setters began to arm the timer, merely using the editor would rewrite
    // the project file.
    model->setPlayheadPosition(12);
    model->setCurrentTool(ToolKind::arrow);
    model->setAnnotationToolColorRGBA({0, 1, 0, 1});
    model->setAnnotationToolLineWidth(3);
    model->setAnnotationToolLineStyle(ArrowLineStyle::dashed);
    model->setAnnotationToolArrowHeadStyle(ArrowHeadStyle::both);
    model->setAnnotationHighlightColorRGBA({0, 0, 1, 0.5});
    model->setSelectedRegionId(RegionRef{RegionKind::trim, QUuid::createUuid()});
    model->setHasSeparateAudioTracks(true);
    model->setMicAudioWaveform(media::AudioWaveform{60, 40, std::vector<float>(2400, 0.5f)});
    model->setSourceFrameRate(30);
    EXPECT_FALSE(model->isAutosavePending());
    clock.advance(5s);
    EXPECT_FALSE(QFile::exists(projectPath()));
}

TEST_F(VideoAutosaveTest, SuppressedOrTargetlessEditorsWriteNothingAndSaveQuietly) {
    // Two separate reasons for not writing: the first round has a target but is suppressed, the
    // second is not suppressed but has no target.
    for (bool suppressed : {true, false}) {
        SCOPED_TRACE(suppressed ? "suppressed" : "no target");
        auto model = suppressed ? makeModel() : makeModel(Setup().withFiles(std::nullopt));
        model->setAutosaveSuppressed(suppressed);
        // Copied before the edit, so the comparison below can tell whether saveProject moved the
        // clean state.
        const VideoSnapshot clean = *model->cleanFingerprint();
        model->addTrimRegion(1, 2);
        EXPECT_FALSE(model->isAutosavePending());
        clock.advance(5s);
        // Saving reports success although nothing reaches the disk. The clean fingerprint must
        // stay put, otherwise the trim just added would pass for saved.
        EXPECT_TRUE(model->saveProject().has_value());
        EXPECT_FALSE(QFile::exists(projectPath()));
        EXPECT_EQ(*model->cleanFingerprint(), clean);
        EXPECT_TRUE(model->hasUnsavedEdits());
    }
}

TEST_F(VideoAutosaveTest, FlushWritesOnlyWhatIsPendingAndCancelForgetsIt) {
    auto model = makeModel();
    // A flush without a pending write must not create a file, so opening and closing an untouched
    // project leaves the disk as it was.
    model->flushAutosave();
    EXPECT_FALSE(QFile::exists(projectPath())) << "nothing pending";

    model->setMotionBlurAmount(0.25);
    // Writes at once, with no time passing on the clock, and takes over the write the timer was
    // waiting to do.
    model->flushAutosave();
    EXPECT_TRUE(QFile::exists(projectPath()));
    EXPECT_FALSE(model->isAutosavePending());
    QFile::remove(projectPath());
    clock.advance(5s);
    EXPECT_FALSE(QFile::exists(projectPath())) << "the timer was disarmed";

    model->setMotionBlurAmount(0.5);
    // Cancelling drops the scheduled write but not the edit itself, so the model still differs
    // from its clean state.
    model->cancelPendingAutosave();
    clock.advance(5s);
    EXPECT_FALSE(QFile::exists(projectPath()));
    EXPECT_TRUE(model->hasUnsavedEdits());
}

TEST_F(VideoAutosaveTest, AFailedWriteKeepsThePreviousFileAndTheUnsavedState) {
    const QString folder = path(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/Demo.vesk-video");
    ASSERT_TRUE(writeFile(target, "previous"));
    // Readable and enterable by the unprivileged child, not writable.
    QFile::setPermissions(path(QString()), QFileDevice::Permissions(0x7777));
    // Write permission is left out for owner, group and others. This has to come after the old
    // file is written, because nothing can be created in the folder afterwards.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    auto model = makeModel(Setup().withFiles(target));
    model->addTrimRegion(1, 2);
    // Taken after the edit, yet it does not include it: the clean fingerprint describes the last
    // clean state, which is why the model still counts as having unsaved edits below.
    const VideoSnapshot clean = *model->cleanFingerprint();

    // Root is not held back by permission bits, so the write would succeed and the test prove
    // nothing if it ran with those privileges. All the checks are joined into the one bool that
    // comes back to the outer EXPECT.
    const bool failedAsExpected = test::runWithoutRootPrivileges([&] {
        model->flushAutosave();
        return !model->isAutosavePending() && contents(target) == "previous" && *model->cleanFingerprint() == clean &&
               model->hasUnsavedEdits();
    });
    EXPECT_TRUE(failedAsExpected);
}

TEST_F(VideoAutosaveTest, ADocumentOver8MiBIsNotWritten) {
    ASSERT_TRUE(writeFile(projectPath(), "previous"));
    auto model = makeModel();
    // Nine texts of 1,048,576 one-byte characters make 9,437,184 bytes, above the limit of
    // 8,388,608 even before the rest of the JSON is counted.
    std::vector<AnnotationRegion> annotations(9);
    for (AnnotationRegion& annotation : annotations)
        annotation.text = QString(1024 * 1024, u'x');
    model->setAnnotationRegions(annotations);
    int failures = 0;
    QObject::connect(model.get(), &VideoEditorVM::autosaveFailed, model.get(), [&](const Error&) { ++failures; });
    // The size has to be checked before the target is touched: the old content survives, and the
    // failure is returned, logged and signalled once.
    EXPECT_FALSE(model->flushAutosave());
    EXPECT_EQ(contents(projectPath()), "previous");
    EXPECT_TRUE(model->hasUnsavedEdits());
    EXPECT_TRUE(logged(QStringLiteral("[VideoEditor] Autosave failed: ")));
    EXPECT_EQ(failures, 1);
    // The edits stay to be written: every flush tries them again.
    EXPECT_TRUE(model->hasUnwrittenEdits());
    // A failed write leaves the timer disarmed, so nothing is retried by the clock alone. The
    // edits are remembered separately, which is why the next flush tries again and fails a second
    // time.
    EXPECT_FALSE(model->isAutosavePending());
    EXPECT_FALSE(model->flushAutosave());
    EXPECT_EQ(failures, 2);
    // Emptying the list is a new edit, which arms the timer again and makes the document small
    // enough to write. The failure count must then stay at 2.
    model->setAnnotationRegions({});
    EXPECT_TRUE(model->isAutosavePending());
    EXPECT_TRUE(model->flushAutosave());
    EXPECT_FALSE(model->hasUnwrittenEdits());
    EXPECT_NE(contents(projectPath()), "previous");
    EXPECT_EQ(failures, 2);
}

TEST_F(VideoAutosaveTest, TheFileHoldsTheStateAndTheNamesBesideIt) {
    auto model = makeModel();
    model->setShowShadow(true);
    ASSERT_TRUE(model->saveProject().has_value());
    nlohmann::json stored = storedJson(projectPath());
    EXPECT_EQ(stored["sourceFileName"], "Demo.mp4");
    // Without a webcam the key is left out, not stored as null or as an empty string.
    EXPECT_FALSE(stored.contains("webcamFileName"));
    // An empty chapter list, in contrast, is written as an empty array.
    EXPECT_EQ(stored["chapterSegments"], nlohmann::json::array());
    EXPECT_EQ(stored["showShadow"], true);
    // A successful save makes the current state the clean one.
    EXPECT_FALSE(model->hasUnsavedEdits());

    // A second editor on the same project path. Its save replaces the file, so the JSON has to be
    // read again.
    auto withWebcam = makeModel(Setup().withWebcam(path(QStringLiteral("Demo.webcam.mp4"))));
    withWebcam->setBackgroundColor(QColor::fromRgbF(0.1f, 0.2f, 0.3f));
    withWebcam->setWallpaperGradient(GradientFill{{0.1, 0.2, 0.3, 1}, {0.4, 0.5, 0.6, 0.7}, 0.75});
    ASSERT_TRUE(withWebcam->saveProject().has_value());
    stored = storedJson(projectPath());
    EXPECT_EQ(stored["webcamFileName"], "Demo.webcam.mp4");
    // What was written reads back as the state the fingerprint holds.
    auto document = VeskVideoDocument::load(projectPath());
    ASSERT_TRUE(document);
    // Compares whole documents, so a field lost or rounded on the way to disk and back fails here.
    EXPECT_EQ(*document, withWebcam->projectDocument());
    EXPECT_EQ(document->wallpaperGradient, withWebcam->cleanFingerprint()->wallpaperGradient);
    const CodableColor& background = document->backgroundColorRGBA;
    // The fingerprint keeps the colour as a list of doubles in r, g, b, a order, so the document's
    // colour is spread out the same way. Comparing with the fingerprint and not with 0.1, 0.2 and
    // 0.3 matters because QColor stores its components as 16-bit integers and does not return
    // those values exactly.
    EXPECT_EQ((std::vector<double>{background.r, background.g, background.b, background.a}),
              withWebcam->cleanFingerprint()->backgroundColorRGBA);
}

TEST_F(VideoAutosaveTest, TurningABareBackgroundOnGivesItPadding) {
    // Padding becomes 32 only when the background goes from off to on with no positive padding, no
    // gradient and no canvas ratio. A padding of -4 counts as none and becomes 32, while 12 is
    // kept. Each of the remaining rows breaks one of the conditions and leaves the padding alone.
    const struct {
        const char* name;
        // With nullopt the setter is not called and the model keeps its initial padding, which is
        // 0 as the rows expecting 0 show.
        std::optional<double> padding;
        bool gradient;
        bool ratio;
        bool alreadyOn;
        bool on;
        double expectedPadding;
    } cases[] = {
        {"bare", std::nullopt, false, false, false, true, 32},
        {"negative padding", -4.0, false, false, false, true, 32},
        {"padding of 12 kept", 12.0, false, false, false, true, 12},
        {"with a gradient", std::nullopt, true, false, false, true, 0},
        {"with a canvas ratio", std::nullopt, false, true, false, true, 0},
        {"already on", std::nullopt, false, false, true, true, 0},
        {"turning off keeps it", 12.0, false, false, true, false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        if (c.padding)
            model->setBackgroundPadding(*c.padding);
        if (c.gradient)
            model->setWallpaperGradient(GradientFill::defaultGradient());
        if (c.ratio)
            model->setCanvasAspectRatio(16.0 / 9);
        // The plain setter only prepares the starting state. It adds no padding itself, or the
        // "already on" row would not end at 0.
        model->setShowBackground(c.alreadyOn);
        // The setup calls have armed the timer. Clearing it means the pending write seen below can
        // come only from switchBackground.
        model->cancelPendingAutosave();
        model->switchBackground(c.on);
        EXPECT_EQ(model->showBackground(), c.on);
        EXPECT_EQ(model->backgroundPadding(), c.expectedPadding);
        EXPECT_TRUE(model->isAutosavePending());
        // Neither the setup nor the switch may leave an undo step.
        EXPECT_EQ(model->undoStack().size(), 0u);
    }
}

TEST_F(VideoAutosaveTest, ReleasingTheEditorKeepsItsLastEditsUnlessDiscarded) {
    {
        auto model = makeModel();
        model->setShadowIntensity(0.75);
        // One second is short of the 1.5 s delay, so the timer has not fired and the file can come
        // only from the model's release at the end of the scope.
        clock.advance(1s);
    }
    ASSERT_TRUE(QFile::exists(projectPath())) << "an edit within the delay is written at release";
    EXPECT_EQ(storedJson(projectPath())["shadowIntensity"], 0.75);
    QFile::remove(projectPath());

    {
        auto model = makeModel();
        model->setShadowIntensity(0.25);
        // The only difference from the block above: cancelling first makes the release write
        // nothing.
        model->cancelPendingAutosave();
    }
    EXPECT_FALSE(QFile::exists(projectPath())) << "a discarded edit is not";
}

TEST_F(VideoAutosaveTest, ReleasingTheEditorRetriesAFailedAutosave) {
    // The project's folder does not exist yet, so the autosave fails.
    const QString folder = path(QStringLiteral("later"));
    const QString target = folder + QStringLiteral("/Demo.vesk-video");
    for (bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discarded" : "kept");
        test::loggedLines();
        // The log is shared between rounds. Emptied here, it cannot satisfy this round's check
        // with the failure line of the previous round.
        AppLogger::shared().setRecentLogs({});
        {
            auto model = makeModel(Setup().withFiles(target));
            model->setShadowIntensity(0.75);
            // Lets the timer fire once while the folder is missing, so the failure comes from a
            // real autosave and not from a flush.
            clock.advance(VideoEditorVM::kAutosaveDelay);
            ASSERT_FALSE(QFile::exists(target));
            ASSERT_TRUE(logged(QStringLiteral("[VideoEditor] Autosave failed: ")));
            // The cause of the failure is removed before the release, so a retry at that point can
            // succeed.
            ASSERT_TRUE(QDir().mkpath(folder));
            if (discard)
                model->cancelPendingAutosave();
        }
        EXPECT_EQ(QFile::exists(target), !discard);
        // The next round needs the folder to be missing again for its autosave to fail.
        QDir(folder).removeRecursively();
    }
}

// ----- Image-annotation files ----------------------------------------------------------------

class VideoAssetTest : public VideoAutosaveTest {
protected:
    // Builds names such as Demo.annotation-UUID.png. QUuid prints lower-case digits, so toUpper is
    // needed to get the form that the clean-up recognises.
    static QString assetName(const QString& base, const QUuid& id, const QString& extension = QStringLiteral("png")) {
        return base + QStringLiteral(".annotation-") + id.toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
    }
    // Stores a bare file name. The folder is not part of the annotation and has to be supplied by
    // the editor that holds it.
    static AnnotationRegion imageAnnotation(const QString& fileName) {
        AnnotationRegion annotation;
        annotation.kind = AnnotationKind::image;
        annotation.startSec = 1;
        annotation.endSec = 6;
        annotation.rect = QRectF(0.2, 0.2, 0.35, 0.25);
        annotation.imageFileName = fileName;
        return annotation;
    }
};

TEST_F(VideoAssetTest, SavingRemovesOnlyUnreferencedFilesOfTheImportsExactForm) {
    auto model = makeModel();
    const QString current = assetName(QStringLiteral("Demo"), QUuid::createUuid());
    const QString inHistory = assetName(QStringLiteral("Demo"), QUuid::createUuid(), QStringLiteral("JPG"));
    const QString unreferenced = assetName(QStringLiteral("Demo"), QUuid::createUuid(), QStringLiteral("webp"));
    // Six files, of which one may go. The notes file has no UUID, one image belongs to another
    // base name, and the last has a lower-case UUID and a gif extension, so none of these three
    // has the exact form.
    for (const QString& name : {current, inHistory, unreferenced, QStringLiteral("Demo.annotation-notes.txt"),
                                 assetName(QStringLiteral("Other"), QUuid::createUuid()),
                                 QStringLiteral("Demo.annotation-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                     QStringLiteral(".gif")})
        ASSERT_TRUE(writeFile(path(name), "image"));

    // The annotation is put into the undo stack and then replaced, so after this only the history
    // refers to the inHistory file. A clean-up that looked at the current annotations alone would
    // delete it and break undo.
    model->setAnnotationRegions({imageAnnotation(inHistory)});
    model->pushUndo(model->makeSnapshot());
    model->setAnnotationRegions({imageAnnotation(current)});
    ASSERT_TRUE(model->saveProject().has_value());

    const QStringList left = QDir(path(QString())).entryList(QDir::Files);
    EXPECT_TRUE(left.contains(current));
    EXPECT_TRUE(left.contains(inHistory)) << "undo can bring it back";
    EXPECT_FALSE(left.contains(unreferenced));
    EXPECT_TRUE(left.contains(QStringLiteral("Demo.annotation-notes.txt")));
    // Six names contained this text before the save and one was removed, which leaves 5. The
    // project file itself does not match the filter.
    EXPECT_EQ(left.filter(QStringLiteral(".annotation-")).size(), 5);
    EXPECT_TRUE(logged(QStringLiteral("[VideoEditor] Removed an unreferenced image annotation asset: ") + unreferenced));
}

TEST_F(VideoAssetTest, AnEditorWithAProjectFileKeepsItsImagesBesideIt) {
    // A movie outside the library without a project yet: the project file beside the
    // movie is the target, and the editor has a transient folder name as well.
    const QString library = path(QStringLiteral("library"));
    ASSERT_TRUE(QDir().mkpath(library));
    Cfg::shared().setSaveDirectory(library);
    const QString transientName = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString imageName;
    {
        // A target and a transient name are both given, but no loaded project. The target has to
        // win for the image folder and for the base name.
        auto model = makeModel(Setup().withFiles(projectPath(), std::nullopt, transientName));
        EXPECT_EQ(model->annotationAssetDirectory(), QFileInfo(projectPath()).absolutePath());
        EXPECT_EQ(model->projectBaseName(), QStringLiteral("Demo"));
        imageName = assetName(model->projectBaseName(), QUuid::createUuid());
        ASSERT_TRUE(writeFile(model->annotationAssetDirectory() + u'/' + imageName, "image"));
        // Left pending on purpose: the release at the end of the scope writes the project that is
        // loaded next.
        model->setAnnotationRegions({imageAnnotation(imageName)});
    }
    // Reopened from the project file it wrote when it was closed.
    auto document = VeskVideoDocument::load(projectPath());
    ASSERT_TRUE(document);
    ASSERT_EQ(document->annotationRegions.size(), 1u);
    // Opened with a loaded project and without the transient name. The stored image name resolves
    // only if this editor arrives at the same folder as the first one.
    auto reopened = makeModel(Setup().withFiles(projectPath(), projectPath()));
    const QString found = reopened->annotationAssetDirectory() + u'/' + *document->annotationRegions[0].imageFileName;
    EXPECT_TRUE(QFile::exists(found));
    // Images placed in the transient folder would be lost with it, so it must not have been used.
    EXPECT_FALSE(QFile::exists(*VideoEditorVM::transientAssetDirectory(transientName)));
}

TEST_F(VideoAssetTest, TheAssetFolderAndBaseNameFollowTheProjectThenTheMovie) {
    const QString library = path(QStringLiteral("library"));
    ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/clips")));
    Cfg::shared().setSaveDirectory(library);
    const QString inLibrary = library + QStringLiteral("/clips/Take.mp4");
    const QString transientName = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString transient = *VideoEditorVM::transientAssetDirectory(transientName);
    // The rows run from the strongest source to the weakest: loaded project, autosave target,
    // library movie, transient folder, then the movie's own folder. The first row uses a library
    // movie to show that the project still wins. The last shows that only the final suffix is
    // dropped, so my.clip.mp4 gives my.clip.
    const struct {
        const char* name;
        QString source;
        VideoEditorVM::ProjectFiles files;
        QString folder;
        QString base;
    } cases[] = {
        {"the loaded project", inLibrary,
         {path(QStringLiteral("Saved.vesk-video")), path(QStringLiteral("Saved.vesk-video")), QString()},
         path(QString()), QStringLiteral("Saved")},
        {"the target", path(QStringLiteral("Demo.mp4")), {path(QStringLiteral("New.vesk-video")), std::nullopt, QString()},
         path(QString()), QStringLiteral("New")},
        {"a movie in the library", inLibrary, {std::nullopt, std::nullopt, QString()}, library + QStringLiteral("/clips"), QStringLiteral("Take")},
        {"the transient folder", path(QStringLiteral("Demo.mp4")), {std::nullopt, std::nullopt, transientName}, transient,
         QStringLiteral("Demo")},
        {"the movie's folder", path(QStringLiteral("my.clip.mp4")), {std::nullopt, std::nullopt, QString()}, path(QString()), QStringLiteral("my.clip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel(Setup().withSource(c.source).withFiles(c.files.autosaveTarget, c.files.loadedProject, c.files.transientAssetName));
        // Both sides are cleaned so that a trailing slash does not count as a difference.
        EXPECT_EQ(QDir::cleanPath(model->annotationAssetDirectory()), QDir::cleanPath(c.folder));
        EXPECT_EQ(model->projectBaseName(), c.base);
        // Made on demand; the editor's release sends it to the Trash.
        if (!c.files.transientAssetName.isEmpty()) {
            EXPECT_TRUE(QFileInfo(transient).isDir()) << "made on demand";
        }
    }
    EXPECT_TRUE(transient.endsWith(QStringLiteral("/transient-video-assets/") + transientName));
    // An empty name would stand for the folder shared by all editors and ".." for its parent, so
    // neither yields a directory that could later be removed.
    EXPECT_EQ(VideoEditorVM::transientAssetDirectory(QString()), std::nullopt);
    EXPECT_EQ(VideoEditorVM::transientAssetDirectory(QStringLiteral("..")), std::nullopt);
}

} // namespace
