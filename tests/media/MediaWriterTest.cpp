/*
 * These tests drive the writer from creation to completion, cancellation, failure or a kill, and
 * then judge the file it leaves. The evidence comes from outside the writer: ffprobe's JSON, sound
 * decoded by ffmpeg, a walk over the raw MP4 boxes, and the project's own reader. A pattern movie
 * is made once for the suite and shared by the tests that only read. The others write files of
 * their own in the same temporary directory, under distinct names because the writer refuses a
 * path that exists. Cases that need a file size limit or a kill run the writer in a helper
 * process, so that the test process survives them.
 */
#include "MovieFixtures.h"
#include "PatternMovie.h"

#include "media/MediaReader.h"
#include "media/MediaWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <unistd.h>

using namespace vesk;
using namespace vesk::media;
using namespace std::chrono;

namespace {

// A failed probe gives an empty object. Lookups in it yield empty strings and zeros, so the
// caller's expectation fails and nothing crashes.
QJsonObject probeJson(const QString& path, const QStringList& arguments) {
    auto out = test::runFfprobe(arguments + QStringList{QStringLiteral("-of"), QStringLiteral("json")}, path);
    return out ? QJsonDocument::fromJson(out->toUtf8()).object() : QJsonObject();
}

int countedVideoFrames(const QString& path) {
    // With -count_frames ffprobe decodes the stream and counts what comes out, so the number does
    // not rest on what the file's headers claim.
    const QJsonObject probe = probeJson(path, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                               QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames")});
    // ffprobe prints this count as a JSON string, so it goes through toString() first; toInt()
    // straight on the value would give 0.
    return probe[QStringLiteral("streams")].toArray().at(0).toObject()[QStringLiteral("nb_read_frames")].toString().toInt();
}

// A writer on `path` with one H.264 input, writing, its session started at 0.
struct StartedWriter {
    std::unique_ptr<MediaWriter> writer;
    MediaWriter::InputId input = -1;
};
// On failure the returned writer is null and the input stays -1, so callers check the writer
// before they use either.
StartedWriter startVideoWriter(const QString& path, QSize size, int queueCapacity) {
    StartedWriter started;
    auto created = MediaWriter::create(path);
    if (!created)
        return started;
    VideoInputSettings video;
    video.width = size.width();
    video.height = size.height();
    video.averageBitRate = 2'000'000;
    video.queueCapacity = queueCapacity;
    auto input = (*created)->addVideoInput(video);
    // The order matters: inputs are accepted only before writing starts, and frames only after the
    // session has started too.
    if (!input || !(*created)->startWriting())
        return started;
    (*created)->startSession(seconds(0));
    started.writer = std::move(*created);
    started.input = *input;
    return started;
}

class MediaWriterTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The movie has two audio tracks, which the
    // tests of titles and roles rely on.
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        test::PatternMovieSettings clip;
        clip.audioTracks = 2;
        const auto failure = test::writePatternMovie(path("pattern.mp4"), clip);
        ASSERT_FALSE(failure.has_value()) << qPrintable(*failure);
    }
    // Deleting the directory object also removes the files the tests left in it.
    static void TearDownTestSuite() { delete s_dir; }
    static QString path(const QString& name) { return s_dir->filePath(name); }
    // A pointer, so that the directory is created and removed with the suite and not with the
    // program. path() may be called only between those two moments.
    static QTemporaryDir* s_dir;
};
QTemporaryDir* MediaWriterTest::s_dir = nullptr;

