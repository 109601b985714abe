/*
 * Checks which companion files sidecarURLs names for a library file, when regularFileExists
 * accepts a path or its fallback, and which entry changes sidecarFieldsDiffer reports. The path
 * tests work on real files, folders and links in the fixture's save folder, while the entry
 * comparison needs no disk and so no fixture.
 */
#include "LibraryFixture.h"

#include "library/LibraryPaths.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vesk {
namespace {

using test::imageEntry;
using test::testId;

class SidecarSet : public test::LibraryFixture {};

// The three fixed names are expected although none of them is created here, so they are listed
// whether or not they exist. The comparison also pins their order, with annotation pictures last.
TEST_F(SidecarSet, MovieListsItsThreeFilesAndOnlyItsOwnAnnotationPictures) {
    const QString uuid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Only the first name qualifies: its upper-case extension is accepted. The others fail on the
    // extension, on the id, and on a prefix that is "x.mp4" where the movie's stem "x" is wanted.
    for (const QString& name : {QStringLiteral("x.annotation-") + uuid + QStringLiteral(".PNG"),
                                QStringLiteral("x.annotation-") + uuid + QStringLiteral(".gif"),
                                QStringLiteral("x.annotation-notauuid.png"),
                                QStringLiteral("x.mp4.annotation-") + uuid + QStringLiteral(".png")})
        writeFile(path(name), "p");
    // Named like an asset, but a folder, and a link that leads out of the folder.
    const QString other = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964F0");
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("x.annotation-") + other + QStringLiteral(".png"))));
    const QString outside = m_root.path() + QStringLiteral("/outside.png");
    writeFile(outside, "o");
    const QString third = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964F1");
    // The target exists and the name is well formed, so being a link is all that can keep this one
    // off the list.
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("x.annotation-") + third + QStringLiteral(".jpg"))));

    EXPECT_EQ(sidecarURLs(path(QStringLiteral("x.mp4")), QStringLiteral("video")),
              (QStringList{path(QStringLiteral("x.webcam.mp4")), path(QStringLiteral("x.vesk-video")), path(QStringLiteral("x.cursor.json")),
                           path(QStringLiteral("x.annotation-") + uuid + QStringLiteral(".PNG"))}));
}

TEST_F(SidecarSet, ImagesAndOtherTypesHaveTheProjectAlone) {
    EXPECT_EQ(sidecarURLs(path(QStringLiteral("a.b.png")), QStringLiteral("image")), QStringList{path(QStringLiteral("a.b.vesk"))});
    // The type is matched by case: "Video" is not "video", so even an .mp4 gets the project alone.
    EXPECT_EQ(sidecarURLs(path(QStringLiteral("clip.mp4")), QStringLiteral("Video")), QStringList{path(QStringLiteral("clip.vesk"))});
    // Only the last suffix is cut, so "a.b.mp4" has the stem "a.b".
    EXPECT_EQ(sidecarURLs(path(QStringLiteral("a.b.mp4")), QStringLiteral("video")).first(), path(QStringLiteral("a.b.webcam.mp4")));
}

TEST_F(SidecarSet, FolderThatCannotBeListedGivesTheThreeFixedFiles) {
    const QString uuid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // A picture that a listing would find, so a count of 3 shows that the folder really was not
    // listed.
    writeFile(path(QStringLiteral("x.annotation-") + uuid + QStringLiteral(".png")), "p");
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0311), 0); // search, no listing
    // QTemporaryDir makes its folder for the owner alone; another user must be able to pass
    // through it to reach the save folder.
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    const QString movie = path(QStringLiteral("x.mp4"));
    // Root ignores permission bits and could list the folder anyway, so the call has to run
    // without those privileges.
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] { return sidecarURLs(movie, QStringLiteral("video")).size() == 3; }));
}

TEST_F(SidecarSet, RegularFileExistsFollowsTheFallbackAndRefusesFolders) {
    writeFile(path(QStringLiteral("f.png")), "x");
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("d.png"))));
    EXPECT_TRUE(regularFileExists(path(QStringLiteral("f.png"))));
    EXPECT_FALSE(regularFileExists(path(QStringLiteral("d.png"))));
    // An empty fallback does not rescue a path that is a folder.
    EXPECT_FALSE(regularFileExists(path(QStringLiteral("d.png")), QString()));
    EXPECT_TRUE(regularFileExists(path(QStringLiteral("gone.png")), path(QStringLiteral("f.png"))));
    // The fallback is held to the same rule as the path: a folder does not count.
    EXPECT_FALSE(regularFileExists(path(QStringLiteral("gone.png")), path(QStringLiteral("d.png"))));
}

TEST(SidecarFields, DifferOnlyInLengthProjectFlagOrSaveTarget) {
    const HistoryEntry a = imageEntry(testId(1), QStringLiteral("a.png"));
    // Each variant starts as a copy of `a`, so only the fields set on it can cause a difference.
    HistoryEntry renamed = a;
    renamed.mode = QStringLiteral("window");
    renamed.tags = {QStringLiteral("t")};
    EXPECT_FALSE(sidecarFieldsDiffer({a}, {renamed}));
    // The same entry listed twice differs by length alone.
    EXPECT_TRUE(sidecarFieldsDiffer({a}, {a, a}));
    HistoryEntry flagged = a;
    flagged.hasVeskSidecar = true;
    EXPECT_TRUE(sidecarFieldsDiffer({a}, {flagged}));
    HistoryEntry targeted = a;
    targeted.saveTargetPath = QString();
    EXPECT_TRUE(sidecarFieldsDiffer({a}, {targeted})) << "absent and present (even empty) differ";
}

} // namespace
} // namespace vesk
