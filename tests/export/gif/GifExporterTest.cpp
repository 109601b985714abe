/*
 * Exports small generated movies to GIF and checks the outcome, the file and the log lines. The
 * movies are made once for the whole suite and then only read, while each test has a fresh output
 * folder and starts with an emptied log. Most tests run the exporter directly through one helper
 * that assumes a running pause, then decode the result or look at what is left on disk; the last
 * one starts it in the background. Failed and cancelled runs must leave no new GIF and no
 * temporary file behind.
 */
#include "GifFrames.h"
#include "MovieFixtures.h"
#include "PatternMovie.h"

#include "export/MediaWatermark.h"
#include "export/gif/GifExporter.h"
#include "media/MediaReader.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

class GifExporterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_movies = new QTemporaryDir;
        test::PatternMovieSettings clip;
        clip.seconds = 2.5;
        ASSERT_FALSE(test::writePatternMovie(movie("clip.mp4"), clip).has_value());
        test::PatternMovieSettings vga;
        vga.seconds = 0.5;
        vga.size = QSize(640, 480);
        ASSERT_FALSE(test::writePatternMovie(movie("vga.mp4"), vga).has_value());
        // The stream is copied without encoding again, so the stored pictures stay 640 by 480 and
        // only the rotation entry makes them 480 by 640 on display.
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), movie("vga.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), movie("portrait.mp4")}));
        // One frame of 1/20 s: shorter than a frame at 10 fps.
        test::PatternMovieSettings tiny;
        tiny.seconds = 0.05;
        tiny.fps = 20;
        ASSERT_FALSE(test::writePatternMovie(movie("tiny.mp4"), tiny).has_value());
        // Ten pictures, each its own key frame, with three or four of them damaged.
        test::PatternMovieSettings intra;
        intra.seconds = 1.0;
        intra.fps = 10;
        // With a key frame for each picture, a damaged packet spoils its own picture and none that
        // follow.
        intra.keyFrameInterval = 1;
        ASSERT_FALSE(test::writePatternMovie(movie("three-damaged.mp4"), intra).has_value());
        ASSERT_TRUE(test::damageVideoPackets(movie("three-damaged.mp4"), {2, 5, 8}));
        ASSERT_FALSE(test::writePatternMovie(movie("four-damaged.mp4"), intra).has_value());
        ASSERT_TRUE(test::damageVideoPackets(movie("four-damaged.mp4"), {1, 3, 5, 7}));
    }
    static void TearDownTestSuite() { delete s_movies; }
    static QString movie(const QString& name) { return s_movies->filePath(name); }

    // The log is shared by the whole process, so it is emptied to keep one test's lines from
    // reaching the next.
    void SetUp() override { AppLogger::shared().setRecentLogs({}); }
    QString out(const QString& name) const { return m_out.filePath(name); }
    // On Unix a name that starts with a dot is listed only with QDir::Hidden; without it the
    // checks for leftovers would pass whatever lay there.
    QStringList leftovers() const {
        return QDir(m_out.path()).entryList({QStringLiteral(".vesk-export-*")}, QDir::Files | QDir::Hidden);
    }
    QStringList gifLines() const { return test::loggedLines().filter(QStringLiteral("[GifExporter]")); }

    // No watermark unless asked: the pause is running.
    ExportOutcome run(const QString& source, const QString& destination, GifExportOptions options = {},
                      GifExporter::Callbacks callbacks = {}, double pauseRemaining = 120,
                      GifAnimationEncoder::Settings settings = {}) {
        // The tests give the options in braces as frame rate, greatest width and loop count, in
        // that order.
        return GifExporter::exportGif(source, destination, options, pauseRemaining, callbacks, settings);
    }

    static QTemporaryDir* s_movies;
    QTemporaryDir m_out;
};
QTemporaryDir* GifExporterTest::s_movies = nullptr;

