/*
 * Runs VideoStore against real files: it reserves recording names, reads durations and first
 * frames, and rebuilds a library index from a movie on disk. Set-up makes three movies once and
 * the tests share them, so a test that needs one inside the library copies it there first. Files a
 * test makes for itself go under the fixture's own folders. Durations and thumbnails arrive as
 * futures and pass through answer(), except where the test cancels one.
 */
#include "LibraryFixture.h"

#include "foundation/Cfg.h"
#include "library/ImageStore.h"
#include "library/HistoryStore.h"
#include "library/LibraryErrors.h"
#include "library/LibraryPaths.h"
#include "library/VideoStore.h"
#include "media/MovieFixtures.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// One fixed moment, so repeated requests ask for the same name and have to collide.
const QDateTime kVideoDate(QDate(2024, 3, 5), QTime(13, 7, 9, 42), Qt::UTC);

// A wait that runs out is recorded as a failure, yet result() then still blocks until there is a
// value. A cancelled future may hold no value, so it must not be passed here.
template <typename T>
T answer(QFuture<T> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

class VideoStoreTest : public test::LibraryFixture {
protected:
    static void SetUpTestSuite() {
        s_movies = new QTemporaryDir;
        ASSERT_TRUE(test::makePatternMovie(movie("clip.mp4"), 1.5, 30, 320, 240));
        // Has to be written before turned.mp4, which is a stream copy of it with only the rotation
        // added.
        ASSERT_TRUE(test::makePatternMovie(movie("wide.mp4"), 0.2, 10, 1280, 720));
        // Shown turned a quarter by its display matrix.
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), movie("wide.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), movie("turned.mp4")}));
    }
    static void TearDownTestSuite() { delete s_movies; }
    static QString movie(const char* name) { return s_movies->filePath(QString::fromLatin1(name)); }

    static QTemporaryDir* s_movies;
    VideoStore store{Cfg::shared()};
};
QTemporaryDir* VideoStoreTest::s_movies = nullptr;

TEST_F(VideoStoreTest, RecordingNamesAreReservedBesideScreenshotsOfTheSameMoment) {
    CaptureResult shot;
    shot.image = QImage(2, 2, QImage::Format_RGB32);
    shot.image.fill(Qt::black);
    shot.captureDate = kVideoDate;
    const auto png = ImageStore(Cfg::shared()).write(shot);
    ASSERT_TRUE(png);
    // The same date is asked for twice on purpose: the second call finds the file left by the
    // first and has to move on to a suffix.
    const auto first = store.makeRecordingURL(kVideoDate);
    const auto second = store.makeRecordingURL(kVideoDate);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(pathRemovingExtension(*first), pathRemovingExtension(*png)) << "only names with the movie's extension collide";
    EXPECT_TRUE(first->endsWith(QStringLiteral(".mp4")));
    // chopped(4) takes off ".mp4", so the number goes between the stem and the extension.
    EXPECT_EQ(*second, first->chopped(4) + QStringLiteral("-1.mp4"));
    // Each name is taken at once by an empty file of its own.
    EXPECT_EQ(QFileInfo(*first).size(), 0);
    EXPECT_TRUE(QFileInfo(*second).isFile());

    // A link at the next name, even one that leads nowhere, is taken too.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), first->chopped(4) + QStringLiteral("-2.mp4")));
    const auto third = store.makeRecordingURL(kVideoDate);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, first->chopped(4) + QStringLiteral("-3.mp4"));
    // Creating the file through the link would have made its target, so the target's absence shows
    // that the link was not followed.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere"))));
}

TEST_F(VideoStoreTest, UnsafeNameFailsWithTheInvalidNameErrorAfterTheFolderIsMade) {
    // Set after the store was built: the store has to see the template in force when the name is
    // made. The slash in it is what makes the name unacceptable.
    Cfg::shared().setFilenameTemplate(QStringLiteral("{yyyy/MM}"));
    const QString fresh = m_root.path() + QStringLiteral("/new/folder");
    const auto url = store.makeRecordingURL(kVideoDate, fresh);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().code, LibraryErrors::kWriteInvalidFileName);
    // The folder is made before the name is judged, so it remains after the failure, with no
    // half-reserved file in it.
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_TRUE(QDir(fresh).isEmpty());

    writeFile(m_root.path() + QStringLiteral("/file"), "x");
    Cfg::shared().setFilenameTemplate(QStringLiteral("rec"));
    // A folder cannot be made below a regular file, so this fails in the system call and the error
    // carries the cause as its underlying error.
    const auto underAFile = store.makeRecordingURL(kVideoDate, m_root.path() + QStringLiteral("/file/sub"));
    ASSERT_FALSE(underAFile);
    ASSERT_TRUE(underAFile.error().underlying);
    EXPECT_EQ(underAFile.error().underlying->domain, QStringLiteral("posix"));
}

