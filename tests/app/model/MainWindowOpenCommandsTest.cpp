// Open Video and Open Project: the open panels, the movie into the video editor without
// touching the library, and the alerts of a project that cannot be used.
#include "MainWindowFixture.h"

#include "documents/VeskVideoDocument.h"
#include "video/model/VideoEditorVM.h"

#include <QDir>

namespace vesk {
namespace {

// Follows the two open commands from the panel to the editor or the alert. Presenting a panel only
// records its request, which a test can inspect before answering it with a path, or with nothing
// for Cancel. A chosen movie then loads asynchronously and has to be waited for. A project leads
// to a movie, and when the source it names is gone, one with the project's own base name is taken.
// A project that cannot be used leaves the image on screen and shows one alert.
class OpenCommands : public test::MainWindowFixture {
public:
    // The override has to call the base set-up itself. If the folder cannot be made, the fatal
    // failure keeps googletest from running the test body.
    void SetUp() override {
        MainWindowFixture::SetUp();
        m_outside = m_root.path() + QStringLiteral("/movies");
        ASSERT_TRUE(QDir().mkpath(m_outside));
    }
    QString out(const QString& name) const { return m_outside + u'/' + name; }
    // Writes only the project, not the movie it names, so a test decides for itself whether the
    // source exists.
    void writeProjectNaming(const QString& projectPath, const QString& sourceFileName) const {
        VeskVideoDocument document;
        document.sourceFileName = sourceFileName;
        ASSERT_TRUE(document.write(projectPath).has_value());
    }
    // Joins the extensions of all offered types, so that the tests do not depend on how the panel
    // groups them.
    QStringList extensionsOffered(const MainWindowPanels::OpenRequest& request) const {
        QStringList extensions;
        for (const auto& type : request.types)
            extensions << type.extensions;
        return extensions;
    }

    QString m_outside;
};

TEST_F(OpenCommands, OpenVideoShowsTheMovieWithoutAddingItToTheLibrary) {
    start({imageEntryFor(1, "a.png")});
    writeMovie(out("clip.mp4"));
    vm->presentOpenVideoPanel();
    ASSERT_EQ(panels.openPanels.size(), 1u);
    EXPECT_EQ(panels.openPanels.front().request.message,
              QStringLiteral("Choose a video to edit (will not be added to History)."));
    const QStringList offered = extensionsOffered(panels.openPanels.front().request);
    for (const char* extension : {"mp4", "mov", "m4v"})
        EXPECT_TRUE(offered.contains(QLatin1String(extension))) << extension;

    panels.answerOpen(out("clip.mp4"));
    waitForVideoLoad();
    ASSERT_EQ(vm->mode(), MainWindowMode::video);
    EXPECT_EQ(video()->sourcePath(), out("clip.mp4"));
    // With no entry id and an unchanged count of one, the movie is on screen without having
    // entered the library.
    EXPECT_EQ(vm->currentEntryId(), std::nullopt);
    EXPECT_EQ(store->entries().size(), 1u);
}

TEST_F(OpenCommands, CancelledPanelsChangeNothing) {
    start({imageEntryFor(1, "a.png")});
    vm->presentOpenVideoPanel();
    vm->presentOpenProjectPanel();
    // An empty answer stands for Cancel, given once for each of the two panels.
    panels.answerOpen(std::nullopt);
    panels.answerOpen(std::nullopt);
    EXPECT_EQ(vm->mode(), MainWindowMode::image);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(beeper.count, 0);
}

TEST_F(OpenCommands, ProjectWhoseSourceIsMissingOpensTheMovSibling) {
    start({imageEntryFor(1, "a.png")});
    writeProjectNaming(out("talk.vesk-video"), QStringLiteral("gone.mp4"));
    // The project names gone.mp4, which does not exist. talk.mov shares the base name of
    // talk.vesk-video and is taken instead, without an alert.
    writeMovie(out("talk.mov"));
    vm->presentOpenProjectPanel();
    ASSERT_EQ(panels.openPanels.size(), 1u);
    EXPECT_EQ(extensionsOffered(panels.openPanels.front().request), QStringList{QStringLiteral("vesk-video")});
    panels.answerOpen(out("talk.vesk-video"));
    waitForVideoLoad();
    ASSERT_EQ(vm->mode(), MainWindowMode::video);
    EXPECT_EQ(video()->sourcePath(), out("talk.mov"));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(OpenCommands, ProjectThatCannotBeUsedShowsWhy) {
    start({imageEntryFor(1, "a.png")});
    writeFile(out("broken.vesk-video"), "{ not json");
    // A readable project with neither its source nor a sibling movie, so it gets past the parsing
    // that stops broken.vesk-video.
    writeProjectNaming(out("lonely.vesk-video"), QStringLiteral("lonely.mp4"));
    const struct {
        const char* project;
        const char* message;
    } rows[] = {
        {"broken.vesk-video", "Project file unreadable"},
        {"lonely.vesk-video", "Source video not found"},
    };
    for (const auto& row : rows) {
        // Cleared for each row, so that the count of one and index 0 refer to this project alone.
        alerts.shown.clear();
        vm->openVideoProject(out(QString::fromLatin1(row.project)));
        ASSERT_EQ(alerts.shown.size(), 1u) << row.project;
        EXPECT_EQ(alerts.shown[0].message, QString::fromLatin1(row.message));
        EXPECT_FALSE(alerts.shown[0].informativeText.isEmpty());
        EXPECT_EQ(vm->mode(), MainWindowMode::image) << row.project;
    }
    // Reads the alert left by the last row, so lonely.vesk-video has to stay at the end of the
    // table.
    EXPECT_EQ(alerts.shown[0].informativeText,
              QStringLiteral("Expected a sibling video (mp4/mov/m4v/mkv/webm) next to the .vesk-video file."));
}

} // namespace
} // namespace vesk
