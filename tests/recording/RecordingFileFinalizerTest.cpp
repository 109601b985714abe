/*
 * Checks what becomes of a recording's file when its writer is finished, cancelled, failed,
 * stalled or absent. A test prepares a MediaWriter or a plain file, hands both to
 * RecordingFileFinalizer::finalize() and compares the outcome, which names a finished movie, a
 * file kept for recovery, or neither. The log lines and the files left on disk are compared as
 * well. Failures are made with real means: a full device, a FIFO that nobody reads and folders
 * closed to other users. The fixture empties the log before each test, since the checks count
 * lines.
 */
#include "PatternMovie.h"

#include "recording/RecordingFileFinalizer.h"

#include "media/MediaWriter.h"
#include "support/LogLines.h"
#include "support/Unprivileged.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vesk;
using namespace vesk::media;
using namespace std::chrono_literals;
using Outcome = RecordingFileFinalizer::Result;

namespace {

// The seed makes a frame repeatable, and noise compresses badly, so a few frames already give the
// writer a good amount of data.
QImage noiseFrame(int seed) {
    QImage image(320, 240, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    return image;
}

// Starts `writer` with one video input (a key frame every frame, so fragments leave at
// once) and appends `frames` noisy frames, as far as the writer takes them.
void startWithFrames(MediaWriter& writer, int frames) {
    // The ASSERTs in here leave only this helper, so a caller carries on after a failed setup.
    VideoInputSettings video;
    video.width = 320;
    video.height = 240;
    video.averageBitRate = 1'000'000;
    video.maxKeyFrameInterval = 1;
    // One more than the number of frames: the burst below fits even if nothing has been encoded
    // yet, and with no frames at all the capacity is still 1.
    video.queueCapacity = frames + 1;
    auto input = writer.addVideoInput(video);
    ASSERT_TRUE(input.has_value());
    ASSERT_TRUE(writer.startWriting().has_value());
    writer.startSession(0ns);
    for (int i = 0; i < frames; ++i)
        writer.appendVideoFrame(*input, noiseFrame(i), i * 33ms);
}

// Passing empty bytes creates a file of size zero, which the finalizer treats differently from a
// file with data.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList recordingLines() { return test::loggedLines().filter(QStringLiteral("[Recording]")); }

class RecordingFileFinalizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Lines left by earlier tests would break the checks for an empty log and for exact line
        // counts.
        AppLogger::shared().setRecentLogs({});
        // Open to others: some cases run as an unprivileged user.
        ASSERT_TRUE(m_dir.isValid());
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/vesk-finalizer-XXXXXX")};
};

TEST_F(RecordingFileFinalizerTest, WithoutAWriterOnlyTheFileDecides) {
    // No path, and a path where no file was ever made, both give an empty outcome and log nothing.
    EXPECT_EQ(RecordingFileFinalizer::finalize(nullptr, std::nullopt, true), Outcome{});
    EXPECT_EQ(RecordingFileFinalizer::finalize(nullptr, path("never.mp4"), true), Outcome{});
    EXPECT_TRUE(recordingLines().isEmpty());

    // A completed status needs a writer: data without one is kept for recovery.
    writeFile(path("data.mp4"), "some fragments");
    EXPECT_EQ(RecordingFileFinalizer::finalize(nullptr, path("data.mp4"), true), (Outcome{std::nullopt, path("data.mp4")}));
    EXPECT_EQ(recordingLines(),
              QStringList{QStringLiteral("[Recording] Recording write incomplete; original file retained for recovery: data.mp4")});
    EXPECT_TRUE(QFile::exists(path("data.mp4")));

    writeFile(path("empty.mp4"), {});
    // An empty file holds nothing to recover, so it is deleted and no path is returned.
    EXPECT_EQ(RecordingFileFinalizer::finalize(nullptr, path("empty.mp4"), false), Outcome{});
    EXPECT_FALSE(QFile::exists(path("empty.mp4")));
}

TEST_F(RecordingFileFinalizerTest, AFinishedWriterGivesTheMovie) {
    auto writer = MediaWriter::create(path("movie.mp4"));
    ASSERT_TRUE(writer.has_value());
    startWithFrames(**writer, 10);
    // startWithFrames() leaves the writer open; finalize() itself brings it to completed.
    EXPECT_EQ(RecordingFileFinalizer::finalize(writer->get(), path("movie.mp4"), true), (Outcome{path("movie.mp4"), std::nullopt}));
    EXPECT_EQ((*writer)->status(), MediaWriterStatus::completed);
    // Already completed: not finished again, still the movie.
    EXPECT_EQ(RecordingFileFinalizer::finalize(writer->get(), path("movie.mp4"), true), (Outcome{path("movie.mp4"), std::nullopt}));
    EXPECT_TRUE(recordingLines().isEmpty());
    // Neither a completed writer nor a missing one counts as a failure.
    EXPECT_EQ(RecordingFileFinalizer::writerFailure(writer->get()), std::nullopt);
    EXPECT_EQ(RecordingFileFinalizer::writerFailure(nullptr), std::nullopt);
}

TEST_F(RecordingFileFinalizerTest, ACancelledWriterWithAnEmptyFileLeavesNothing) {
    auto writer = MediaWriter::create(path("unused.mp4"));
    ASSERT_TRUE(writer.has_value());
    // With no frames appended and false passed below, the writer is cancelled instead of finished,
    // and its file goes away without a log line.
    startWithFrames(**writer, 0);
    EXPECT_EQ(RecordingFileFinalizer::finalize(writer->get(), path("unused.mp4"), false), Outcome{});
    EXPECT_EQ((*writer)->status(), MediaWriterStatus::cancelled);
    EXPECT_FALSE(QFile::exists(path("unused.mp4")));
    EXPECT_TRUE(recordingLines().isEmpty());
}

TEST_F(RecordingFileFinalizerTest, AWriterThatFailedKeepsItsDataForRecovery) {
    // A real ENOSPC: the writer writes into the full device.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // Without /dev/full the test cannot produce its error, so it ends here.
    ASSERT_GE(full, 0);
    // The data goes to the descriptor, not to recording.mp4. The test creates that file itself
    // further down.
    auto writer = MediaWriter::createOnDescriptor(full, path("recording.mp4"));
    ASSERT_TRUE(writer.has_value());
    // Enough frames to pass the encoder's look-ahead, so fragments are written.
    startWithFrames(**writer, 40);
    // The write error shows up some time after the frames were appended, so the status has to be
    // awaited before the failure is read.
    ASSERT_TRUE(test::waitUntil([&] { return (*writer)->status() == MediaWriterStatus::failed; }));
    const auto failure = RecordingFileFinalizer::writerFailure(writer->get());
    ASSERT_TRUE(failure.has_value());
    ASSERT_TRUE(failure->underlying);
    EXPECT_EQ(failure->underlying->code, ENOSPC);

    // What the recording had written before the disk filled up.
    writeFile(path("recording.mp4"), "earlier fragments");
    EXPECT_EQ(RecordingFileFinalizer::finalize(writer->get(), path("recording.mp4"), true),
              (Outcome{std::nullopt, path("recording.mp4")}));
    const QStringList lines = recordingLines();
    ASSERT_EQ(lines.size(), 2);
    // The outer error carries the negative errno and the posix error beneath it the positive one.
    // With ENOSPC at 28 on Linux the line reads code=-28 and then posix code=28.
    EXPECT_EQ(lines[0], QStringLiteral("[Recording] Failed to finalize the recording writer: vesk.media#%1 vesk.media code=%1; caused by posix code=%2")
                            .arg(-ENOSPC)
                            .arg(ENOSPC));
    EXPECT_EQ(lines[1], QStringLiteral("[Recording] Recording write incomplete; original file retained for recovery: recording.mp4"));
}

TEST_F(RecordingFileFinalizerTest, FilesThatCannotBeJudgedOrRemovedAreKept) {
    // An empty file in a folder the user may not change: its deletion fails.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("locked")));
    writeFile(path("locked/empty.mp4"), {});
    // A file in a folder the user may not enter: its size cannot be read.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("closed")));
    writeFile(path("closed/movie.mp4"), "data");
    ::chmod(QFile::encodeName(path("closed")).constData(), 0700);

    const QString empty = path("locked/empty.mp4");
    const QString hidden = path("closed/movie.mp4");
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        // Two routes to the same outcome: the first file is known to be empty but cannot be
        // deleted, and the second has an unknown size and so must not be taken for empty.
        return RecordingFileFinalizer::finalize(nullptr, empty, false) == Outcome{std::nullopt, empty} &&
               RecordingFileFinalizer::finalize(nullptr, hidden, true) == Outcome{std::nullopt, hidden};
    }));
    // Checked outside the unprivileged run, because that user could not look into the closed
    // folder.
    EXPECT_TRUE(QFile::exists(empty));
    EXPECT_TRUE(QFile::exists(hidden));
}