TEST_F(MediaWriterTest, PatternReadsBackAtExactFrameTimes) {
    auto reader = MediaReader::open(path("pattern.mp4"));
    ASSERT_TRUE(reader.has_value()) << qPrintable(reader.error().description);
    ASSERT_TRUE((*reader)->durationSeconds().has_value());
    EXPECT_NEAR(*(*reader)->durationSeconds(), 2.0, 0.05);
    EXPECT_EQ((*reader)->frameSize(), QSize(320, 240));

    // A time maps to the frame on screen at that moment, the last one that starts at or before it.
    // At 30 frames a second 0.51 s is 15.3 frames in and gives 15, and 2/30 - 0.001 s is 1.97
    // frames in and gives 1. Times outside the movie go to the nearest end: 5.0 gives 59 and -1.0
    // gives 0.
    struct Case {
        double seconds;
        int frame;
    };
    // Forward runs, a jump back and a jump far ahead, ends included.
    const Case cases[] = {{0.0, 0},        {1.0 / 30, 1}, {0.5, 15},  {0.51, 15}, {2.0 / 30 - 0.001, 1},
                          {1.5, 45},       {0.2, 6},      {0.2, 6},   {1.999, 59}, {5.0, 59},
                          {-1.0, 0},       {1.0, 30}};
    // One reader serves the whole table, so the order of the rows is part of the test: a row
    // depends on where the one before it left the decoder. The repeated 0.2 asks for the frame
    // just delivered.
    for (const Case& c : cases) {
        auto frame = (*reader)->frameAt(c.seconds);
        ASSERT_TRUE(frame.has_value()) << c.seconds << ": " << qPrintable(frame.error().description);
        EXPECT_EQ(test::patternFrameIndex(frame->image), c.frame) << "at " << c.seconds;
        // The time returned is the start of the frame and not the time asked for: 0.51 s returns
        // 0.5. The tolerance leaves room for rounding.
        EXPECT_NEAR(frame->time, c.frame / 30.0, 0.002) << "at " << c.seconds;
    }
    EXPECT_EQ(countedVideoFrames(path("pattern.mp4")), 60);
}

TEST_F(MediaWriterTest, StreamsCarryTagsTitlesAndTheTone) {
    const QJsonObject probe = probeJson(path("pattern.mp4"), {QStringLiteral("-show_streams")});
    const QJsonArray streams = probe[QStringLiteral("streams")].toArray();
    // One video stream comes first, then the two audio streams in the order system, microphone.
    // The indices below depend on that order.
    ASSERT_EQ(streams.size(), 3);
    const QJsonObject video = streams[0].toObject();
    EXPECT_EQ(video[QStringLiteral("codec_name")].toString(), QStringLiteral("h264"));
    EXPECT_EQ(video[QStringLiteral("profile")].toString(), QStringLiteral("High"));
    // No reordering: frames are stored in the order in which they are shown.
    EXPECT_EQ(video[QStringLiteral("has_b_frames")].toInt(), 0);
    EXPECT_EQ(video[QStringLiteral("pix_fmt")].toString(), QStringLiteral("yuv420p"));
    // "tv" is the limited range. If the matrix or the range were missing, a player would have to
    // guess them and could show shifted colours.
    EXPECT_EQ(video[QStringLiteral("color_range")].toString(), QStringLiteral("tv"));
    EXPECT_EQ(video[QStringLiteral("color_space")].toString(), QStringLiteral("bt709"));
    EXPECT_EQ(video[QStringLiteral("color_primaries")].toString(), QStringLiteral("bt709"));
    EXPECT_EQ(video[QStringLiteral("color_transfer")].toString(), QStringLiteral("bt709"));
    const char* titles[] = {"vesk.audio.system", "vesk.audio.microphone"};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject audio = streams[i + 1].toObject();
        EXPECT_EQ(audio[QStringLiteral("codec_name")].toString(), QStringLiteral("aac"));
        // ffprobe prints the sample rate and the bit rate as strings but the channel count as a
        // number, hence the different conversions.
        EXPECT_EQ(audio[QStringLiteral("sample_rate")].toString(), QStringLiteral("48000"));
        EXPECT_EQ(audio[QStringLiteral("channels")].toInt(), 2);
        EXPECT_EQ(audio[QStringLiteral("tags")].toObject()[QStringLiteral("handler_name")].toString(), QString::fromLatin1(titles[i]));
        // The encoder's real rate varies with the content, so anything from 152000 to 232000 is
        // accepted.
        EXPECT_NEAR(audio[QStringLiteral("bit_rate")].toString().toDouble(), 192000, 40000);
    }

    // Our own reader tells the two apart the same way.
    auto reader = MediaReader::open(path("pattern.mp4"));
    ASSERT_TRUE(reader.has_value());
    const auto& tracks = (*reader)->audioTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(audioTrackRole(tracks[0]), AudioTrackRole::system);
    EXPECT_EQ(audioTrackRole(tracks[1]), AudioTrackRole::microphone);

    // The tone decodes back as 2 s of 440 Hz at its level (left channel).
    QProcess ffmpeg;
    // The map 0:a:1 picks the second audio track. The output is raw 32-bit floats with the two
    // channels interleaved, so one moment of sound takes 8 bytes.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path("pattern.mp4"),
                                            QStringLiteral("-map"), QStringLiteral("0:a:1"), QStringLiteral("-f"), QStringLiteral("f32le"),
                                            QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const float*>(pcm.constData());
    const qsizetype count = pcm.size() / qsizetype(2 * sizeof(float));
    // The count is of moments and not of single values: 2 s of sound is about 96000 of them, or
    // 768000 bytes.
    EXPECT_NEAR(count / 48000.0, 2.0, 0.05);
    double energy = 0;
    int crossings = 0;
    // Leave out the encoder's fade-in and fade-out.
    for (qsizetype i = 4800; i < count - 4800; ++i) {
        // Even positions hold the left channel.
        const float now = samples[2 * i];
        energy += now * now;
        crossings += (samples[2 * (i - 1)] < 0) != (now < 0);
    }
    // 4800 samples, a tenth of a second, were left out at either end, hence 9600 here. Of 2 s of
    // sound, 1.8 s are measured.
    const double seconds = (count - 9600) / 48000.0;
    // A sine of amplitude 0.5 has a root mean square of 0.5 / √2, about 0.354.
    EXPECT_NEAR(std::sqrt(energy / (count - 9600)), 0.5 / std::sqrt(2.0), 0.03);
    // A sine changes sign twice per period, so 440 Hz over 1.8 s gives about 1584 crossings, and
    // 1584 / 2 / 1.8 is 440 again.
    EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 5.0);
}