TEST_F(VideoStoreTest, DurationOfAMovieAndZeroForEverythingElse) {
    EXPECT_NEAR(answer(store.duration(movie("clip.mp4"))), 1.5, 0.05);
    writeFile(path(QStringLiteral("text.mp4")), "not a movie at all");
    writeFile(path(QStringLiteral("empty.mp4")), "");
    // Wrong content, no content and no file at all give the same 0.0, not an error the caller has
    // to handle.
    for (const QString& name : {QStringLiteral("text.mp4"), QStringLiteral("empty.mp4"), QStringLiteral("missing.mp4")})
        EXPECT_EQ(answer(store.duration(path(name))), 0.0) << name.toStdString();
}

TEST_F(VideoStoreTest, StalledFileAnswersZeroAtTheLimitOrAtOnceWhenCancelled) {
    // A pipe with a silent writer opens normally, then blocks its reader without ever reaching an
    // end of file. Opening it with O_RDWR gives it that writer without waiting for another
    // process.
    const QString fifo = path(QStringLiteral("stalled.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A writer holds the pipe open but never writes.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
    ASSERT_GE(writer, 0);
    const VideoStore quick(Cfg::shared(), 200ms);
    EXPECT_EQ(answer(quick.duration(fifo)), 0.0);

    // The limit is far longer than the test would wait, so finishing soon can only come from the
    // cancel.
    const VideoStore patient(Cfg::shared(), 10min);
    QFuture<double> waiting = patient.duration(fifo);
    waiting.cancel();
    EXPECT_TRUE(test::waitUntil([&] { return waiting.isFinished(); })) << "the read did not stop on cancel";
    EXPECT_TRUE(waiting.isCanceled());
    ::close(writer);
}

TEST_F(VideoStoreTest, FirstFrameIsUprightAndAtMost640OnItsLongerSide) {
    const auto wide = answer(store.thumbnail(movie("wide.mp4")));
    ASSERT_TRUE(wide);
    // 1280x720 is halved to bring its longer side to 640. The turned movie shows as 720x1280 and
    // so becomes 360x640.
    EXPECT_EQ(wide->size(), QSize(640, 360));
    const auto turned = answer(store.thumbnail(movie("turned.mp4")));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(360, 640));
    // The same picture ffmpeg itself shows for the turned movie.
    const QImage reference = test::ffmpegFirstFrame(movie("turned.mp4")).scaled(360, 640, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The size alone cannot tell a quarter turn left from one right; comparing the pixels does.
    // The margin leaves room for differences in scaling and colour conversion.
    EXPECT_LT(test::meanAbsoluteDifference(*turned, reference), 12.0);
    // A small movie is not scaled up.
    EXPECT_EQ(answer(store.thumbnail(movie("clip.mp4")))->size(), QSize(320, 240));

    writeFile(path(QStringLiteral("text.mp4")), "not a movie at all");
    EXPECT_FALSE(answer(store.thumbnail(path(QStringLiteral("text.mp4")))));
    EXPECT_TRUE(test::loggedLines().last().startsWith(QStringLiteral("[VideoStore] Failed to extract a thumbnail: ")));
}

TEST_F(VideoStoreTest, RebuiltLibraryReadsMovieSizesAndDurations) {
    ASSERT_TRUE(QFile::copy(movie("turned.mp4"), path(QStringLiteral("turned.mp4"))));
    // An unreadable index makes the store rebuild its entries from the files in the folder, here
    // the one copied movie.
    writeFile(indexPath(), "garbage");
    auto history = makeStore();
    ASSERT_EQ(history->entries().size(), 1u);
    const HistoryEntry& entry = history->entries().front();
    EXPECT_EQ(entry.mediaType, QStringLiteral("video"));
    // The size is the one shown after rotation, not the stored 1280x720.
    EXPECT_EQ(entry.widthPx, 720);
    EXPECT_EQ(entry.heightPx, 1280);
    ASSERT_TRUE(entry.durationSec);
    EXPECT_NEAR(*entry.durationSec, 0.2, 0.05);
}

} // namespace
} // namespace vesk
