/*
 * Checks readBoundedFile, which returns the whole content of a regular file that fits the given
 * cap and otherwise an error, never a shortened text. Most tests build their input in a temporary
 * folder. The last two use files of /proc, which behave in ways an ordinary file cannot easily be
 * made to: one hides its size, the other fails while being read.
 */
#include "foundation/BoundedFile.h"
#include "foundation/InputLimits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

namespace {

// EXPECT is used because ASSERT works only in functions returning void. The file is closed on
// return, so its data is on hand for the reader.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

TEST(BoundedFile, ReadsUpToTheCapAndRefusesOneByteMore) {
    QTemporaryDir dir;
    const QByteArray data(1000, 'x');
    const QString path = writeFile(dir, "a.json", data);
    // The cap is inclusive: 1000 bytes pass with 1000 and are refused as a whole with 999.
    EXPECT_EQ(readBoundedFile(path, 1000), data);
    EXPECT_EQ(readBoundedFile(path, 5000), data);
    EXPECT_EQ(readBoundedFile(QUrl::fromLocalFile(path), 1000), data);
    const auto over = readBoundedFile(path, 999);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), FileError::readCorruptFile());

    const QString empty = writeFile(dir, "empty", {});
    // An empty file fits even a cap of 0; success with no bytes must stay distinct from an error.
    EXPECT_EQ(readBoundedFile(empty, 0), QByteArray());
    EXPECT_EQ(readBoundedFile(empty, kIndexFileCap), QByteArray());
}

TEST(BoundedFile, FollowsSymbolicLinksToRegularFiles) {
    QTemporaryDir dir;
    const QString target = writeFile(dir, "target", "linked");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(readBoundedFile(link, 100), QByteArray("linked"));
}

TEST(BoundedFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    // A plain open of a pipe for reading waits until someone opens it for writing. Nobody does
    // here, so a reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder");

    struct Case {
        QString path;
        Error error;
    };
    // What exists but is not a regular file counts as corrupt; a path that leads to nothing is
    // reported as no permission.
    const Case cases[] = {
        {fifo, FileError::readCorruptFile()},                   // a named pipe with no writer
        {dir.filePath("folder"), FileError::readCorruptFile()}, // a directory
        {"/dev/null", FileError::readCorruptFile()},            // a device
        {dir.filePath("missing"), FileError::readNoPermission()},
        {dir.filePath("missing/deeper"), FileError::readNoPermission()},
        {QString(), FileError::readNoPermission()},
    };
    for (const Case& c : cases) {
        const auto result = readBoundedFile(c.path, kImageFileCap);
        ASSERT_FALSE(result) << c.path.toStdString();
        EXPECT_EQ(result.error(), c.error) << c.path.toStdString();
    }
    EXPECT_FALSE(readBoundedFile(dir.filePath("folder"), -1));
}

// A path cannot hold a NUL: the system would see only the part before it and read
// another file than the one named.
TEST(BoundedFile, PathWithANulCharacterIsNotOpened) {
    QTemporaryDir dir;
    const QString prefix = writeFile(dir, "a", "other file");
    // The second path ends in the NUL, so cut off there it would be exactly the existing file's
    // name.
    for (const QString& path : {prefix + QChar(u'\0') + QStringLiteral(".png"), prefix + QChar(u'\0')}) {
        const auto result = readBoundedFile(path, 100);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), FileError::readNoPermission());
    }
    // %00 in a URL decodes to a NUL, so the overload taking a URL has to refuse it as well.
    const auto fromUrl = readBoundedFile(QUrl(QStringLiteral("file://") + prefix + QStringLiteral("%00.png")), 100);
    ASSERT_FALSE(fromUrl);
    EXPECT_EQ(fromUrl.error(), FileError::readNoPermission());
}

TEST(BoundedFile, UnreadableFileIsNoPermission) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "secret", "x");
    // The folder is opened to other users so that the refusal comes from the file's own mode 0 and
    // not from the way to it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        const auto result = readBoundedFile(path, 100);
        return !result && result.error() == FileError::readNoPermission();
    }));
}

TEST(BoundedFile, URLsOtherThanFileURLsAreUnsupported) {
    for (const char* url : {"https://example.com/a.json", "vesk://capture?mode=area", ""}) {
        const auto result = readBoundedFile(QUrl(QString::fromLatin1(url)), 100);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error(), FileError::readUnsupportedScheme()) << url;
    }
}

// Files of /proc report a size of 0 to fstat and then deliver content: to the reader they
// are exactly a file that grew between the size check and the read.
TEST(BoundedFile, FileThatGrowsPastTheCapWhileReadIsRefused) {
    const QString status = QStringLiteral("/proc/self/status");
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    // The next checks rest on this: with a reported size of 0, no cap can be exceeded before
    // reading starts.
    ASSERT_EQ(st.st_size, 0);

    // The content is longer than 16 bytes, which shows only while reading, so the bytes that
    // arrive have to be counted against the cap.
    const auto small = readBoundedFile(status, 16);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), FileError::readCorruptFile());

    // With enough room the full text must arrive, so the reader cannot take the reported size as
    // the amount to read.
    const auto whole = readBoundedFile(status, kIndexFileCap);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->startsWith("Name:"));
}

// Reading /proc/self/mem at offset 0 fails (nothing is mapped there): the operating
// system's error comes back unchanged.
TEST(BoundedFile, ReadErrorIsReturnedAsTheSystemError) {
    const auto result = readBoundedFile(QStringLiteral("/proc/self/mem"), 100);
    ASSERT_FALSE(result);
    // Unlike the refusals above, this failure keeps the system's own domain and code.
    EXPECT_EQ(result.error().domain, QStringLiteral("posix"));
    EXPECT_EQ(result.error().code, EIO);
}

} // namespace