TEST_F(MediaWriterTest, HevcTracksAreTaggedForPlayers) {
    auto writer = MediaWriter::create(path("hevc.mp4"));
    ASSERT_TRUE(writer.has_value());
    VideoInputSettings video;
    video.codec = VideoCodec::hevc;
    video.width = 320;
    video.height = 240;
    video.averageBitRate = 1'000'000;
    // Larger than the 12 frames appended below, so the loop can append without waiting and still
    // expect success each time.
    video.queueCapacity = 20;
    auto input = (*writer)->addVideoInput(video);
    ASSERT_TRUE(input.has_value()) << qPrintable(input.error().description);
    ASSERT_TRUE((*writer)->startWriting().has_value());
    (*writer)->startSession(seconds(0));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE((*writer)->appendVideoFrame(*input, test::patternFrame(i, QSize(320, 240)), milliseconds(i * 33)));
    (*writer)->finishWriting();
    ASSERT_TRUE((*writer)->waitForCompletion(seconds(60)));
    ASSERT_EQ((*writer)->status(), MediaWriterStatus::completed);
    const QJsonObject video0 = probeJson(path("hevc.mp4"), {QStringLiteral("-show_streams")})[QStringLiteral("streams")].toArray()[0].toObject();
    EXPECT_EQ(video0[QStringLiteral("codec_name")].toString(), QStringLiteral("hevc"));
    // With hvc1 the decoder's parameter sets sit in the sample description. Some players refuse
    // HEVC in MP4 under the other common tag, hev1.
    EXPECT_EQ(video0[QStringLiteral("codec_tag_string")].toString(), QStringLiteral("hvc1"));
    EXPECT_EQ(video0[QStringLiteral("color_space")].toString(), QStringLiteral("bt709"));
}

// Three names that are already taken: a plain file, a link to nothing and a link to that file. The
// dangling link is the subtle one, because an ordinary create would follow it and make the file it
// points to.
TEST_F(MediaWriterTest, NeverWritesOverAFileOrThroughALink) {
    QFile existing(path("existing.mp4"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    ASSERT_TRUE(QFile::link(path("nowhere.mp4"), path("dangling.mp4")));
    ASSERT_TRUE(QFile::link(path("existing.mp4"), path("link.mp4")));
    for (const char* name : {"existing.mp4", "dangling.mp4", "link.mp4"}) {
        auto writer = MediaWriter::create(path(QString::fromLatin1(name)));
        ASSERT_FALSE(writer.has_value()) << name;
        // The message names the file without its directory.
        EXPECT_TRUE(writer.error().description.startsWith(QStringLiteral("creating '%1'").arg(QString::fromLatin1(name))))
            << qPrintable(writer.error().description);
    }
    // Together with the content check below, this shows that the refusals had no side effects:
    // nothing was made through one link or overwritten through the other.
    EXPECT_FALSE(QFile::exists(path("nowhere.mp4")));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));
}

