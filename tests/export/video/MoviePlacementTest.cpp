/*
 * Checks MoviePlacement against a real temporary folder: a movie is written under a temporary name
 * and reaches its target when place() succeeds. The order of use is create(), lendDescriptor() for
 * the writer, then place(), or dropping the placement to give up. The tests read the folder, the
 * bytes and the file mode afterwards, so a temporary file left behind shows up as a surplus entry.
 */
#include "PatternMovie.h"

#include "export/video/MoviePlacement.h"
#include "media/MediaReader.h"
#include "media/MediaWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using namespace std::chrono;

namespace {

// Hidden brings in the dot-named temporary files and System the symbolic links whose target does
// not exist; without them the listings below would miss both. Sorting by name lets a test compare
// with a fixed list.
QStringList placementEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A failed ASSERT leaves this helper but not the test that called it. The file is closed, and so
// flushed, when it goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Ten pattern frames through the writer, on a descriptor the placement lends.
bool writeMovieInto(MoviePlacement& placement) {
    auto fd = placement.lendDescriptor();
    if (!fd)
        return false;
    media::MediaWriterOptions options;
    options.fragmented = false;
    auto writer = media::MediaWriter::createOnDescriptor(*fd, placement.tempPath(), options);
    if (!writer)
        return false;
    media::VideoInputSettings video;
    video.width = 320;
    video.height = 240;
    video.averageBitRate = 1'000'000;
    // Room for more than the ten frames, which the loop below appends without checking.
    video.queueCapacity = 20;
    auto input = (*writer)->addVideoInput(video);
    if (!input || !(*writer)->startWriting())
        return false;
    (*writer)->startSession(seconds(0));
    for (int i = 0; i < 10; ++i)
        (*writer)->appendVideoFrame(*input, test::patternFrame(i, QSize(320, 240)), milliseconds(i * 100));
    (*writer)->finishWriting();
    return (*writer)->waitForCompletion(seconds(60)) && (*writer)->status() == media::MediaWriterStatus::completed;
}

TEST(MoviePlacement, AFinishedMovieReplacesTheTargetOnlyWhenPlaced) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("movie.mp4"));
    writeBytes(target, "older movie");
    ::chmod(QFile::encodeName(target).constData(), 0640);

    auto placement = MoviePlacement::create(target, MoviePlacement::ExistingTarget::replace);
    ASSERT_TRUE(placement.has_value());
    EXPECT_TRUE(QFileInfo((*placement)->tempPath()).fileName().startsWith(QStringLiteral(".vesk-export-")));
    ASSERT_TRUE(writeMovieInto(**placement));
    // Written, not yet placed: the target is still the old file.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("older movie"));

    ASSERT_TRUE((*placement)->place().has_value());
    EXPECT_EQ(placementEntries(dir.path()), QStringList{QStringLiteral("movie.mp4")});
    auto reader = media::MediaReader::open(target);
    ASSERT_TRUE(reader.has_value());
    // Frame 9, the last, starts at 900 ms, so 0.95 s falls inside it.
    auto frame = (*reader)->frameAt(0.95);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(test::patternFrameIndex(frame->image), 9);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    // The new file has taken over the mode set on the old one.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(MoviePlacement, TakenOrLinkedTargetsAreRefusedAndUnplacedMoviesLeaveNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("taken.mp4"));
    const QString link = dir.filePath(QStringLiteral("link.mp4"));
    writeBytes(file, "the user's");
    // elsewhere.mp4 does not exist, so this link dangles; its name still counts as taken.
    ASSERT_EQ(::symlink("elsewhere.mp4", QFile::encodeName(link).constData()), 0);
    using E = MoviePlacement::ExistingTarget;
    struct Case {
        QString target;
        E existing;
        int underlyingErrno;
    };
    // Refusing gives EEXIST for a file and a link alike. Replacing gives ELOOP for a link, and
    // ENOENT when the folder to hold the movie is missing.
    for (const Case& c : {Case{file, E::refuse, EEXIST}, Case{link, E::refuse, EEXIST}, Case{link, E::replace, ELOOP},
                          Case{dir.filePath(QStringLiteral("missing/cut.mp4")), E::replace, ENOENT}}) {
        SCOPED_TRACE(c.target.toStdString());
        auto placement = MoviePlacement::create(c.target, c.existing);
        ASSERT_FALSE(placement.has_value());
        ASSERT_TRUE(placement.error().underlying);
        EXPECT_EQ(placement.error().underlying->code, c.underlyingErrno);
    }

    // A name taken while the movie was written is not replaced either.
    const QString late = dir.filePath(QStringLiteral("late.mp4"));
    auto placement = MoviePlacement::create(late, E::refuse);
    ASSERT_TRUE(placement.has_value());
    ASSERT_TRUE(writeMovieInto(**placement));
    writeBytes(late, "came first");
    EXPECT_FALSE((*placement)->place().has_value());

    // Given up without placing.
    auto unplaced = MoviePlacement::create(dir.filePath(QStringLiteral("never.mp4")), E::replace);
    ASSERT_TRUE(unplaced.has_value());
    unplaced->reset();

    // The placement for late.mp4 is still alive here, so its temporary file must have gone with
    // the failed place() and not with its destructor.
    EXPECT_EQ(placementEntries(dir.path()), (QStringList{QStringLiteral("late.mp4"), QStringLiteral("link.mp4"), QStringLiteral("taken.mp4")}));
    QFile kept(late);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("came first"));
}

} // namespace
