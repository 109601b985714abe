/*
 * Moves files, folders and links into a Trash below the fixture's data folder and back, then
 * checks the disk as well as the returned values. A move yields the item's path in the Trash or an
 * error; restoring needs that path together with the original one. A batch remembers its moves so
 * that they can be undone together.
 */
#include "LibraryFixture.h"

#include "library/TrashBatch.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vesk {
namespace {

class TrashTest : public test::LibraryFixture {
protected:
    // Takes the item's path in the Trash, not its original path, because a clash of names gives
    // the item a new name there and its record follows that one.
    QString infoFor(const QString& pathInTrash) const {
        return m_dataHome + QStringLiteral("/Trash/info/") + QFileInfo(pathInTrash).fileName() + QStringLiteral(".trashinfo");
    }
};

TEST_F(TrashTest, MovesIntoTheHomeTrashWithItsRecordAndBack) {
    // The space and the percent sign must be escaped in the record, as %20 and %25, while the
    // trashed file keeps its plain name.
    const QString file = path(QStringLiteral("a b%.png"));
    writeFile(file, "pixels");
    const auto inTrash = Trash::moveToTrash(file);
    ASSERT_TRUE(inTrash) << inTrash.error().message.toStdString();
    EXPECT_EQ(*inTrash, trashFiles() + QStringLiteral("/a b%.png"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(readFile(*inTrash), "pixels");
    const QByteArray record = readFile(infoFor(*inTrash));
    // Only the start is compared, since the deletion date differs from run to run.
    EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=" + QFile::encodeName(folder()) + "/a%20b%25.png\nDeletionDate=")) << record.toStdString();

    // A second item of the same name gets a name of its own in the Trash.
    writeFile(file, "second");
    const auto again = Trash::moveToTrash(file);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *inTrash);

    // The two contents tell the items apart: "pixels" must return while "second" stays in the
    // Trash. The file now fills the original place, which sets up the refusal below.
    ASSERT_TRUE(Trash::restore(*inTrash, file));
    EXPECT_EQ(readFile(file), "pixels");
    EXPECT_FALSE(QFileInfo::exists(infoFor(*inTrash)));
    // Something at the original place is never replaced.
    EXPECT_FALSE(Trash::restore(*again, file));
    EXPECT_EQ(readFile(file), "pixels");
    EXPECT_TRUE(QFileInfo::exists(*again));
}

TEST_F(TrashTest, FoldersAndLinksMoveAsThemselves) {
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("dir"))));
    writeFile(path(QStringLiteral("dir/inner")), "x");
    // The link's target does not exist, so a move that followed the link would find nothing to
    // move.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("link"))));
    ASSERT_TRUE(Trash::moveToTrash(path(QStringLiteral("dir"))));
    ASSERT_TRUE(Trash::moveToTrash(path(QStringLiteral("link"))));
    EXPECT_EQ(trashNames(), (QStringList{"dir", "link"}));
    EXPECT_TRUE(folderNames().isEmpty());
}

// With ".png" the name has 250 bytes, and the ten of ".trashinfo" make 260, over the usual limit
// of 255. Numbering the name as for a clash would not shorten it, so the move must give up and
// leave the file in place.
TEST_F(TrashTest, NameTheTrashCannotRecordIsRefusedNotLoopedOn) {
    // 250 bytes fit a folder, but "<name>.trashinfo" does not.
    const QString file = path(QString(246, QLatin1Char('n')) + QStringLiteral(".png"));
    writeFile(file, "x");
    const auto moved = Trash::moveToTrash(file);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ENAMETOOLONG);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(TrashTest, MissingDataFolderIsCreatedRatherThanTrashingIntoTheWorkingFolder) {
    ASSERT_TRUE(QDir(m_dataHome).removeRecursively());
    const QString file = path(QStringLiteral("a.png"));
    writeFile(file, "x");
    const auto moved = Trash::moveToTrash(file);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, trashFiles() + QStringLiteral("/a.png"));
}

TEST_F(TrashTest, BatchRollbackPutsEverythingBack) {
    writeFile(path(QStringLiteral("one")), "1");
    writeFile(path(QStringLiteral("two")), "2");
    TrashBatch batch;
    ASSERT_TRUE(batch.move(path(QStringLiteral("one"))));
    ASSERT_TRUE(batch.move(path(QStringLiteral("two"))));
    EXPECT_TRUE(folderNames().isEmpty());
    // An empty result means that no item failed to return; the two listings then confirm it on
    // disk.
    EXPECT_TRUE(batch.rollback().isEmpty());
    EXPECT_EQ(folderNames(), (QStringList{"one", "two"}));
    EXPECT_TRUE(trashNames().isEmpty());
}

} // namespace
} // namespace vesk