// One writer is taken through its states, with the calls it must refuse in each. The refusals must
// leave it usable, since the same writer then completes with exactly the frames it accepted.
TEST_F(MediaWriterTest, RefusesInputsAndSamplesItCannotTake) {
    auto created = MediaWriter::create(path("refusals.mp4"));
    ASSERT_TRUE(created.has_value());
    MediaWriter& writer = **created;
    VideoInputSettings odd;
    // H.264 in yuv420p stores one chroma sample for two columns, so an odd width cannot be encoded
    // and libx264 refuses to open.
    odd.width = 321;
    odd.height = 240;
    odd.averageBitRate = 1'000'000;
    auto refused = writer.addVideoInput(odd);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description, QStringLiteral("opening encoder 'libx264': Invalid argument"));

    // The same settings with an even width are accepted by the same writer, so a refused input
    // does not spoil it.
    VideoInputSettings video = odd;
    video.width = 320;
    video.queueCapacity = 10;
    auto input = writer.addVideoInput(video);
    ASSERT_TRUE(input.has_value());
    const QImage frame = test::patternFrame(0, QSize(320, 240));
    EXPECT_FALSE(writer.appendVideoFrame(*input, frame, seconds(1))) << "before writing starts";
    ASSERT_TRUE(writer.startWriting().has_value());
    EXPECT_EQ(writer.status(), MediaWriterStatus::writing);
    EXPECT_FALSE(writer.addAudioInput({}).has_value()) << "inputs are added before writing starts";
    EXPECT_FALSE(writer.appendVideoFrame(*input, frame, seconds(1))) << "before the session starts";
    writer.startSession(seconds(1));
    // If this call moved the start to 5 s, the append at 1 s below would be refused.
    writer.startSession(seconds(5)); // only the first counts
    EXPECT_FALSE(writer.appendVideoFrame(*input, frame, milliseconds(999))) << "before the session";
    EXPECT_TRUE(writer.appendVideoFrame(*input, frame, seconds(1)));
    // Times within an input must strictly increase; an equal one is refused like an earlier one.
    EXPECT_FALSE(writer.appendVideoFrame(*input, frame, seconds(1))) << "same time again";
    EXPECT_FALSE(writer.appendVideoFrame(*input, frame.convertToFormat(QImage::Format_RGB888), seconds(2))) << "not 32-bit";
    EXPECT_FALSE(writer.appendAudioSamples(*input, test::sineSamples(0, 1024), seconds(2))) << "not an audio input";
    EXPECT_FALSE(writer.appendVideoFrame(7, frame, seconds(2))) << "no such input";
    // The refused appends above also used 2 s. This one succeeds, so a refused append does not
    // move the input's last time forward.
    EXPECT_TRUE(writer.appendVideoFrame(*input, frame, seconds(2)));
    writer.markAsFinished(*input);
    EXPECT_FALSE(writer.isReadyForMoreMediaData(*input));
    EXPECT_FALSE(writer.appendVideoFrame(*input, frame, seconds(3))) << "after the input finished";

    writer.finishWriting();
    ASSERT_TRUE(writer.waitForCompletion(seconds(60)));
    EXPECT_EQ(writer.status(), MediaWriterStatus::completed);
    EXPECT_FALSE(writer.error().has_value());
    // The two accepted frames, at 1 s and 2 s. A higher count would mean that a refused frame was
    // written after all.
    EXPECT_EQ(countedVideoFrames(path("refusals.mp4")), 2);
}

