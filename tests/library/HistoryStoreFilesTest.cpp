/*
 * Checks which file the store reports for an entry and what deleteEntry moves to the Trash.
 * Deletion covers the main file and the sidecars that share its base name, and leaves the save
 * target alone. When a file cannot be moved, the tests expect the folder, the Trash and the list
 * to be as they were before. Most tests compare folder and Trash listings as well as the return
 * value, because a half-finished deletion would show only there.
 */
#include "LibraryFixture.h"

#include "foundation/Cfg.h"
#include "library/HistoryStore.h"
#include "support/LogLines.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;

class EntryFiles : public test::LibraryFixture {
protected:
    // The entries go in after makeStore(), whose scan would have dropped those without a file.
    // That lets a test list an entry whose media is missing.
    std::unique_ptr<HistoryStore> storeWith(std::vector<HistoryEntry> entries) {
        auto store = makeStore();
        store->setEntries(std::move(entries));
        return store;
    }
};

TEST_F(EntryFiles, UnapprovedOrMalformedSaveTargetsAreNeverLookedAt) {
    const QString copy = m_root.path() + QStringLiteral("/copy.png");
    writeFile(copy, "c");
    HistoryEntry gone = test::imageEntry(testId(1), QStringLiteral("gone.png"));
    gone.saveTargetPath = copy;
    // A text file is no valid target for an image entry, just as a .png is none for the video
    // entry below.
    HistoryEntry textTarget = test::imageEntry(testId(2), QStringLiteral("gone2.png"));
    textTarget.saveTargetPath = m_root.path() + QStringLiteral("/notes.txt");
    HistoryEntry movieWithPng = test::videoEntry(testId(3), path(QStringLiteral("m.mp4")));
    movieWithPng.saveTargetPath = copy;
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("folder.png"))));
    HistoryEntry folderEntry = test::imageEntry(testId(4), QStringLiteral("folder.png"));
    writePng(QStringLiteral("here.png"));
    HistoryEntry present = test::imageEntry(testId(5), QStringLiteral("here.png"));
    present.saveTargetPath = copy;
    // The list can stay empty, since the queries below work on the entry they are given.
    auto store = storeWith({});

    // Unapproved: reachable without a look, and the library file stands for it.
    EXPECT_TRUE(store->hasUnapprovedSaveTarget(gone));
    EXPECT_TRUE(store->hasReachableFile(gone));
    EXPECT_FALSE(store->hasApprovedSaveTargetFile(gone));
    EXPECT_EQ(store->resolvedFileURL(gone), path(QStringLiteral("gone.png")));
    // Not well-formed for the media type: neither approved nor unapproved.
    for (const HistoryEntry& entry : {textTarget, movieWithPng}) {
        EXPECT_FALSE(store->hasUnapprovedSaveTarget(entry));
        EXPECT_FALSE(store->approvedSaveTargetURL(entry));
        EXPECT_FALSE(store->hasReachableFile(entry));
    }
    EXPECT_FALSE(store->hasReachableFile(folderEntry)) << "a folder is not a regular file";
    EXPECT_EQ(store->resolvedFileURL(present), path(QStringLiteral("here.png")));
}

TEST_F(EntryFiles, DeletionTrashesSidecarsAndMediaButNeverTheSaveTarget) {
    writePng(QStringLiteral("a.png"));
    writeFile(path(QStringLiteral("a.vesk")), "{}");
    const QString copy = m_root.path() + QStringLiteral("/copy.png");
    writeFile(copy, "c");
    writePng(QStringLiteral("b.png"));
    json a = indexElement(testId(1), "a.png");
    a["saveTargetPath"] = copy.toStdString();
    writeIndex(json{a, indexElement(testId(2), "b.png")});
    auto store = makeStore();
    ASSERT_TRUE(store->deleteEntry(store->entries()[0]));
    // The project is found by its base name: a.vesk lies beside a.png.
    EXPECT_EQ(trashNames(), (QStringList{"a.png", "a.vesk"}));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(store->entries().size(), 1u);
    // The entry must leave the index on disk as well as the list in memory.
    EXPECT_EQ(readIndexJson().size(), 1u);
}

