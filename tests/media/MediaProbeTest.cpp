/*
 * Tests probeMovieDuration and probeFirstFrame on real files. The suite makes its movies once in a
 * shared temporary directory, and the tests find them by name through path(), some adding files of
 * their own. Duration is checked across container layouts, the first frame for size, orientation
 * and likeness to what ffmpeg decodes. Inputs that are no movie, or that never deliver a byte,
 * must end in an error instead of a value or a hang.
 */
#include "MovieFixtures.h"

#include "media/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::media;
using namespace std::chrono_literals;

namespace {

class MediaProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        // Has to come first: the turned and the fragmented movie are stream copies of this one, so
        // they share its pictures and its 1.5 s.
        ASSERT_TRUE(test::makePatternMovie(path("clip.mp4"), 1.5, 30, 320, 240));
        ASSERT_TRUE(test::makePatternMovie(path("wide.mp4"), 0.2, 10, 1280, 720));
        // The same clip with a display matrix: shown turned a quarter.
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), path("clip.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), path("turned.mp4")}));
        // Fragmented, as recordings are written.
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), path("clip.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-movflags"), QStringLiteral("frag_keyframe+empty_moov+default_base_moof"),
                                     path("fragmented.mp4")}));
    }
    // Deleting the QTemporaryDir also removes the files in it, so the movies last exactly as long
    // as the suite.
    static void TearDownTestSuite() { delete s_dir; }
    static QString path(const QString& name) { return s_dir->filePath(name); }

    static QTemporaryDir* s_dir;
};
QTemporaryDir* MediaProbeTest::s_dir = nullptr;

// With empty_moov the header at the front describes no samples, so the length of the fragmented
// movie can't be read from there alone.
TEST_F(MediaProbeTest, DurationOfPlainAndFragmentedMovies) {
    for (const char* name : {"clip.mp4", "fragmented.mp4", "turned.mp4"}) {
        auto seconds = probeMovieDuration(path(QString::fromLatin1(name)));
        ASSERT_TRUE(seconds.has_value()) << name << ": " << qPrintable(seconds.error().description);
        // Just over one frame at 30 fps (0.033 s), so an answer that is off by the last frame's
        // length still passes.
        EXPECT_NEAR(*seconds, 1.5, 0.04) << name;
    }
}

TEST_F(MediaProbeTest, FilesThatAreNoMovieFailWithTheirName) {
    QFile text(path("notes.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a movie, only some text that happens to end in .mp4\n");
    text.close();
    // The temporary QFile closes at the end of the statement and leaves a file of zero bytes. Of
    // the names probed below, missing.mp4 is the one never created.
    QFile(path("empty.mp4")).open(QIODevice::WriteOnly);
    QDir(s_dir->path()).mkdir(QStringLiteral("folder.mp4"));

    for (const char* name : {"notes.mp4", "empty.mp4", "missing.mp4", "folder.mp4"}) {
        auto seconds = probeMovieDuration(path(QString::fromLatin1(name)));
        ASSERT_FALSE(seconds.has_value()) << name;
        EXPECT_TRUE(seconds.error().description.contains(QString::fromLatin1(name))) << qPrintable(seconds.error().description);
        EXPECT_FALSE(probeFirstFrame(path(QString::fromLatin1(name)), 640).has_value()) << name;
    }
}

TEST_F(MediaProbeTest, AFifoThatNeverDeliversGivesUpAtTheDeadlineOrWhenStopped) {
    const QString fifo = path("stalled.mp4");
    // A FIFO without a writer would report end of file and the probe could fail at once. Held open
    // for writing but silent, it keeps a reader waiting, so only the deadline or the stop flag can
    // end the call.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A writer that holds the pipe open and never writes.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
    ASSERT_GE(writer, 0);

    const auto started = std::chrono::steady_clock::now();
    auto seconds = probeMovieDuration(fifo, MediaInterrupt::within(300ms));
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(seconds.has_value());
    // The lower bound shows that the probe really waited for its deadline and did not fail early
    // for some other reason; the upper one is loose to allow for a busy machine.
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);

    // Already set before the call, and the deadline below is the largest time point there is, so
    // the flag alone has to end the probe.
    std::atomic<bool> stop{true};
    const auto stoppedAt = std::chrono::steady_clock::now();
    EXPECT_FALSE(probeFirstFrame(fifo, 640, MediaInterrupt{MediaInterrupt::Clock::time_point::max(), &stop}).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 5s);
    ::close(writer);
}

TEST_F(MediaProbeTest, FirstFrameIsScaledDownToTheLongerSideAndNeverUp) {
    struct Case {
        const char* name;
        int maxSide;
        QSize expected;
    };
    // 1280x720 at 640 is halved to 640x360, and 320x240 at 100 becomes 100x75. 320x240 at 640
    // already fits and keeps its size.
    for (const Case& c : {Case{"clip.mp4", 640, {320, 240}}, Case{"wide.mp4", 640, {640, 360}},
                          Case{"clip.mp4", 100, {100, 75}}}) {
        auto image = probeFirstFrame(path(QString::fromLatin1(c.name)), c.maxSide);
        ASSERT_TRUE(image.has_value()) << c.name << ": " << qPrintable(image.error().description);
        EXPECT_EQ(image->size(), c.expected) << c.name << " at " << c.maxSide;
    }
    // Unscaled, the picture is the one ffmpeg decodes.
    auto image = probeFirstFrame(path("clip.mp4"), 640);
    ASSERT_TRUE(image.has_value());
    EXPECT_LT(test::meanAbsoluteDifference(*image, test::ffmpegFirstFrame(path("clip.mp4"))), 2.0);
}

TEST_F(MediaProbeTest, FirstFrameOfATurnedMovieStandsUpright) {
    auto image = probeFirstFrame(path("turned.mp4"), 640);
    ASSERT_TRUE(image.has_value()) << qPrintable(image.error().description);
    // An ASSERT, since the comparison below needs two pictures of the same shape: the coded
    // 320x240 has to arrive as 240x320.
    ASSERT_EQ(image->size(), QSize(240, 320));
    // ffmpeg applies the display matrix the same way.
    EXPECT_LT(test::meanAbsoluteDifference(*image, test::ffmpegFirstFrame(path("turned.mp4"))), 2.0);

    auto small = probeFirstFrame(path("turned.mp4"), 100);
    ASSERT_TRUE(small.has_value());
    // The limit holds for the height here, the longer side once turned: 240 * 100 / 320 = 75. A
    // missing turn would show as 100x75.
    EXPECT_EQ(small->size(), QSize(75, 100));
}

} // namespace
