// Opening a recording in the editor: which project file is restored and becomes the
// autosave target, the webcam movie, the opening defaults, the clean state; and what
// closing the editor leaves behind.

#include "support/video/VideoModelFixture.h"

#include "documents/VeskVideoDocument.h"
#include "support/LogLines.h"
#include "support/RecordedNotices.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <functional>

namespace vesk::test {
namespace {

// A file that cannot be opened yields an empty array, just as an empty file does, so comparing two
// results proves something only where the file is known to exist.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `document` as the writer would, after `tweak` changed its JSON: the forms the
// writer never makes (a newer version, a missing key, a three-number colour).
void writeProject(const QString& path, const VeskVideoDocument& document,
                  const std::function<void(nlohmann::json&)>& tweak = {}) {
    // Without a tweak the document's own write() makes the file, so those tests read exactly what
    // the writer produces.
    if (!tweak) {
        ASSERT_TRUE(document.write(path));
        return;
    }
    // A failed ASSERT_TRUE returns from this helper only, not from the calling test, and it needs
    // a void function. That is why success is not reported to the caller.
    Result<QByteArray> bytes = document.encoded();
    ASSERT_TRUE(bytes);
    nlohmann::json json = nlohmann::json::parse(bytes->toStdString());
    tweak(json);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when `file` goes out of scope, so a caller may read it as
    // soon as this returns.
    file.write(QByteArray::fromStdString(json.dump()));
}

// The stored version, under both of its keys.
void setVersion(nlohmann::json& json, std::optional<int> version) {
    // Both keys are changed together, so the file never holds two different versions. An empty
    // `version` removes both: setVersion(json, 2) stores 2 twice, setVersion(json, std::nullopt)
    // leaves a file with no version at all.
    for (const char* key : {"schemaVersion", "version"}) {
        if (version)
            json[key] = *version;
        else
            json.erase(key);
    }
}

// Only the start of a line is compared, which lets a test expect a message such as "Project load
// failed Demo.vesk-video: " without fixing the reason that follows it.
bool anyLineStartsWith(const QString& prefix) {
    for (const QString& line : loggedLines())
        if (line.startsWith(prefix))
            return true;
    return false;
}

class VideoOpeningTest : public VideoModelTest {
protected:
    void SetUp() override {
        // Queued events run before the log is emptied, so lines they write cannot satisfy
        // anyLineStartsWith() in the test about to start.
        QCoreApplication::processEvents();
        AppLogger::shared().setRecentLogs({});
        source = copyOfMovie(QStringLiteral("Demo.mp4"));
        // Only the path is set. The file exists once a test calls writeProject() or the model
        // saves, so a test can also check that nothing was created.
        project = path(QStringLiteral("Demo.vesk-video"));
    }