TEST_F(EntryFiles, MediaAlreadyGoneStillDeletesTheEntryAndItsProject) {
    writeFile(path(QStringLiteral("a.vesk")), "{}");
    auto store = storeWith({test::imageEntry(testId(1), QStringLiteral("a.png"))});
    // A missing main file is no failure, otherwise such an entry could not be deleted.
    EXPECT_TRUE(store->deleteEntry(store->entries()[0]));
    EXPECT_EQ(trashNames(), QStringList{"a.vesk"});
    EXPECT_TRUE(store->entries().empty());
}

TEST_F(EntryFiles, MainFileOutsideTheLibraryIsRefused) {
    const QString outside = m_root.path() + QStringLiteral("/o.png");
    writeFile(outside, "o");
    auto store = storeWith({test::imageEntry(testId(1), outside)});
    // The entry names its file by an absolute path outside the folder. The refusal leaves both the
    // file and the entry in place.
    EXPECT_FALSE(store->deleteEntry(store->entries()[0]));
    EXPECT_EQ(test::loggedLines().last(), QStringLiteral("[History] Refused to delete a main file outside the managed library"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(store->entries().size(), 1u);
}

TEST_F(EntryFiles, FailedSidecarPutsBackWhatWasMovedAndKeepsTheEntry) {
    const QString base = QString(200, QLatin1Char('v'));
    const QString movie = path(base + QStringLiteral(".mp4"));
    writeFile(movie, "m");
    writeFile(path(base + QStringLiteral(".webcam.mp4")), "w");
    writeFile(path(base + QStringLiteral(".vesk-video")), "{}");
    // This name has 200 + 12 + 36 + 4 = 252 characters, which fits the usual limit of 255 bytes
    // for a file name. The Trash also keeps a record named after the file with ".trashinfo" added,
    // and 262 is too long. The webcam movie and the project need only 200 + 11 + 10 = 221, so they
    // can be moved and may have to be put back.
    const QString picture = base + QStringLiteral(".annotation-6F9619FF-8B86-D011-B42D-00C04FC964FF.png");
    writeFile(path(picture), "a");
    auto store = storeWith({test::videoEntry(testId(1), movie)});
    const QStringList before = folderNames();
    EXPECT_FALSE(store->deleteEntry(store->entries()[0]));
    EXPECT_TRUE(test::loggedLines().last().startsWith(QStringLiteral("[History] Failed to trash a sensitive sidecar ") + picture + QStringLiteral(": ")));
    EXPECT_EQ(folderNames(), before);
    EXPECT_TRUE(trashNames().isEmpty());
    EXPECT_EQ(store->entries().size(), 1u);
}

TEST_F(EntryFiles, ReadOnlyFolderRefusesTheDeletionWithNothingMoved) {
    writePng(QStringLiteral("a.png"));
    writeFile(path(QStringLiteral("a.vesk")), "{}");
    auto store = storeWith({test::imageEntry(testId(1), QStringLiteral("a.png"))});
    // The unprivileged user's own Trash, on the same file system.
    const QString ownData = m_root.path() + QStringLiteral("/nobody-data");
    ASSERT_TRUE(QDir().mkpath(ownData));
    // Giving a folder to another user takes root privileges, so the test has to run with them up
    // to this point.
    ASSERT_EQ(::chown(QFile::encodeName(ownData).constData(), 65534, 65534), 0);
    // The other user must be able to pass through the root folder to reach its own Trash.
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    // Moving a file out of a folder needs write permission on that folder, which this takes away.
    // It comes after the files are written.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0555), 0);
    const HistoryEntry entry = store->entries()[0];
    // Lets the store's background tasks finish before the privileges change.
    HistoryStore::taskPool().waitForDone();
    // Root is not bound by the folder's permissions, so the deletion would succeed without this
    // switch.
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        // The home Trash lies under XDG_DATA_HOME. With a Trash the user can write to, the
        // read-only library folder is what stops the move.
        qputenv("XDG_DATA_HOME", QFile::encodeName(ownData));
        return !store->deleteEntry(entry) && store->entries().size() == 1;
    }));
    EXPECT_EQ(folderNames(), (QStringList{"a.png", "a.vesk"}));
    // A sidecar copied to the Trash while its original stayed behind would pass the folder check
    // above, so the Trash is checked too.
    EXPECT_FALSE(QFileInfo::exists(ownData + QStringLiteral("/Trash/files/a.vesk")));
}

} // namespace
} // namespace vesk