TEST_F(MediaWriterTest, AFullQueueRefusesInsteadOfBlocking) {
    auto started = startVideoWriter(path("realtime.mp4"), QSize(1920, 1080), 2);
    ASSERT_TRUE(started.writer);
    MediaWriter& writer = *started.writer;
    const auto input = &started.input;
    const QImage frame = test::patternFrame(1, QSize(1920, 1080));
    int accepted = 0;
    int refused = 0;
    // Far quicker than a 1080p encoder: the queue fills and the writer refuses. (Whether
    // it was ready a moment before an append says nothing: the encoder may take a frame
    // off the queue in between.)
    for (int i = 0; i < 40; ++i)
        writer.appendVideoFrame(*input, frame, milliseconds(i * 16)) ? ++accepted : ++refused;
    // The queue holds two frames and starts empty, so the first two fit even if the encoder has
    // taken nothing yet.
    EXPECT_GE(accepted, 2);
    EXPECT_GT(refused, 0);
    // A 32-bit 1080p frame is 1920 * 1080 * 4 = 8294400 bytes, so two of them are about 16 MiB.
    // The other 64 MiB leave room for data that waits beyond the frame queue.
    EXPECT_LE(writer.queuedBytes(), 2 * frame.sizeInBytes() + 64 * 1024 * 1024);
    writer.finishWriting();
    ASSERT_TRUE(writer.waitForCompletion(seconds(60)));
    EXPECT_EQ(writer.status(), MediaWriterStatus::completed);
    // An accepted frame is a promise: what was refused is absent, and what was accepted is in the
    // file, even though the queue was full.
    EXPECT_EQ(countedVideoFrames(path("realtime.mp4")), accepted);
}

TEST_F(MediaWriterTest, CancelStopsAtOnceAndKeepsTheFile) {
    // Room for 100 frames, twice what is appended, so the cancel comes while frames may still be
    // queued.
    auto started = startVideoWriter(path("cancelled.mp4"), QSize(320, 240), 100);
    ASSERT_TRUE(started.writer);
    MediaWriter& writer = *started.writer;
    const auto input = &started.input;
    for (int i = 0; i < 50; ++i)
        writer.appendVideoFrame(*input, test::patternFrame(i, QSize(320, 240)), milliseconds(i * 33));
    writer.cancelWriting();
    EXPECT_EQ(writer.status(), MediaWriterStatus::cancelled);
    // A cancelled writer counts as complete, so a thread that waits on it is released rather than
    // left to its timeout.
    EXPECT_TRUE(writer.waitForCompletion(seconds(10)));
    EXPECT_FALSE(writer.isReadyForMoreMediaData(*input));
    // A plain bool is enough because the callback has to run inside finishWriting(), before it
    // returns. The check right after the call proves that.
    bool called = false;
    writer.finishWriting([&] { called = true; });
    EXPECT_TRUE(called) << "a writer that is not writing completes at once";
    EXPECT_EQ(writer.status(), MediaWriterStatus::cancelled);
    EXPECT_TRUE(QFile::exists(path("cancelled.mp4")));
}

// Runs the helper program; returns its standard output.
QString runChild(const QStringList& arguments, QProcess& child) {
    // The process belongs to the caller's QProcess, so the caller can go on to read its output,
    // wait for its exit or kill it by its id.
    child.start(QStringLiteral(VESK_MEDIA_WRITER_CHILD), arguments);
    if (!child.waitForStarted())
        return {};
    return {};
}

// Video samples in the complete fragments of a fragmented MP4: the sample counts of
// the track runs of track 1 in every movie fragment box.
int videoSamplesInFragments(const QByteArray& file) {
    const auto be32 = [&](qsizetype at) {
        // A read past the end gives 0. The loops take a size below 8 as a reason to stop, so a cut
        // file cannot send them out of bounds or round for ever.
        return at + 4 <= file.size() ? qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(file.constData() + at)) : 0u;
    };
    int samples = 0;
    for (qsizetype box = 0; box + 8 <= file.size();) {
        const qsizetype size = be32(box);
        if (size < 8 || box + size > file.size())
            break; // a box cut short by the kill
        if (file.mid(box + 4, 4) == "moof") {
            quint32 track = 0;
            // Walk the fragment's boxes, descending into its track fragments.
            for (qsizetype child = box + 8; child + 8 <= box + size;) {
                const qsizetype childSize = be32(child);
                const QByteArray type = file.mid(child + 4, 4);
                if (childSize < 8)
                    break;
                if (type == "traf") {
                    // Stepping over just the 8 header bytes makes the track fragment's own
                    // children the next boxes. Adding its full size would skip them.
                    child += 8;
                    continue;
                }
                // In tfhd and trun alike, 12 bytes hold the size, the type, and the version with
                // its flags. The next four hold the track number in tfhd and the sample count in
                // trun. tfhd comes first in its track fragment, so the track is known when the
                // runs are reached.
                if (type == "tfhd")
                    track = be32(child + 12);
                else if (type == "trun" && track == 1)
                    samples += static_cast<int>(be32(child + 12));
                child += childSize;
            }
        }
        box += size;
    }
    return samples;
}

