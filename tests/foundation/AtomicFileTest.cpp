#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesk;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

} // namespace

TEST(AtomicFile, WritesNewFileAndReplacesExistingOneKeepingItsMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    EXPECT_EQ(readAll(path), "first");

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "second, longer"));
    EXPECT_EQ(readAll(path), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList{"a.json"}); // no temporary left behind
}

TEST(AtomicFile, RefusesSymbolicLinkTargetAndLeavesLinkedFileAlone) {
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere.txt");
    ASSERT_TRUE(writeFileAtomically(elsewhere, "keep"));
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(elsewhere, link));

    const auto result = writeFileAtomically(link, "attack");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FileError::kWriteNoPermission);
    EXPECT_EQ(readAll(elsewhere), "keep");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(AtomicFile, MissingFolderFailsWithUnderlyingPosixError) {
    QTemporaryDir dir;
    const auto result = writeFileAtomically(dir.filePath("missing/sub/a.txt"), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FileError::kWriteUnknown);
    ASSERT_TRUE(result.error().underlying);
    EXPECT_EQ(result.error().underlying->code, ENOENT);
}

TEST(AtomicFile, PathWithANulCharacterWritesNothing) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath("a");
    ASSERT_TRUE(writeFileAtomically(prefix, "keep"));
    const auto result = writeFileAtomically(prefix + QChar(u'\0') + QStringLiteral(".json"), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FileError::kWriteUnknown);
    EXPECT_EQ(readAll(prefix), "keep");
    EXPECT_EQ(entries(dir.path()), QStringList{"a"});
}

TEST(AtomicFile, ReadOnlyFolderIsNoPermission) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        const auto result = writeFileAtomically(dir.filePath("a.txt"), "x");
        return !result && result.error().code == FileError::kWriteNoPermission;
    }));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.txt")));
}
