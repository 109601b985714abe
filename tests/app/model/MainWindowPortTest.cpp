// What the canvas and the capture coordinator see of the model through their ports, and
// the start-up clean-up of the transient video assets.
#include "MainWindowFixture.h"

#include "support/LogLines.h"
#include "support/Unprivileged.h"

#include <QStandardPaths>
#include <QThreadPool>

#include <sys/stat.h>

namespace vesk {
namespace {

using test::testId;

// Looks at the model through the interface its partners use: which signals follow a change, how a
// video is recognized and which commands do nothing on an image. The signals are counted from
// after start, so opening the first entry is not included. The second half fills the folder of
// transient assets, starts a model and checks what its clean-up leaves behind. That clean-up runs
// on the global thread pool, so the tests wait for the pool before looking at the folder or the
// log.
class MainWindowPortState : public test::MainWindowFixture {};

TEST_F(MainWindowPortState, SignalsFollowTheStateTheyName) {
    const QString copy = m_root.path() + QStringLiteral("/a-copy.png");
    writePicture(copy);
    HistoryEntry a = imageEntryFor(1, "a.png");
    a.saveTargetPath = copy;
    start({a, imageEntryFor(2, "b.png")});
    // Calls through the base reference reach only what the port declares, as its users see it.
    MainWindowPort& port = *vm;
    int modes = 0, ids = 0, files = 0, approved = 0;
    QObject::connect(&port, &MainWindowPort::modeChanged, [&] { ++modes; });
    QObject::connect(&port, &MainWindowPort::currentEntryIdChanged, [&] { ++ids; });
    QObject::connect(&port, &MainWindowPort::currentEntryFileURLChanged, [&] { ++files; });
    QObject::connect(&port, &MainWindowPort::approvedSaveTargetURLChanged, [&] { ++approved; });
    EXPECT_EQ(port.mode(), MainWindowMode::image);
    EXPECT_EQ(port.currentEntryId(), testId(1));
    EXPECT_EQ(port.approvedSaveTargetURL(), std::nullopt) << "recorded, not approved";

    // Approving the copy changes what the library hands out for the entry on screen.
    approve(a, copy);
    // The approval is kept apart from the list, so the same entries are set again to make the
    // model look at them anew.
    store->setEntries(store->entries());
    EXPECT_EQ(approved, 1);
    EXPECT_EQ(port.approvedSaveTargetURL(), copy);

    vm->openEntry(store->entries()[1], true);
    // The mode is image before and after, yet the signal comes once, because another image is now
    // behind it.
    EXPECT_EQ(modes, 1);
    EXPECT_EQ(ids, 1);
    EXPECT_EQ(files, 1);
    // One signal for the approval and one for leaving the entry that had it, as b.png has no save
    // target.
    EXPECT_EQ(approved, 2);
    EXPECT_EQ(port.approvedSaveTargetURL(), std::nullopt);

    // Removes the older of the two entries, so the window has to go back to the only one left.
    port.deleteCurrentEntry();
    EXPECT_EQ(port.currentEntryId(), testId(1));
}

TEST_F(MainWindowPortState, CurrentMediaIsAVideoByTheEntryOnScreen) {
    writeFile(path("v.mp4"), "movie");
    start({imageEntryFor(1, "a.png"), test::videoEntry(testId(2), path("v.mp4"))});
    EXPECT_FALSE(vm->isCurrentMediaVideo());
    // The capture coordinator names the entry: a library video counts from its id on.
    vm->setCurrentEntryId(testId(2));
    EXPECT_TRUE(vm->isCurrentMediaVideo());
    vm->setCurrentEntryId(QStringLiteral("not in the library"));
    EXPECT_FALSE(vm->isCurrentMediaVideo()) << "no such entry: the mode decides";
}

TEST_F(MainWindowPortState, VideoCommandsAreSilentOnAnImage) {
    start({imageEntryFor(1, "a.png")});
    MainWindowPort& port = *vm;
    port.trimCurrentVideo();
    port.exportCurrentVideoAsGIF();
    // On an image both video commands do nothing at all: no beep here, and no panel on the next
    // line.
    EXPECT_EQ(beeper.count, 0);
    EXPECT_TRUE(panels.moviePanels.empty());
    // The image's Save As is the canvas's own command.
    port.saveAsCurrentImage();
    EXPECT_EQ(panels.imagePanelsShown, 1);
    port.setCopyFailureReported(true);
    EXPECT_TRUE(port.copyFailureReported());
}

class TransientVideoAssets : public test::MainWindowFixture {
public:
    QString root() const { return MainWindowVM::transientVideoAssetsRoot(); }
};

TEST_F(TransientVideoAssets, RootIsUnderTheCacheFolderAndGoesAtStart) {
    EXPECT_TRUE(root().endsWith(QStringLiteral("/transient-video-assets")));
    EXPECT_TRUE(root().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    // A folder within a folder with a file inside, so the clean-up has to remove a whole tree.
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/Demo/inner")));
    writeFile(root() + QStringLiteral("/Demo/inner/a.png"), "png");
    start();
    // Without this wait the check below would race with the removal in the background.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(QFileInfo::exists(root()));

    // Missing at start: nothing happens and nothing is said.
    vm.reset();
    // The first run has removed the folder, so this start meets a missing one, which must not be
    // logged as a failure.
    start();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(test::loggedLines().join(u'\n').contains(QStringLiteral("transient video assets")));
}

TEST_F(TransientVideoAssets, FailedRemovalIsOneWarningLine) {
    const QString locked = root() + QStringLiteral("/Demo");
    ASSERT_TRUE(QDir().mkpath(locked));
    writeFile(locked + QStringLiteral("/a.png"), "png");
    // The unprivileged user can look into the folders but not change them.
    for (QString folder = root(); folder.size() > 1; folder = QFileInfo(folder).absolutePath())
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Readable but not writable. Deleting a file needs write permission on its folder, so without
    // privileges a.png cannot be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    start();
    QThreadPool::globalInstance()->waitForDone();
    // Waits for the store's own pool too, so that no background task is left when the test goes on
    // to drop its privileges.
    HistoryStore::taskPool().waitForDone();
    // Root removes it anyway; the user without privileges cannot.
    ASSERT_TRUE(QDir().mkpath(locked));
    // Put back because the start above, when run as root, has removed everything in spite of the
    // permissions.
    writeFile(locked + QStringLiteral("/a.png"), "png");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // The root is closed as well, so the Demo folder cannot be removed from it either. It comes
    // last, as nothing can be created inside afterwards without privileges.
    ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0555), 0);
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        // Built inside the callback, so that the clean-up it starts runs without root privileges.
        MainWindowVM model(services());
        QThreadPool::globalInstance()->waitForDone();
        const QStringList lines = test::loggedLines().filter(QStringLiteral("transient video assets"));
        // One line for the whole clean-up, not one for each file or folder, and the picture has to
        // be still there.
        return lines.size() == 1 &&
               lines[0].startsWith(QStringLiteral("[MainWindowVM] Startup cleanup of transient video assets failed: ")) &&
               QFileInfo::exists(locked + QStringLiteral("/a.png"));
    }));
    ::chmod(QFile::encodeName(root()).constData(), 0755);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

} // namespace
} // namespace vesk