TEST_F(GifExporterTest, SamplesTheWholeMovieAtTheFrameRate) {
    std::vector<double> reports;
    GifExporter::Callbacks callbacks;
    callbacks.progress = [&](double fraction) { reports.push_back(fraction); };
    ASSERT_EQ(run(movie("clip.mp4"), out(QStringLiteral("clip.gif")), {15, 720, 0}, callbacks), ExportOutcome::success());
    EXPECT_TRUE(gifLines().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());

    const test::DecodedGif gif = test::decodeGif(out(QStringLiteral("clip.gif")));
    // 2.5 s at 15 fps: frames at 0, 1/15, …, 36/15 s.
    ASSERT_EQ(gif.frames.size(), 37u);
    // GIF delays are whole hundredths of a second, so the nearest possible total to 37/15 = 2.4667
    // s is 2.47 s, which is inside the tolerance.
    int totalMs = 0;
    for (int delay : gif.delaysMs)
        totalMs += delay;
    EXPECT_NEAR(totalMs / 1000.0, 37.0 / 15.0, 0.01);
    EXPECT_TRUE(gif.hasLoopExtension());

    // Each frame is the source picture at its time (frame 2k of the 30 fps movie), and
    // looks like it, transparent pixels of the later frames included.
    auto reader = media::MediaReader::open(movie("clip.mp4"));
    ASSERT_TRUE(reader.has_value());
    for (int k = 0; k < 37; ++k) {
        EXPECT_EQ(test::patternFrameIndex(gif.frames[k]), 2 * k) << k;
        auto source = (*reader)->frameAt(k / 15.0);
        ASSERT_TRUE(source.has_value());
        // The limited GIF palette rules out exact equality, so the test bounds the mean difference
        // instead.
        EXPECT_LT(test::meanAbsoluteDifference(gif.frames[k], source->image), 3.0) << k;
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST_F(GifExporterTest, LoopingOffPlaysOnce) {
    // Half a second at 10 fps gives the five frames. A loop count of 1 means a single play, which
    // a GIF expresses by leaving the loop extension out.
    ASSERT_EQ(run(movie("vga.mp4"), out(QStringLiteral("once.gif")), {10, 240, 1}), ExportOutcome::success());
    const test::DecodedGif gif = test::decodeGif(out(QStringLiteral("once.gif")));
    EXPECT_FALSE(gif.hasLoopExtension());
    EXPECT_EQ(gif.frames.size(), 5u);
}

TEST_F(GifExporterTest, FramesStandUprightAndAreNeverEnlarged) {
    struct Case {
        const char* movie;
        std::int64_t maxWidth;
        QSize expected;
    };
    // The width limit only scales down: 1080 leaves 640 by 480 alone, 240 gives 480 * 240 / 640 =
    // 180 rows, and the turned movie is 480 wide, below its limit of 720.
    for (const Case& c : {Case{"vga.mp4", 1080, {640, 480}}, Case{"vga.mp4", 240, {240, 180}}, Case{"portrait.mp4", 720, {480, 640}}}) {
        // The check after the loop opens one of these files by its name, portrait.mp4-720.gif.
        const QString gifPath = out(QStringLiteral("%1-%2.gif").arg(QLatin1String(c.movie)).arg(c.maxWidth));
        ASSERT_EQ(run(movie(QString::fromLatin1(c.movie)), gifPath, {10, c.maxWidth, 0}), ExportOutcome::success()) << c.movie;
        const test::DecodedGif gif = test::decodeGif(gifPath);
        ASSERT_FALSE(gif.frames.empty());
        EXPECT_EQ(gif.frames[0].size(), c.expected) << c.movie << " at " << c.maxWidth;
    }
    // Turned as the movie's display matrix says, as a player shows it.
    const test::DecodedGif portrait = test::decodeGif(out(QStringLiteral("portrait.mp4-720.gif")));
    EXPECT_LT(test::meanAbsoluteDifference(portrait.frames[0], test::ffmpegFirstFrame(movie("portrait.mp4"))), 4.0);
}

TEST_F(GifExporterTest, TheWatermarkIsLeftOutOnlyWhileThePauseRuns) {
    auto reader = media::MediaReader::open(movie("vga.mp4"));
    ASSERT_TRUE(reader.has_value());
    const QImage source = (*reader)->frameAt(0)->image;
    // Only the watermark's rectangle is compared, since a mark on a small part of the picture
    // would weigh little in the mean over all of it. The width limit of 1080 is above the movie's
    // 640, so no scaling shifts the rectangle.
    const MediaWatermark::Tile tile = MediaWatermark::makeTile(640, 480, 0);
    ASSERT_FALSE(tile.isNull());
    for (double pauseRemaining : {0.0, 120.0}) {
        const QString gifPath = out(QStringLiteral("mark-%1.gif").arg(pauseRemaining));
        ASSERT_EQ(run(movie("vga.mp4"), gifPath, {10, 1080, 0}, {}, pauseRemaining), ExportOutcome::success());
        const QImage frame = test::decodeGif(gifPath).frames.at(0);
        const double difference = test::meanAbsoluteDifference(frame.copy(tile.rect), source.copy(tile.rect));
        if (pauseRemaining > 0)
            EXPECT_LT(difference, 3.0) << "no watermark while paused";
        else
            EXPECT_GT(difference, 10.0) << "the watermark is there";
    }
}

TEST_F(GifExporterTest, MoviesWithoutUsableFramesWriteNothing) {
    QFile notes(out(QStringLiteral("notes.mp4")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a movie");
    notes.close();
    struct Case {
        QString source;
        GifExportOptions options;
        QString line;
    };
    // Half a frame (0.05 s at 10 fps) and a frame rate of 0 both leave nothing to export, although
    // the duration can be read. The last two sources have no readable duration, and their log
    // lines name the file without its folder.
    const Case cases[] = {
        {movie("tiny.mp4"), {10, 720, 0}, QStringLiteral("[GifExporter] GIF export has no usable frames: duration=0.05, fps=10")},
        {movie("clip.mp4"), {0, 720, 0}, QStringLiteral("[GifExporter] GIF export has no usable frames: duration=2.5, fps=0")},
        {out(QStringLiteral("notes.mp4")), {15, 720, 0}, QStringLiteral("[GifExporter] Failed to read video duration: notes.mp4")},
        {out(QStringLiteral("missing.mp4")), {15, 720, 0}, QStringLiteral("[GifExporter] Failed to read video duration: missing.mp4")},
    };
    for (const Case& c : cases) {
        AppLogger::shared().setRecentLogs({});
        EXPECT_EQ(run(c.source, out(QStringLiteral("none.gif")), c.options), ExportOutcome::failure());
        EXPECT_EQ(gifLines(), QStringList{c.line});
        EXPECT_FALSE(QFile::exists(out(QStringLiteral("none.gif"))));
        EXPECT_TRUE(leftovers().isEmpty());
    }

    // A folder that is not there: the temporary file cannot be made.
    AppLogger::shared().setRecentLogs({});
    EXPECT_EQ(run(movie("clip.mp4"), out(QStringLiteral("gone/none.gif"))), ExportOutcome::failure());
    const QStringList lines = gifLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[GifExporter] Failed to create GIF destination: .vesk-export-"))) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(".gif")));
}

TEST_F(GifExporterTest, DamagedFramesAreSkippedUpToThirtyPercent) {
    // Three of ten is exactly 30 percent and still succeeds, with the other seven frames written;
    // four of ten is over the limit.
    ASSERT_EQ(run(movie("three-damaged.mp4"), out(QStringLiteral("seven.gif")), {10, 720, 0}), ExportOutcome::success());
    EXPECT_EQ(test::decodeGif(out(QStringLiteral("seven.gif"))).frames.size(), 7u);
    const QStringList skipped = gifLines();
    ASSERT_EQ(skipped.size(), 3);
    // Frames are numbered from 0, as are the damaged packets 2, 5 and 8.
    EXPECT_TRUE(skipped[0].startsWith(QStringLiteral("[GifExporter] frame 2 skipped: vesk.media code="))) << qPrintable(skipped[0]);

    AppLogger::shared().setRecentLogs({});
    QFile old(out(QStringLiteral("kept.gif")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the earlier export");
    old.close();
    EXPECT_EQ(run(movie("four-damaged.mp4"), out(QStringLiteral("kept.gif")), {10, 720, 0}), ExportOutcome::failure());
    const QStringList lines = gifLines();
    ASSERT_FALSE(lines.isEmpty());
    // Lines about skipped frames may come first, so only the last line is compared. The 10 is the
    // number of planned frames, 1 s at 10 fps.
    EXPECT_EQ(lines.last(), QStringLiteral("[GifExporter] aborting: 4/10 frames failed"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the earlier export"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(GifExporterTest, CancellationStopsBetweenFramesAndCleansUp) {
    // A yes to the first question stops the export before any frame, a yes to the sixth after five
    // frames. The equal count below also proves that the exporter does not ask again once it has
    // been told to stop.
    for (int answerAt : {1, 6}) {
        int asked = 0;
        GifExporter::Callbacks callbacks;
        callbacks.isCancelled = [&] { return ++asked >= answerAt; };
        EXPECT_EQ(run(movie("clip.mp4"), out(QStringLiteral("cancelled.gif")), {15, 720, 0}, callbacks), ExportOutcome::cancellation());
        EXPECT_EQ(asked, answerAt) << "asked before the first frame, then after each";
        EXPECT_FALSE(QFile::exists(out(QStringLiteral("cancelled.gif"))));
        EXPECT_TRUE(leftovers().isEmpty());
    }
    EXPECT_TRUE(gifLines().isEmpty());
}

TEST_F(GifExporterTest, DecodingAgainWhenChangesOutgrowMemoryGivesTheSameFile) {
    GifAnimationEncoder::Settings spill;
    // A budget of 0 leaves no memory for keeping the changes between frames, so the movie has to
    // be decoded again.
    spill.memoryBudget = 0;
    ASSERT_EQ(run(movie("clip.mp4"), out(QStringLiteral("kept.gif")), {15, 320, 0}), ExportOutcome::success());
    ASSERT_EQ(run(movie("clip.mp4"), out(QStringLiteral("again.gif")), {15, 320, 0}, {}, 120, spill), ExportOutcome::success());
    QFile kept(out(QStringLiteral("kept.gif")));
    QFile again(out(QStringLiteral("again.gif")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly) && again.open(QIODevice::ReadOnly));
    // Comparing the bytes also covers delays, colour tables and compression, which a comparison of
    // pictures would miss.
    EXPECT_EQ(kept.readAll(), again.readAll());
}

TEST_F(GifExporterTest, TheDestinationIsReplacedInOneStepOrLeftAlone) {
    QFile existing(out(QStringLiteral("existing.gif")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    ASSERT_EQ(run(movie("vga.mp4"), out(QStringLiteral("existing.gif")), {10, 240, 0}), ExportOutcome::success());
    // Five decoded frames prove that the new GIF took the place of the text.
    EXPECT_EQ(test::decodeGif(out(QStringLiteral("existing.gif"))).frames.size(), 5u);

    // A folder with something in it cannot be replaced by a file.
    ASSERT_TRUE(QDir(m_out.path()).mkpath(QStringLiteral("folder.gif/inside")));
    // This failure comes at the final replacement, when the temporary file already exists, so its
    // removal is checked here as well.
    EXPECT_EQ(run(movie("vga.mp4"), out(QStringLiteral("folder.gif")), {10, 240, 0}), ExportOutcome::failure());
    const QStringList lines = gifLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[GifExporter] atomic replace failed: vesk.file code=512; caused by posix code=")))
        << qPrintable(lines[0]);
    EXPECT_TRUE(QDir(out(QStringLiteral("folder.gif/inside"))).exists());
    EXPECT_TRUE(leftovers().isEmpty());

    // A link at the destination is refused, never written through.
    ASSERT_TRUE(QFile::link(out(QStringLiteral("existing.gif")), out(QStringLiteral("link.gif"))));
    // These bytes are read before the run, and the run uses another movie than the one behind
    // them, so writing through the link would change them.
    const QByteArray before = [&] {
        QFile file(out(QStringLiteral("existing.gif")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_EQ(run(movie("clip.mp4"), out(QStringLiteral("link.gif")), {10, 240, 0}), ExportOutcome::failure());
    EXPECT_EQ(QFileInfo(out(QStringLiteral("link.gif"))).symLinkTarget(), out(QStringLiteral("existing.gif")));
    QFile target(out(QStringLiteral("existing.gif")));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), before);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(GifExporterTest, StartRunsOffTheGuiThreadAndReportsOnIt) {
    QObject context;
    // The progress callback changes these two variables without a lock, which is sound only while
    // it runs on the thread that reads them.
    bool allOnGuiThread = true;
    double last = 0;
    // The last callback asks to cancel when it is called on the GUI thread, so a successful
    // outcome shows that the question came from another thread.
    QFuture<ExportOutcome> future = GifExporter::start(
        movie("vga.mp4"), out(QStringLiteral("started.gif")), {10, 240, 0}, &context,
        [&](double fraction) {
            allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
            last = fraction;
        },
        [] { return QThread::currentThread() == qApp->thread(); });
    // The final report has to reach the GUI thread and can arrive after the future has finished,
    // so the test waits for both.
    ASSERT_TRUE(test::waitUntil([&] { return future.isFinished() && last == 1.0; }, std::chrono::seconds(60)));
    EXPECT_EQ(future.result(), ExportOutcome::success());
    EXPECT_TRUE(allOnGuiThread);
}

} // namespace
