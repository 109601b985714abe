/*
 * Checks that an empty file reserved for a movie can be opened, written to and undone without
 * harming any other file. The tests create real files in a temporary directory, pass their paths
 * to ReservedMovieFile, then compare its answer with what is on disk.
 */
#include "recording/ReservedMovieFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vesk;

namespace {

// The empty file a reservation leaves, as the library makes it.
QString reserve(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    // NewOnly fails if the name exists, so every call within one directory needs a fresh name.
    EXPECT_TRUE(file.open(QIODevice::NewOnly | QIODevice::WriteOnly));
    return path;
}

TEST(ReservedMovieFileTest, UndoingAStartRemovesOnlyTheFileItReserved) {
    QTemporaryDir dir;
    const QString path = reserve(dir, "rec.mp4");
    auto file = ReservedMovieFile::open(path);
    ASSERT_TRUE(file.has_value());
    const int fd = file->takeDescriptor();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "ftyp", 4), 4); // the writer had begun
    ::close(fd);
    // The file now holds four bytes and its descriptor is closed, yet it still counts as
    // unchanged: growth by the writer must not block the undo.
    EXPECT_TRUE(file->removeIfUnchanged());
    EXPECT_FALSE(QFile::exists(path));

    // Someone put another file in its place meanwhile: that one stays.
    const QString second = reserve(dir, "rec-1.mp4");
    auto opened = ReservedMovieFile::open(second);
    ASSERT_TRUE(opened.has_value());
    const QString other = dir.filePath(QStringLiteral("other.mp4"));
    QFile replacement(other);
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write("precious");
    replacement.close();
    // The rename puts a different file under the reserved path, while the object was opened on the
    // earlier one.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(second).constData()), 0);
    EXPECT_FALSE(opened->removeIfUnchanged());
    QFile kept(second);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
}

TEST(ReservedMovieFileTest, OnlyTheEmptyRegularFileOfTheReservationIsOpened) {
    QTemporaryDir dir;
    const QString target = reserve(dir, "target.mp4");
    const QString link = dir.filePath(QStringLiteral("link.mp4"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(ReservedMovieFile::open(link).has_value()); // never through a link

    const QString written = dir.filePath(QStringLiteral("written.mp4"));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    EXPECT_FALSE(ReservedMovieFile::open(written).has_value()); // not the empty reservation
    EXPECT_FALSE(ReservedMovieFile::open(dir.path()).has_value());
    // The link's target opens directly, so the refusal above came from the link itself.
    EXPECT_TRUE(ReservedMovieFile::open(target).has_value());
}

} // namespace