TEST_F(RecordingFileFinalizerTest, AFinishThatHangsIsGivenUpAndTheFileKept) {
    // A sink that stops taking data: a FIFO nobody reads.
    const QString fifo = path("stalled.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The read end comes first and does not block: opening a FIFO for writing alone waits until it
    // has a reader. Keeping it open also makes writes wait when the pipe is full instead of
    // failing.
    const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writeEnd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    ASSERT_GE(writeEnd, 0);
    auto writer = MediaWriter::createOnDescriptor(writeEnd, fifo);
    ASSERT_TRUE(writer.has_value());
    // The frames must produce more data than the pipe buffers, or the finish would succeed.
    startWithFrames(**writer, 60);

    const auto started = std::chrono::steady_clock::now();
    // The short limit replaces the default, which starts at 10 seconds.
    const Outcome result = RecordingFileFinalizer::finalize(writer->get(), fifo, true, RecordingFileFinalizer::FinishLimit{300ms});
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result, (Outcome{std::nullopt, fifo}));
    EXPECT_GE(waited, 300ms);
    // Loose on purpose, for a loaded machine; the point is that the call returns while the writer
    // is still stuck.
    EXPECT_LT(waited, 10s);
    EXPECT_NE((*writer)->status(), MediaWriterStatus::completed);
    const QStringList lines = recordingLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[Recording] Finishing the recording writer did not end within 0.3 s")))
        << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], QStringLiteral("[Recording] Recording write incomplete; original file retained for recovery: stalled.mp4"));

    // Let the writer end: read the pipe empty until the writer closes it.
    ::fcntl(readEnd, F_SETFL, 0);
    // Needs its own thread, because this one waits for the writer, which can only go on while
    // somebody reads.
    std::thread drain([readEnd] {
        char buffer[65536];
        while (::read(readEnd, buffer, sizeof buffer) > 0) {
        }
    });
    EXPECT_TRUE((*writer)->waitForCompletion(30s));
    // Before the join: the reader sees the end of the pipe only when no write end is open any
    // more.
    writer->reset();
    drain.join();
    ::close(readEnd);
}

TEST(RecordingFileFinalizerLimitTest, TheFinishMayTakeLongerForMoreQueuedData) {
    const RecordingFileFinalizer::FinishLimit limit;
    // The values fit 10 seconds plus one for each full 100,000,000 queued: 99,999,999 adds nothing
    // and 250,000,000 adds two.
    EXPECT_EQ(limit.limitFor(0), 10s);
    EXPECT_EQ(limit.limitFor(99'999'999), 10s);
    EXPECT_EQ(limit.limitFor(250'000'000), 12s);
}

} // namespace
