/*
 * These tests cover how a producer that is faster than the encoder is held back by the writer's
 * bounded queue. The first alternates waiting and appending on one thread, then reads the movie
 * back to prove that no frame was lost or moved. The second runs that loop on its own thread and
 * ends it in two ways, by a stop token and by a failing write. Both keep the call order the writer
 * needs: add the input, start writing, start the session, then append.
 */
#include "PatternMovie.h"

#include "media/MediaReader.h"
#include "media/MediaWriter.h"

#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>

using namespace vesk;
using namespace vesk::media;
using namespace std::chrono;

namespace {

constexpr QSize kSize{1280, 720};

VideoInputSettings offlineVideo(const QString& preset, int queueCapacity) {
    VideoInputSettings video;
    video.width = kSize.width();
    video.height = kSize.height();
    video.constantQuality = 23;
    video.encoderPreset = preset;
    video.encoderThreads = 0;
    video.expectedFrameRate = 30;
    video.queueCapacity = queueCapacity;
    return video;
}

TEST(MediaWriterPacing, AnOfflineProducerWaitsForTheEncoderAndLosesNoFrame) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paced.mp4"));
    MediaWriterOptions options;
    options.fragmented = false;
    auto writer = MediaWriter::create(path, options);
    ASSERT_TRUE(writer.has_value());
    // A slow encoder and a short queue: the producer is far faster than the encoder.
    auto input = (*writer)->addVideoInput(offlineVideo(QStringLiteral("veryslow"), 4));
    ASSERT_TRUE(input.has_value()) << qPrintable(input.error().description);
    ASSERT_TRUE((*writer)->startWriting().has_value());
    (*writer)->startSession(seconds(0));
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE((*writer)->waitUntilReady(*input));
        ASSERT_TRUE((*writer)->appendVideoFrame(*input, test::patternFrame(i, kSize), nanoseconds(i * 1'000'000'000LL / 30)))
            << "frame " << i;
    }
    (*writer)->finishWriting();
    ASSERT_TRUE((*writer)->waitForCompletion(seconds(300)));
    ASSERT_EQ((*writer)->status(), MediaWriterStatus::completed);

    MediaReader::Options reading;
    // The reader is asked for pictures at most 320 wide, a quarter of 1280, so the frame number
    // has to stay readable after scaling.
    reading.maxWidth = kSize.width() / 4;
    auto reader = MediaReader::open(path, reading);
    ASSERT_TRUE(reader.has_value());
    for (int i = 0; i < kFrames; ++i) {
        auto frame = (*reader)->nextFrame();
        ASSERT_TRUE(frame.has_value() && frame->has_value()) << "frame " << i;
        ASSERT_EQ(test::patternFrameIndex((*frame)->image), i);
    }
    // The outer value says that reading did not fail, and the empty inner one that the movie has
    // ended. A 301st frame would show here.
    auto after = (*reader)->nextFrame();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->has_value());
}

TEST(MediaWriterPacing, AWaitingProducerWakesWhenAskedToStopOrWhenTheWriterFails) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        bool failWriter;
    };
    for (const Case c : {Case{"a stop request", false}, Case{"a write that fails", true}}) {
        SCOPED_TRACE(c.what);
        // A device that refuses every write with ENOSPC: the writer fails at its first
        // packets, while the producer waits.
        auto writer = c.failWriter ? MediaWriter::createOnDescriptor(::open("/dev/full", O_WRONLY | O_CLOEXEC),
                                                                      QStringLiteral("/dev/full"))
                                   : MediaWriter::create(dir.filePath(QStringLiteral("stopped.mp4")));
        ASSERT_TRUE(writer.has_value());
        auto input = (*writer)->addVideoInput(offlineVideo(QStringLiteral("medium"), 1));
        ASSERT_TRUE(input.has_value());
        ASSERT_TRUE((*writer)->startWriting().has_value());
        (*writer)->startSession(seconds(0));

        // One picture over and over, so the producer outruns the encoder and waits.
        const QImage frame = test::patternFrame(1, kSize);
        // Written by the producer thread and read by this one, hence atomic. Both are declared
        // before the thread, so if an assertion returns early, the thread's destructor stops and
        // joins it while they still exist.
        std::atomic<int> appended{0};
        std::atomic<bool> ended{false};
        std::jthread producer([&](std::stop_token stop) {
            // The wait returns false for a stop request and for a failed writer alike, so one loop
            // serves both cases. The append may still be refused if the writer fails just after
            // the wait, so its result is counted and not asserted.
            for (int i = 0; (*writer)->waitUntilReady(*input, stop); ++i) {
                if ((*writer)->appendVideoFrame(*input, frame, nanoseconds(i * 1'000'000'000LL / 30)))
                    ++appended;
            }
            ended = true;
        });
        if (!c.failWriter) {
            // With room for one frame, five accepted appends mean that the encoder has emptied the
            // queue at least four times.
            ASSERT_TRUE(test::waitUntil([&] { return appended >= 5; }, seconds(60)));
            EXPECT_FALSE(ended);
            producer.request_stop();
        }
        // In the failing case nobody asks for a stop, so the writer's own failure has to end the
        // loop.
        EXPECT_TRUE(test::waitUntil([&] { return ended.load(); }, seconds(60)));
        producer.join();
        if (c.failWriter) {
            EXPECT_EQ((*writer)->status(), MediaWriterStatus::failed);
            ASSERT_TRUE((*writer)->error().has_value());
            ASSERT_TRUE((*writer)->error()->underlying);
            EXPECT_EQ((*writer)->error()->underlying->code, ENOSPC);
        } else {
            // A stop request ends the producer's wait and leaves the writer itself running, so it
            // still has to be cancelled.
            EXPECT_EQ((*writer)->status(), MediaWriterStatus::writing);
            (*writer)->cancelWriting();
        }
    }
}

} // namespace
