/*
 * Checks a directory listing that is read once and then asked about names, and checks that the
 * same-folder test answers alike with and without such a listing. The fixture builds a folder with
 * a file, a subfolder and links leading inside, outside and nowhere. The second test uses
 * isSameFolderSidecar() as the reference for both forms, and reaches the folder directly as well
 * as through a link.
 */
#include "foundation/FileRules.h"
#include "foundation/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("lib"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
        QFile(folder + QStringLiteral("/a.png")).open(QIODevice::WriteOnly);
        QFile(root.filePath(QStringLiteral("outside.png"))).open(QIODevice::WriteOnly);
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside.png")), folder + QStringLiteral("/out.png")));
        ASSERT_TRUE(QFile::link(folder + QStringLiteral("/a.png"), folder + QStringLiteral("/in.png")));
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("nowhere")), folder + QStringLiteral("/dangling.png")));
        ASSERT_TRUE(QFile::link(folder, root.filePath(QStringLiteral("liblink"))));
    }
    QTemporaryDir root;
    QString folder;
};

TEST_F(FolderListingTest, NamesWhatLiesInTheFolderAndWhetherItIsALink) {
    const auto listing = FolderListing::read(folder);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->kindOf(QStringLiteral("a.png")), FolderListing::Kind::other);
    // Files and folders share the kind "other"; the listing sets apart just links and missing
    // names. A link is not followed, so one to a real file and a dangling one look the same.
    EXPECT_EQ(listing->kindOf(QStringLiteral("sub")), FolderListing::Kind::other);
    EXPECT_EQ(listing->kindOf(QStringLiteral("out.png")), FolderListing::Kind::link);
    EXPECT_EQ(listing->kindOf(QStringLiteral("dangling.png")), FolderListing::Kind::link);
    EXPECT_EQ(listing->kindOf(QStringLiteral("b.png")), FolderListing::Kind::missing);
    EXPECT_FALSE(listing->contains(QStringLiteral("b.png")));
    EXPECT_TRUE(FolderListing::read(root.filePath(QStringLiteral("liblink")))->contains(QStringLiteral("a.png")));
    // A folder that cannot be read gives no listing at all, which differs from the listing of an
    // empty folder.
    EXPECT_FALSE(FolderListing::read(root.filePath(QStringLiteral("missing"))));
}

TEST_F(FolderListingTest, SameFolderTestGivesTheSameAnswersWithAListing) {
    for (const QString& base : {folder, root.filePath(QStringLiteral("liblink"))}) {
        const auto listing = FolderListing::read(base);
        ASSERT_TRUE(listing);
        // The test object is given a pointer to the listing, which is declared first and so
        // outlives it.
        const SameFolderTest listed(base, &*listing);
        const SameFolderTest looked(base);
        // Names with a slash, and "..", are not entries of the listing, so they check that paths
        // of more than one part still get the right answer.
        for (const char* name : {"a.png", "b.png", "sub", "out.png", "in.png", "dangling.png", "sub/x.png", "../lib/a.png",
                                 "./a.png", ".."}) {
            const QString candidate = base + QLatin1Char('/') + QString::fromLatin1(name);
            EXPECT_EQ(listed.contains(candidate), isSameFolderSidecar(candidate, base)) << qPrintable(candidate);
            EXPECT_EQ(looked.contains(candidate), isSameFolderSidecar(candidate, base)) << qPrintable(candidate);
        }
        // Fixed answers for four names, so that the listed test and its reference cannot pass by
        // being wrong in the same way.
        EXPECT_TRUE(listed.contains(base + QStringLiteral("/a.png")));
        EXPECT_FALSE(listed.contains(base + QStringLiteral("/out.png")));
        EXPECT_TRUE(listed.contains(base + QStringLiteral("/in.png")));
        EXPECT_FALSE(listed.contains(base + QStringLiteral("/dangling.png")));
    }
}

} // namespace
} // namespace vesk