    QString source;
    QString project;
};

TEST_F(VideoOpeningTest, PlainMovieGetsTheDefaultTargetAndTheOpeningDefaults) {
    // The last argument, 30, is the length that the single recording segment and the single
    // chapter must both end at.
    auto model = openModel(source, std::nullopt, std::nullopt, 30);
    EXPECT_EQ(model->projectFiles().autosaveTarget, project);
    EXPECT_FALSE(model->projectFiles().loadedProject);
    EXPECT_FALSE(model->projectFiles().transientAssetName.isEmpty()); // the movie lies outside the library
    ASSERT_EQ(model->recordingSegments().size(), 1u);
    EXPECT_EQ(model->recordingSegments()[0].endSec, 30);
    ASSERT_EQ(model->chapterSegments().size(), 1u);
    EXPECT_EQ(model->chapterSegments()[0].endSec, 30);
    EXPECT_FALSE(model->webcamPath());
    EXPECT_FALSE(model->webcamPlayer());
    EXPECT_FALSE(model->hasUnsavedEdits());
    EXPECT_FALSE(model->isAutosavePending());
    EXPECT_FALSE(QFileInfo::exists(project)); // opening writes nothing
}

TEST_F(VideoOpeningTest, RestoresTheLibraryProjectWithoutWritingIt) {
    VeskVideoDocument document;
    TrimRegion trim;
    trim.startSec = 2;
    trim.endSec = 4;
    document.trimRegions = {trim};
    RecordingSegment first{QUuid::createUuid(), 0, 20, true, QStringLiteral("Intro")};
    // The two segments meet at 20, so the second derived chapter must start at 20 as well.
    RecordingSegment second{QUuid::createUuid(), 20, 60, true, QStringLiteral("Demo")};
    document.recordingSegments = {first, second};
    WebcamLayout layout;
    layout.visible = false;
    layout.anchor = WebcamAnchor::topLeft;
    layout.scale = 0.3;
    document.webcamLayout = layout;
    // Neither 25 nor 900 survives loading: the model reports both export settings as unset below,
    // while the rest of the project is restored.
    document.exportFps = 25;
    document.exportResolutionHeight = 900;
    // No chapters key: one chapter per recording segment, with their titles.
    writeProject(project, document, [](nlohmann::json& json) { json.erase("chapterSegments"); });
    copyOfMovie(QStringLiteral("Demo.webcam.mp4"));
    // Taken after the tweak and before the model exists, so a write during opening or closing
    // would show as a difference.
    const QByteArray before = fileBytes(project);
    const QDateTime modified = QFileInfo(project).lastModified();

    // The third argument is the library's project file. The second, empty here, is a project
    // opened explicitly, and a failed load is handled differently for it.
    auto model = openModel(source, std::nullopt, project);
    EXPECT_EQ(model->projectFiles().autosaveTarget, project);
    EXPECT_EQ(model->projectFiles().loadedProject, project);
    EXPECT_TRUE(model->projectFiles().transientAssetName.isEmpty());
    EXPECT_EQ(model->trimRegions(), document.trimRegions);
    ASSERT_EQ(model->chapterSegments().size(), 2u);
    EXPECT_EQ(model->chapterSegments()[0].title, QStringLiteral("Intro"));
    EXPECT_EQ(model->chapterSegments()[1].startSec, 20);
    EXPECT_EQ(model->exportFps(), std::nullopt);
    EXPECT_EQ(model->exportResolutionHeight(), std::nullopt);
    EXPECT_EQ(model->webcamLayout(), document.webcamLayout); // a stored layout is kept as stored
    EXPECT_EQ(model->webcamPath(), path(QStringLiteral("Demo.webcam.mp4")));
    ASSERT_TRUE(model->webcamPlayer());
    EXPECT_TRUE(model->webcamPlayer()->isMuted());
    EXPECT_FALSE(model->hasUnsavedEdits());
    EXPECT_TRUE(anyLineStartsWith(QStringLiteral("[VideoEditor] Project state restored from Demo.vesk-video")));

    // The pending autosave is dropped first, so the comparison after reset() covers opening and
    // closing alone.
    model->cancelPendingAutosave();
    model.reset();
    EXPECT_EQ(fileBytes(project), before);
    // The time is checked too, because a rewrite with identical bytes would pass the comparison
    // above.
    EXPECT_EQ(QFileInfo(project).lastModified(), modified);
}

TEST_F(VideoOpeningTest, FindsTheWebcamMovieByNameThenBesideTheProject) {
    struct Case {
        const char* name;
        std::optional<QString> storedName; // the project's webcamFileName
        QStringList files;                 // movies beside the project
        std::optional<QString> expected;
    };
    // In the second case the project names cam.mp4, which is not there, so the name built from the
    // recording is tried: Demo.mp4 leads to Demo.webcam.mp4. In the third case neither exists and
    // the model has no webcam path, player or layout.
    const Case cases[] = {
        {"by the stored name", QStringLiteral("cam.mp4"), {QStringLiteral("cam.mp4")}, QStringLiteral("cam.mp4")},
        {"stored name missing", QStringLiteral("cam.mp4"), {QStringLiteral("Demo.webcam.mp4")},
         QStringLiteral("Demo.webcam.mp4")},
        {"neither", QStringLiteral("cam.mp4"), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty name gives the folder itself. It is emptied for each case, since a webcam movie
        // left by the previous one would be found again, and the recording has to be copied anew
        // because it goes too.
        QDir(path(QString())).removeRecursively();
        QDir().mkpath(path(QString()));
        source = copyOfMovie(QStringLiteral("Demo.mp4"));
        for (const QString& name : c.files)
            copyOfMovie(name);
        VeskVideoDocument document;
        document.webcamFileName = c.storedName;
        writeProject(project, document);

        // No project is passed, yet the stored name cam.mp4 is honoured: the project at the
        // default place beside the recording is read by itself.
        auto model = openModel(source, std::nullopt, std::nullopt);
        EXPECT_EQ(model->webcamPath(), c.expected ? std::optional(path(*c.expected)) : std::nullopt);
        EXPECT_EQ(model->webcamPlayer() != nullptr, c.expected.has_value());
        // A webcam movie without a stored layout gets the default one, which counts as saved.
        EXPECT_EQ(model->webcamLayout(), c.expected ? std::optional(WebcamLayout::defaultLayout()) : std::nullopt);
        EXPECT_FALSE(model->hasUnsavedEdits());
        model->cancelPendingAutosave();
    }
}

TEST_F(VideoOpeningTest, UnreadableOpenedProjectTurnsAutosaveOff) {
    VeskVideoDocument document;
    document.trimRegions = {TrimRegion{}};
    // The stored trim would be visible in the model if any part of the refused file were used, so
    // the empty trim list below shows that nothing was taken from it.
    writeProject(project, document, [](nlohmann::json& json) { setVersion(json, 2); });
    const QByteArray before = fileBytes(project);

    auto model = openModel(source, project, std::nullopt);
    // An explicitly opened project that fails to load leaves no target at all. An unreadable
    // library or default project keeps its path as the target instead.
    EXPECT_FALSE(model->projectFiles().autosaveTarget);
    EXPECT_FALSE(model->projectFiles().loadedProject);
    EXPECT_TRUE(model->trimRegions().empty());
    EXPECT_EQ(model->chapterSegments().size(), 1u);
    EXPECT_TRUE(anyLineStartsWith(QStringLiteral("[VideoEditor] Project load failed Demo.vesk-video: ")));
    EXPECT_TRUE(anyLineStartsWith(
        QStringLiteral("[VideoEditor] Open Project failed; autosave disabled to avoid overwriting the invalid file")));

    model->addTrimRegion(1, 2);
    // The save reports success although there is no target, so its result alone does not say where
    // the edit went. The bytes are compared after the model is gone, which covers closing too.
    ASSERT_TRUE(model->saveProject());
    model.reset();
    EXPECT_EQ(fileBytes(project), before);
}

TEST_F(VideoOpeningTest, ThreeNumberBackgroundColourReadsAsBlack) {
    VeskVideoDocument document;
    document.backgroundColorRGBA = {0.2, 0.4, 0.6, 1};
    document.showBackground = true;
    writeProject(project, document, [](nlohmann::json& json) {
        // Drops the fourth number from a valid colour. Had the three been accepted, the result
        // would be about (51, 102, 153); black shows that the colour was rejected as a whole, and
        // showBackground() that the rest of the project still loaded.
        json["backgroundColorRGBA"] = nlohmann::json::array({0.2, 0.4, 0.6});
    });
    auto model = openModel(source, std::nullopt, std::nullopt);
    EXPECT_TRUE(model->showBackground());
    EXPECT_EQ(model->backgroundColor(), QColor(0, 0, 0));
    model->cancelPendingAutosave();
}

// The library's project file exists but cannot be read: the first save keeps its bytes
// beside it before anything is written in its place.
TEST_F(VideoOpeningTest, UnreadableLibraryProjectIsSetAsideBeforeTheFirstSave) {
    writeProject(project, VeskVideoDocument(), [](nlohmann::json& json) { setVersion(json, 7); });
    const QByteArray original = fileBytes(project);
    QFile taken(project + QStringLiteral(".unreadable"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly)); // the first name is taken: numbered
    taken.close();

    // Set up before the model opens, so the count of one covers opening as well as both saves.
    RecordedNotices notices;
    auto model = openModel(source, std::nullopt, project);
    EXPECT_EQ(model->projectFiles().autosaveTarget, project);
    EXPECT_FALSE(model->projectFiles().loadedProject);
    model->addTrimRegion(1, 2);
    // The files are inspected right after this call, so the test depends on the save being
    // finished when it returns.
    model->flushAutosave();
    EXPECT_EQ(fileBytes(project + QStringLiteral(".unreadable-2")), original);
    // The user hears of it once, with where the old file is.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.all()[0].body.contains(project + QStringLiteral(".unreadable-2"))) << notices.text().toStdString();
    Result<VeskVideoDocument> written = VeskVideoDocument::load(project);
    ASSERT_TRUE(written);
    // One region means the new file holds just the edit made here, on top of the opening defaults.
    EXPECT_EQ(written->trimRegions.size(), 1u);
    EXPECT_TRUE(anyLineStartsWith(QStringLiteral(
        "[VideoEditor] The project file Demo.vesk-video could not be read; it is kept as Demo.vesk-video.unreadable-2")));

    // Set aside once: later saves write over the editor's own file.
    model->addTrimRegion(5, 6);
    // A second set-aside would take the next free name, .unreadable-3, and raise a second notice.
    // Neither may happen, because the file at the target is now one this model wrote.
    model->flushAutosave();
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral(".unreadable-3")));
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(VideoOpeningTest, UnreadableDefaultProjectInAReadOnlyFolderIsNeverReplaced) {
    // A file with no version counts as unreadable, just like one with a version that is too new.
    writeProject(project, VeskVideoDocument(), [](nlohmann::json& json) { setVersion(json, std::nullopt); });
    const QByteArray original = fileBytes(project);
    auto model = openModel(source, std::nullopt, std::nullopt);
    EXPECT_EQ(model->projectFiles().autosaveTarget, project);
    model->addTrimRegion(1, 2);
    // Leaves the explicit saveProject() below as the only attempt to write.
    model->cancelPendingAutosave();

    // Readable and enterable by the unprivileged child, not writable.
    const QString folder = path(QString());
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(folder, readOnly));
    // Root is not bound by permission bits, so the save is tried without root privileges. The save
    // must fail and the old bytes must still be there; the two checks come back as one bool.
    const bool refused = runWithoutRootPrivileges([&] {
        return !model->saveProject() && fileBytes(project) == original;
    });
    // Write permission returns before any expectation is checked, so the folder can be cleaned up
    // whatever the outcome.
    QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner);
    EXPECT_TRUE(refused);
    EXPECT_EQ(fileBytes(project), original);
    // An edit that could not be stored still counts as unsaved.
    EXPECT_TRUE(model->hasUnsavedEdits());
    model->cancelPendingAutosave();
}

TEST_F(VideoOpeningTest, ClosingSendsTheTransientFolderToTheTrash) {
    auto model = openModel(source, std::nullopt, std::nullopt);
    // The folder's path is worked out while the model still exists, because it is needed after
    // reset().
    const std::optional<QString> folder = VideoEditorVM::transientAssetDirectory(model->projectFiles().transientAssetName);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(QDir().mkpath(*folder));
    QFile image(*folder + QStringLiteral("/Demo.annotation-1.png"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.close();
    // The Trash of the test's own data folder, which a new home may lack.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Stops the test before anything is trashed if the data folder is not inside the sandbox;
    // otherwise the folder would land in the real user's Trash.
    ASSERT_TRUE(data.startsWith(sandboxRoot()));
    ASSERT_TRUE(QDir().mkpath(data));
    model->cancelPendingAutosave();
    model.reset();

    // The folder may still be there when reset() returns, so its disappearance is waited for.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(*folder); }));
    // The freedesktop.org Trash keeps items under Trash/files. The folder must arrive there whole,
    // under its own name.
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/Trash/files/") + QFileInfo(*folder).fileName()).isDir());
}

} // namespace
} // namespace vesk::test
