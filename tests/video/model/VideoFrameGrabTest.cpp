// The frame grab for text recognition: the exact frame at a time, upright, at full size,
// from a reader of its own.

#include "support/video/VideoModelFixture.h"

#include "MovieFixtures.h"
#include "PatternMovie.h"
#include "ToneMovie.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QFuture>

#include <limits>

namespace vesk::test {
namespace {

// The two movies are encoded once and shared by all tests of the suite, so a test must not change
// or delete them. Grabs go through grab(), which waits for the future; grabbedIndex() then reads
// the frame number out of the picture itself.
class VideoFrameGrabTest : public VideoModelTest {
protected:
    static void SetUpTestSuite() {
        // Created first, because both path helpers build their paths from this folder.
        s_dir = new QTemporaryDir;
        // B-frames and a key frame only every 250 frames: a grab that settles for the
        // nearest key frame shows.
        ToneMovieSpec spec;
        // 10 s at 30 fps gives frames 0 to 299.
        spec.seconds = 10;
        spec.fps = 30;
        spec.keyFrameInterval = 250;
        spec.frameReordering = true;
        ASSERT_EQ(writeToneMovie(moviePath10s(), spec), std::nullopt);
        // The pictures are copied as encoded and only the rotation is added as metadata, so a
        // reader that ignores it would return them lying on their side.
        ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), moviePath10s(), QStringLiteral("-c"), QStringLiteral("copy"),
                               QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), turnedPath()}));
    }
    // Deleting the QTemporaryDir also removes the folder with both movies.
    static void TearDownTestSuite() { delete s_dir; }
    static QString moviePath10s() { return s_dir->filePath(QStringLiteral("grab.mp4")); }
    static QString turnedPath() { return s_dir->filePath(QStringLiteral("turned.mp4")); }

    std::optional<QImage> grab(VideoEditorVM& model, double time) {
        QFuture<std::optional<QImage>> future = model.extractFrameForOCR(time);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        // After a timeout this gives no frame, where result() would block.
        return future.isFinished() ? future.result() : std::nullopt;
    }

    std::optional<int> grabbedIndex(VideoEditorVM& model, double time) {
        const std::optional<QImage> frame = grab(model, time);
        // Empty both when no frame came and when its number cannot be read.
        return frame ? patternFrameIndex(*frame) : std::nullopt;
    }

    static QTemporaryDir* s_dir;
};
QTemporaryDir* VideoFrameGrabTest::s_dir = nullptr;

TEST_F(VideoFrameGrabTest, GivesTheExactFrameAtTheClampedTime) {
    auto model = makeModel(Setup().withSource(moviePath10s()).withDuration(10));
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double time;
        int frame;
    };
    // A time of n / 30 is the start of frame n, so a grab that rounds down slightly would return n
    // - 1. Negative times and NaN both count as 0.
    const Case cases[] = {
        {200.0 / 30, 200}, {201.0 / 30, 201}, // one frame apart, far from a key frame
        {25, 299},                            // past the end: the last frame
        {10, 299},                            // at the duration
        {-1, 0},
        {kNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(grabbedIndex(*model, c.time), c.frame);
    }
    const std::optional<QImage> full = grab(*model, 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(320, 240));
}

TEST_F(VideoFrameGrabTest, RotatedMovieComesOutUpright) {
    auto model = makeModel(Setup().withSource(turnedPath()).withDuration(10));
    const std::optional<QImage> frame = grab(*model, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(240, 320));
    // The picture ffmpeg itself shows, turned the same way.
    const QImage upright = ffmpegFirstFrame(turnedPath());
    ASSERT_EQ(upright.size(), QSize(240, 320));
    // Compared with a tolerance, since two separate decoding paths may round colours differently.
    // The conversion gives both pictures the same pixel format first.
    EXPECT_LT(meanAbsoluteDifference(frame->convertToFormat(QImage::Format_RGB32), upright), 8);
}

TEST_F(VideoFrameGrabTest, DeletedMovieGivesNoFrameAndOneErrorLine) {
    const QString doomed = s_dir->filePath(QStringLiteral("doomed.mp4"));
    // A copy of its own, because the other tests still need the shared movie.
    ASSERT_TRUE(QFile::copy(moviePath10s(), doomed));
    auto model = makeModel(Setup().withSource(doomed).withDuration(10));
    // The file goes only after the model was built on it. Events are then run and the log is
    // emptied, so the lines counted below come from the grab.
    ASSERT_TRUE(QFile::remove(doomed));
    QCoreApplication::processEvents();
    AppLogger::shared().setRecentLogs({});

    EXPECT_EQ(grab(*model, 1), std::nullopt);
    int lines = 0;
    // The log line may arrive later than the future's result, so it is waited for separately.
    EXPECT_TRUE(waitUntil([&] {
        lines = int(loggedLines().filter(QStringLiteral("[VideoEditor] OCR frame capture failed: ")).size());
        return lines > 0;
    }));
    // Gives a second, unwanted line the chance to arrive before the final count.
    QCoreApplication::processEvents();
    EXPECT_EQ(loggedLines().filter(QStringLiteral("OCR frame capture failed")).size(), 1);
}

TEST_F(VideoFrameGrabTest, ManyGrabsAtOnceAllComplete) {
    auto model = makeModel(Setup().withSource(moviePath10s()).withDuration(10));
    std::vector<QFuture<std::optional<QImage>>> futures;
    // All 20 grabs are started before the first is awaited, so they overlap. Grab i asks for i ×
    // 0.5 s, which at 30 fps is frame i × 15, up to 285.
    for (int i = 0; i < 20; ++i)
        futures.push_back(model->extractFrameForOCR(i * 0.5));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(waitUntil([&] { return futures[i].isFinished(); }, std::chrono::seconds(60)));
        const std::optional<QImage> frame = futures[i].result();
        ASSERT_TRUE(frame);
        EXPECT_EQ(patternFrameIndex(*frame), i * 15);
    }
}

} // namespace
} // namespace vesk::test