TEST_F(MediaWriterTest, AKilledWriterLeavesEveryFinishedFragmentReadable) {
    const QString movie = path("killed.mp4");
    QProcess child;
    runChild({QStringLiteral("fragments"), movie}, child);
    ASSERT_TRUE(child.waitForReadyRead(60000));
    // The helper prints this line once it has appended its frames, so the kill cannot come before
    // there is something to write.
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("appended"));
    // Opens and parses the whole file anew on each call, because the helper is still adding to it.
    // A file that cannot be opened yet counts as 0.
    const auto fragmentedFrames = [&] {
        QFile file(movie);
        return file.open(QIODevice::ReadOnly) ? videoSamplesInFragments(file.readAll()) : 0;
    };
    // Key frames come at least every 30 frames, so fragments holding 60 of the 95
    // frames reach the file while the writer still runs.
    ASSERT_TRUE(test::waitUntil([&] { return fragmentedFrames() >= 60; }, seconds(60)));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // Waits until the killed process is gone, so the file no longer grows and the counts below see
    // the same bytes.
    ASSERT_TRUE(child.waitForFinished(10000));

    const int written = fragmentedFrames();
    EXPECT_EQ(countedVideoFrames(movie), written);
    auto reader = MediaReader::open(movie);
    ASSERT_TRUE(reader.has_value()) << qPrintable(reader.error().description);
    // Frames are numbered from 0 at 30 a second: with 60 written, the last is number 59, at about
    // 1.967 s.
    auto last = (*reader)->frameAt((written - 1) / 30.0);
    ASSERT_TRUE(last.has_value()) << qPrintable(last.error().description);
    EXPECT_EQ(test::patternFrameIndex(last->image), written - 1);
}

TEST_F(MediaWriterTest, AFileSizeLimitFailsTheWriterWithEFBIG) {
    QProcess child;
    runChild({QStringLiteral("efbig"), path("limited.mp4"), QStringLiteral("4096")}, child);
    ASSERT_TRUE(child.waitForFinished(60000));
    // Exit code 0 means that the helper itself ran to its end. The writer's failure is reported in
    // its output, which is checked next.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("status=3"))) << qPrintable(out);
    // The system's error number has to come through the writer unchanged, beside the readable
    // text.
    EXPECT_TRUE(out.contains(QStringLiteral("code=%1").arg(EFBIG))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("text=writing 'limited.mp4': File too large"))) << qPrintable(out);
}

// A disk that fills in the middle of a fragment leaves the fragments before it: the file
// is cut back to whole boxes, and opens and plays up to there.
TEST_F(MediaWriterTest, AFileSizeLimitLeavesTheWholeFragmentsBeforeIt) {
    const QString movie = path(QStringLiteral("cut.mp4"));
    QProcess child;
    runChild({QStringLiteral("efbig"), movie, QStringLiteral("8700")}, child);
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    ASSERT_TRUE(QString::fromUtf8(child.readAllStandardOutput()).contains(QStringLiteral("status=3")));

    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 0);
    // The limit is 8700 bytes, and cutting back to a whole box can only make the file shorter.
    EXPECT_LE(bytes.size(), 8700);
    qint64 at = 0;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        // Each byte is widened before its shift, since a first byte of 0x80 or more would not fit
        // in a 32-bit int once moved up by 24.
        const qint64 box = (qint64(p[0]) << 24) | (qint64(p[1]) << 16) | (qint64(p[2]) << 8) | qint64(p[3]);
        // Also keeps the walk moving, since a size of 0 would hold it at the same place.
        ASSERT_GE(box, 8) << "at " << at;
        at += box;
    }
    // A last box that claims more than is there carries the position past the end, and a tail
    // shorter than 8 bytes leaves it before the end. Equality rules out both.
    EXPECT_EQ(at, bytes.size()) << "the file ends inside a box";
    auto reader = MediaReader::open(movie);
    ASSERT_TRUE(reader.has_value()) << qPrintable(reader.error().description);
    EXPECT_GE(countedVideoFrames(movie), 10);
}

// Keyframes (and so fragments) come after the frame count or the movie time, whichever
// is used up first, and never two where one is due.
TEST_F(MediaWriterTest, KeyframesFollowTheFrameCountOrTheMovieTime) {
    struct Case {
        const char* name;
        VideoCodec codec;
        milliseconds step;
        // The times, in seconds, at which a keyframe is due. Ten frames of 100 ms last 1 s, so the
        // frame count runs out before the 2 s limit. At 500 ms a frame, 2 s is just four frames,
        // so the time runs out first. Thirty frames then end at 14.5 s, which makes 14 the last
        // one due.
        std::vector<double> keyTimes;
    };
    const Case cases[] = {
        {"steady h264: every 10 frames", VideoCodec::h264, milliseconds(100), {0.0, 1.0, 2.0}},
        {"sparse h264: every 2 s", VideoCodec::h264, milliseconds(500), {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0}},
        {"sparse hevc: every 2 s", VideoCodec::hevc, milliseconds(500), {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0}},
    };
    for (const Case& c : cases) {
        // The index comes from the address of the element, which works because the loop variable
        // is a reference into the array. A copy would have an unrelated address.
        const QString file = path(QStringLiteral("keys-%1.mp4").arg(int(&c - cases)));
        auto writer = MediaWriter::create(file);
        ASSERT_TRUE(writer.has_value()) << c.name;
        VideoInputSettings video;
        video.codec = c.codec;
        video.width = 160;
        video.height = 120;
        video.averageBitRate = 500'000;
        video.maxKeyFrameInterval = 10;
        video.maxKeyFrameDuration = seconds(2);
        // Holds all 30 frames, so the appends below need no wait between them.
        video.queueCapacity = 40;
        auto input = (*writer)->addVideoInput(video);
        ASSERT_TRUE(input.has_value()) << c.name;
        ASSERT_TRUE((*writer)->startWriting().has_value()) << c.name;
        (*writer)->startSession(seconds(0));
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE((*writer)->appendVideoFrame(*input, test::patternFrame(i, QSize(160, 120)), c.step * i)) << c.name;
        (*writer)->finishWriting();
        ASSERT_TRUE((*writer)->waitForCompletion(seconds(60))) << c.name;

        std::vector<double> keys;
        const QJsonArray packets = probeJson(file, {QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                                    QStringLiteral("packet=pts_time,flags")})[QStringLiteral("packets")]
                                       .toArray();
        for (const auto& p : packets)
            if (p.toObject()[QStringLiteral("flags")].toString().startsWith(QLatin1Char('K')))
                keys.push_back(p.toObject()[QStringLiteral("pts_time")].toString().toDouble());
        // The encoder may add one of its own at a scene cut; the ones due are there, and
        // never further apart than the limits.
        for (double due : c.keyTimes)
            EXPECT_TRUE(std::ranges::any_of(keys, [&](double k) { return std::abs(k - due) < 0.001; })) << c.name << " at " << due;
        // The tighter of the two limits in seconds: min(2, 10 * 0.1) = 1 for the steady case and
        // min(2, 10 * 0.5) = 2 for the sparse ones.
        const double longest = std::min(2.0, 10 * duration<double>(c.step).count());
        for (std::size_t k = 1; k < keys.size(); ++k)
            EXPECT_LE(keys[k] - keys[k - 1], longest + 0.001) << c.name << " keyframe " << k;
        // Leaves room for one keyframe of the encoder's own. If both limits fired separately
        // around the same moment, the surplus would go over this.
        EXPECT_LE(keys.size(), c.keyTimes.size() + 1) << c.name;
    }
}

} // namespace
