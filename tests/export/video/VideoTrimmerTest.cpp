/*
 * Cuts real movies with the trimmer and compares the result with the source by frame numbers drawn
 * into the picture, by packet hashes, by length and by the tone of the sound. Two decoders read
 * the frames, the project's own reader and the ffmpeg tool. Source files that several cases use
 * live in a folder shared by the suite and are made on first use, so the tests need no fixed
 * order; outputs go to a fresh folder for each test. The failing cases check the log line and that
 * the output folder holds nothing new. Trims that need a process with limits of its own run in a
 * child program.
 */
#include "MovieFixtures.h"
#include "PatternMovie.h"

#include "export/video/VideoTrimmer.h"
#include "media/MediaReader.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using media::MediaTime;

namespace {

// Raw video from ffmpeg carries no size, so this must match the movies' real size; otherwise the
// bytes would be sliced at the wrong places.
constexpr QSize kSize{320, 240};
constexpr double kFrame = 1.0 / 30;

// Waits for the trim to finish, so the output can be examined as soon as this returns.
bool trimSeconds(const QString& source, double start, double end, const QString& output) {
    return VideoTrimmer::trim(source, MediaTime::fromSeconds(start), MediaTime::fromSeconds(end), output).result();
}

// The pattern numbers of every frame our reader shows from time 0 on; -1 for an
// unreadable one. A B-frame cut may decode a frame of the pre-roll with a time before 0,
// which no player shows.
std::vector<int> readerFrames(const QString& path) {
    std::vector<int> frames;
    // A file that cannot be opened gives an empty list. The test that polls a growing recording
    // relies on this.
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return frames;
    for (;;) {
        // There are three outcomes: an error, an empty result for the end, and a frame. An error
        // goes into the list as -1 and reading continues; only the end leaves the loop.
        auto frame = (*reader)->nextFrame();
        if (!frame) {
            frames.push_back(-1);
            continue;
        }
        if (!*frame)
            return frames;
        // The small tolerance keeps a first frame whose time was rounded to just below 0.
        if ((*frame)->time >= -1e-6)
            frames.push_back(test::patternFrameIndex((*frame)->image).value_or(-1));
    }
}

// The same through the ffmpeg tool's own decode (edit lists applied), a second opinion.
std::vector<int> ffmpegFrames(const QString& path) {
    QProcess ffmpeg;
    // With vfr, ffmpeg does not repeat frames to fill a constant rate; repeats would show up as
    // doubled numbers in the list.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-vsync"),
                                            QStringLiteral("vfr"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                            QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    // If the tool fails to run there are no bytes and the list is empty, which the comparison with
    // the expected numbers catches.
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(kSize.width()) * kSize.height() * 4;
    std::vector<int> frames;
    // Stops when less than a whole frame is left, so a partial frame at the end is not decoded.
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        // The image uses the bytes of `raw` without copying them, so `raw` must stay alive and
        // unchanged while it is read. On a little-endian machine bgra is the memory layout of
        // RGB32.
        const QImage image(reinterpret_cast<const uchar*>(raw.constData() + at), kSize.width(), kSize.height(),
                           QImage::Format_RGB32);
        frames.push_back(test::patternFrameIndex(image).value_or(-1));
    }
    return frames;
}

// Both ends are included; a first above the last gives an empty list.
std::vector<int> range(int first, int last) {
    std::vector<int> numbers;
    for (int i = first; i <= last; ++i)
        numbers.push_back(i);
    return numbers;
}

// The length the container states, not a count of decoded frames. It is 0 when ffprobe fails or
// prints no number.
double probedDuration(const QString& path) {
    return test::runFfprobe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"), QStringLiteral("-of"),
                             QStringLiteral("csv=p=0")},
                            path)
        .value_or(QString())
        .trimmed()
        .toDouble();
}

// The MD5 of every video packet in file order, with "K" before a key frame's.
QStringList videoPacketHashes(const QString& path) {
    const QString listing = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_packets"),
                                              QStringLiteral("-show_data_hash"), QStringLiteral("MD5"), QStringLiteral("-show_entries"),
                                              QStringLiteral("packet=flags,data_hash"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                                             path)
                                .value_or(QString());
    QStringList hashes;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A row holds the flags and then the hash: "K_,MD5:ab12" becomes "Kab12". Rows without a
        // hash are skipped.
        const qsizetype md5 = line.indexOf(QLatin1String("MD5:"));
        if (md5 < 0)
            continue;
        const QString flags = line.left(md5);
        hashes << (flags.contains(QLatin1Char('K')) ? QStringLiteral("K") : QString()) + line.mid(md5 + 4).trimmed();
    }
    return hashes;
}

// Left channel of an audio track, decoded by ffmpeg.
std::vector<float> decodedTone(const QString& path, int track) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track), QStringLiteral("-f"),
                                            QStringLiteral("f32le"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    // The samples are interleaved as left, right, so this needs a stereo track; every second float
    // is the left channel.
    const auto* samples = reinterpret_cast<const float*>(pcm.constData());
    std::vector<float> left;
    for (qsizetype i = 0; i < pcm.size() / qsizetype(2 * sizeof(float)); ++i)
        left.push_back(samples[2 * i]);
    return left;
}

// Hidden and system entries are listed too, so a leftover working file or a link to nowhere is
// noticed. The order by name lets two listings be compared directly.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool loggedLineStartingWith(const QString& start) {
    for (const QString& line : test::loggedLines())
        if (line.startsWith(start))
            return true;
    return false;
}

// One source movie serves the whole suite, while the output folder is a member: the test framework
// builds a new fixture object for each test, and the folder goes away with it. Tests may add files
// to the shared folder but must leave the source movie as it is.
class VideoTrimmerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        // The unprivileged child reads the sources.
        ::chmod(QFile::encodeName(s_dir->path()).constData(), 0755);
        test::PatternMovieSettings clip;
        // At 30 frames a second this gives 120 frames with key frames at 0, 30, 60 and 90. The
        // frame numbers expected below rest on these values.
        clip.seconds = 4.0;
        clip.keyFrameInterval = 30;
        clip.audioTracks = 2;
        // The writer returns an error if it has one, so an empty result means success.
        ASSERT_FALSE(test::writePatternMovie(source(), clip).has_value());
        ::chmod(QFile::encodeName(source()).constData(), 0644);
    }
    static void TearDownTestSuite() { delete s_dir; }
    static QString source() { return s_dir->filePath(QStringLiteral("pattern.mp4")); }
    static QString shared(const QString& name) { return s_dir->filePath(name); }

    void SetUp() override {
        // A temporary folder starts out open to its owner only; the wider mode lets the
        // unprivileged child reach it.
        ASSERT_TRUE(m_out.isValid());
        ::chmod(QFile::encodeName(m_out.path()).constData(), 0755);
        test::loggedLines();
        // Some tests compare the full list of the trimmer's lines, so lines from earlier tests
        // must be gone.
        AppLogger::shared().setRecentLogs({});
    }
    QString out(const QString& name) const { return m_out.filePath(name); }

    static QTemporaryDir* s_dir;
    QTemporaryDir m_out;
};
QTemporaryDir* VideoTrimmerTest::s_dir = nullptr;

TEST_F(VideoTrimmerTest, CutsCopyTheRangeWithEveryTrackUnchanged) {
    struct Case {
        double start, end;
        int firstFrame, lastFrame;
    };
    // The end is exclusive: 1.3 s is frame 39, and 2.5 s is frame 75, so 74 is the last one shown.
    const Case cases[] = {
        {1.3, 2.5, 39, 74},
        // The whole movie; the dialog's end may round above the movie's end.
        {0.0, 4.0, 0, 119},
        {0.0, 4.04, 0, 119},
        {3.9, 4.0, 117, 119},
    };
    const QStringList sourceHashes = videoPacketHashes(source());
    ASSERT_EQ(sourceHashes.size(), 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(c.start).arg(c.end).toStdString());
        const QString cut = out(QStringLiteral("cut-%1-%2.mp4").arg(c.start).arg(c.end));
        ASSERT_TRUE(trimSeconds(source(), c.start, c.end, cut));
        // The working file must be gone once the trim has succeeded.
        EXPECT_TRUE(entries(m_out.path()).filter(QStringLiteral(".vesk-export-")).isEmpty());
        QFile::rename(cut, out(QStringLiteral("kept-%1.mp4").arg(c.start)));
        const QString kept = out(QStringLiteral("kept-%1.mp4").arg(c.start));

        const auto expected = range(c.firstFrame, c.lastFrame);
        EXPECT_EQ(readerFrames(kept), expected);
        EXPECT_EQ(ffmpegFrames(kept), expected);
        // The length is limited to the movie's 4 s, and may be off by one frame.
        EXPECT_NEAR(probedDuration(kept), std::min(c.end, 4.0) - c.start, kFrame);

        // Not re-encoded: the packets from the key frame on are the source's own bytes.
        const QStringList hashes = videoPacketHashes(kept);
        ASSERT_FALSE(hashes.isEmpty());
        // Finds where in the source the copy begins. With key frames every 30 frames, a cut at
        // frame 39 can begin at packet 30; the frames before 39 are stored for decoding but not
        // shown.
        const qsizetype from = sourceHashes.indexOf(hashes.first());
        ASSERT_GE(from, 0);
        EXPECT_TRUE(hashes.first().startsWith(QLatin1Char('K')));
        // Compares an unbroken run of packets, so a missing, changed or reordered one fails.
        EXPECT_EQ(hashes, sourceHashes.mid(from, hashes.size()));
        // Beginning at a later key frame would lose frames that were asked for.
        EXPECT_LE(from, c.firstFrame);

        // Both audio tracks, with their roles and their tone, over the range.
        auto reader = media::MediaReader::open(kept);
        ASSERT_TRUE(reader.has_value());
        const auto& tracks = (*reader)->audioTracks();
        ASSERT_EQ(tracks.size(), 2u);
        // The system sound comes first and the microphone second, as in the source.
        EXPECT_EQ(media::audioTrackRole(tracks[0]), media::AudioTrackRole::system);
        EXPECT_EQ(media::audioTrackRole(tracks[1]), media::AudioTrackRole::microphone);
        for (int track = 0; track < 2; ++track) {
            const std::vector<float> tone = decodedTone(kept, track);
            EXPECT_NEAR(tone.size() / 48000.0, std::min(c.end, 4.0) - c.start, 0.04);
            // The middle half, away from the encoder's fades at the source's ends.
            const std::size_t a = tone.size() / 4, b = tone.size() * 3 / 4;
            double energy = 0;
            int crossings = 0;
            // Starts one after `a` because each step looks back at the sample before.
            for (std::size_t i = a + 1; i < b; ++i) {
                energy += tone[i] * tone[i];
                crossings += (tone[i - 1] < 0) != (tone[i] < 0);
            }
            // Guards the division below; an empty track would otherwise leave nothing to divide
            // by.
            ASSERT_GT(b, a + 1);
            // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
            EXPECT_NEAR(std::sqrt(energy / double(b - a - 1)), 0.5 / std::sqrt(2.0), 0.04);
            // A sine crosses zero twice per period, so half the crossings per second is its
            // frequency. In the 0.1 s case the middle half lasts 0.05 s, where one crossing more
            // or less moves the result by 10 Hz, still inside the tolerance.
            EXPECT_NEAR(crossings / 2.0 / (double(b - a) / 48000), 440.0, 25.0);
        }
    }
    // A successful trim writes no line of its own to the log.
    EXPECT_FALSE(loggedLineStartingWith(QStringLiteral("[VideoTrimmer]")));
}

TEST_F(VideoTrimmerTest, AMovieWithBFramesIsCutToTheExactFramesAndLength) {
    // Made by the ffmpeg tool as encoders commonly write: three B-frames between
    // references, a key frame every 48 frames, 6 s at 30 fps.
    const QString bframes = shared(QStringLiteral("bframes.mp4"));
    if (!QFile::exists(bframes)) {
        ASSERT_TRUE(test::makeBFrameMovie(bframes, {}));
    }
    // Checks the source first, so that a mismatch further down comes from the cut and not from the
    // movie.
    ASSERT_EQ(ffmpegFrames(bframes), range(0, 179));
    struct Case {
        int first, end; // frames [first, end)
    };
    const Case cases[] = {
        {55, 131}, // inside groups of pictures, ending on a B-frame's reference
        {48, 96},  // from key frame to key frame
        {47, 49},  // two frames across a key frame
        {10, 20},  // inside the first group
        {100, 180}, // to the movie's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("frames %1 to %2").arg(c.first).arg(c.end).toStdString());
        const QString cut = out(QStringLiteral("b-%1-%2.mp4").arg(c.first).arg(c.end));
        // The dialog's clock: seconds turned into ticks of 1/600 s.
        ASSERT_TRUE(VideoTrimmer::trim(bframes, MediaTime{c.first * 20}, MediaTime{c.end * 20}, cut).result());
        // One frame is 20 ticks, so frames 55 to 131 are ticks 1100 to 2620, and the last frame
        // shown is 130.
        const auto expected = range(c.first, c.end - 1);
        EXPECT_EQ(ffmpegFrames(cut), expected);
        EXPECT_EQ(readerFrames(cut), expected);
        const double length = (c.end - c.first) / 30.0;
        // Far less than the 0.033 s of a frame, so a single frame too many or too few fails.
        EXPECT_NEAR(probedDuration(cut), length, 0.002);
        // The sound ends with the range, within the one AAC packet a player may decode whole.
        EXPECT_NEAR(decodedTone(cut, 0).size() / 48000.0, length, 1024 / 48000.0 + 0.002);
    }
}

TEST_F(VideoTrimmerTest, AStreamMP4CannotHoldIsLeftOutWithOneLine) {
    // A QuickTime movie with a timecode track, which MP4 has no place for.
    const QString timecoded = out(QStringLiteral("timecoded.mov"));
    // Copies the streams and adds the timecode as stream 3, after the video and the two audio
    // tracks.
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), source(), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
                                 QStringLiteral("copy"), QStringLiteral("-timecode"), QStringLiteral("01:00:00:00"), timecoded}));
    ASSERT_TRUE(trimSeconds(timecoded, 1, 2, out(QStringLiteral("cut.mp4"))));
    EXPECT_EQ(test::runFfprobe({QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"), QStringLiteral("-of"),
                                QStringLiteral("csv=p=0")},
                               out(QStringLiteral("cut.mp4"))),
              QStringLiteral("video\naudio\naudio\n"));
    // Comparing the full list, not searching it, shows that the line appears exactly once.
    EXPECT_EQ(test::loggedLines().filter(QStringLiteral("[VideoTrimmer]")),
              QStringList{QStringLiteral("[VideoTrimmer] Left out stream 3 (data 'tmcd'): MP4 cannot hold it")});
}

TEST_F(VideoTrimmerTest, VideoThatMP4CannotHoldFailsTheSession) {
    const QString lossless = out(QStringLiteral("lossless.mkv"));
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), source(), QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"),
                                 QStringLiteral("ffv1"), QStringLiteral("-an"), lossless}));
    // Unlike the timecode track, the video cannot be left out, so the whole trim fails.
    EXPECT_FALSE(trimSeconds(lossless, 0, 0.5, out(QStringLiteral("cut.mp4"))));
    EXPECT_EQ(test::loggedLines().filter(QStringLiteral("[VideoTrimmer]")),
              QStringList{QStringLiteral("[VideoTrimmer] Failed to create AVAssetExportSession")});
    // Only the source made above is left; no partial output stays beside it.
    EXPECT_EQ(entries(m_out.path()), QStringList{QStringLiteral("lossless.mkv")});
}

TEST_F(VideoTrimmerTest, SourcesThatAreNoMovieOrRangesOutsideItAreRefused) {
    const QString text = shared(QStringLiteral("notes.txt"));
    const QString audioOnly = shared(QStringLiteral("audio.m4a"));
    const QString fifo = shared(QStringLiteral("pipe.mp4"));
    const QString loop = shared(QStringLiteral("loop.mp4"));
    // The four files are made together, so the first one stands for them all.
    if (!QFile::exists(text)) {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie\n");
        file.close();
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), source(), QStringLiteral("-vn"), QStringLiteral("-c"),
                                     QStringLiteral("copy"), audioOnly}));
        // An ordinary open for reading waits until a FIFO gets a writer, and none comes here. The
        // trim has to refuse it without waiting.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The link points to itself, so following it never reaches a file.
        ASSERT_EQ(::symlink("loop.mp4", QFile::encodeName(loop).constData()), 0);
    }
    struct Case {
        const char* what;
        QString source;
        double start, end;
    };
    // The movie is 4 s long, so a start at 4.0 has no frame to show. An end beyond the movie is
    // accepted elsewhere; it is the start that must lie inside.
    const Case cases[] = {
        {"a text file", text, 0, 1},
        {"a movie without video", audioOnly, 0, 1},
        {"a FIFO", fifo, 0, 1},
        {"a folder", s_dir->path(), 0, 1},
        {"a link loop", loop, 0, 1},
        {"a missing file", shared(QStringLiteral("missing.mp4")), 0, 1},
        {"an end before the start", source(), 2, 1},
        {"an empty range", source(), 2, 2},
        {"a negative start", source(), -1, 1},
        {"a start at the end", source(), 4.0, 5},
        {"a start past the end", source(), 10, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, because the line from the case before would satisfy the check
        // below.
        AppLogger::shared().setRecentLogs({});
        EXPECT_FALSE(trimSeconds(c.source, c.start, c.end, out(QStringLiteral("cut.mp4"))));
        EXPECT_TRUE(loggedLineStartingWith(QStringLiteral("[VideoTrimmer] composition insertTimeRange failed: ")));
        EXPECT_TRUE(entries(m_out.path()).isEmpty());
    }
}

TEST_F(VideoTrimmerTest, AnOutputThatCannotBeWrittenFailsAndLeavesEverythingAsItWas) {
    // An existing file is never replaced.
    const QString existing = out(QStringLiteral("existing.mp4"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own bytes");
    }
    // A folder, a link to nowhere and a missing parent folder join the existing file as targets
    // that must be refused.
    ASSERT_TRUE(QDir(m_out.path()).mkdir(QStringLiteral("folder.mp4")));
    // The link's target does not exist, so writing through the link would create it. The last
    // check of the test looks for that file.
    ASSERT_EQ(::symlink("elsewhere.mp4", QFile::encodeName(out(QStringLiteral("link.mp4"))).constData()), 0);
    // Holds names only, which is why the existing file's bytes are read back at the end.
    const QStringList before = entries(m_out.path());
    for (const QString& target : {existing, out(QStringLiteral("folder.mp4")), out(QStringLiteral("link.mp4")),
                                  out(QStringLiteral("missing/cut.mp4"))}) {
        SCOPED_TRACE(target.toStdString());
        AppLogger::shared().setRecentLogs({});
        EXPECT_FALSE(trimSeconds(source(), 1, 2, target));
        EXPECT_TRUE(loggedLineStartingWith(QStringLiteral("[VideoTrimmer] Export failed: ")));
        EXPECT_EQ(entries(m_out.path()), before);
    }
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's own bytes"));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("elsewhere.mp4"))));
}

// Runs the trim child and gives its output; its last line is the result.
QStringList runTrimChild(const QStringList& arguments) {
    QProcess child;
    child.start(QStringLiteral(VESK_TRIM_CHILD), arguments);
    // A child that does not start or finish in time gives no lines. Callers check for that before
    // they take the last line.
    if (!child.waitForFinished(120000))
        return {};
    // Dropping empty parts removes the one after the final line break, so the last entry is the
    // result line.
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(VideoTrimmerTest, AFailedWriteLeavesNoTruncatedMovieBehind) {
    // The whole cut needs well over 64 KiB; the file size limit stops it part-way.
    const QStringList lines = runTrimChild({QStringLiteral("fsize"), QStringLiteral("65536"), source(), QStringLiteral("0"),
                                            QStringLiteral("2400"), out(QStringLiteral("cut.mp4"))});
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("result false"));
    // One failure gives one line, not one for each write that went wrong.
    EXPECT_TRUE(lines.filter(QStringLiteral("[VideoTrimmer] Export failed: ")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(entries(m_out.path()).isEmpty());
}

TEST_F(VideoTrimmerTest, AReadOnlyFolderFailsWithoutWritingAnything) {
    // Root ignores these permission bits, so the trim has to run as an unprivileged user for the
    // folder to be read-only to it.
    ASSERT_EQ(::chmod(QFile::encodeName(m_out.path()).constData(), 0555), 0);
    const QStringList lines = runTrimChild({QStringLiteral("unprivileged"), source(), QStringLiteral("0"), QStringLiteral("600"),
                                            out(QStringLiteral("cut.mp4"))});
    ::chmod(QFile::encodeName(m_out.path()).constData(), 0755);
    // The folder is writable again by now. A failing ASSERT leaves the test early, and clearing
    // the folder needs write permission if a file was left in it.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("result false"));
    EXPECT_EQ(lines.filter(QStringLiteral("[VideoTrimmer] Export failed: ")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(entries(m_out.path()).isEmpty());
}

TEST_F(VideoTrimmerTest, TwoTrimsOfDifferentFilesRunAtOnce) {
    const QString other = shared(QStringLiteral("other.mp4"));
    if (!QFile::exists(other)) {
        ASSERT_TRUE(QFile::copy(source(), other));
    }
    // Both trims are started before either result is awaited, so they can overlap. The second
    // reads its own copy of the movie.
    auto first = VideoTrimmer::trim(source(), MediaTime::fromSeconds(0.5), MediaTime::fromSeconds(3.5), out(QStringLiteral("a.mp4")));
    auto second = VideoTrimmer::trim(other, MediaTime::fromSeconds(1), MediaTime::fromSeconds(2), out(QStringLiteral("b.mp4")));
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    // 0.5 s to 3.5 s is frames 15 to 104, and 1 s to 2 s is frames 30 to 59.
    EXPECT_EQ(readerFrames(out(QStringLiteral("a.mp4"))), range(15, 104));
    EXPECT_EQ(readerFrames(out(QStringLiteral("b.mp4"))), range(30, 59));
}

TEST_F(VideoTrimmerTest, ARecordingCutShortTrimsWhatIsThere) {
    // A recording whose writer was killed: it plays up to its last fragment.
    const QString killed = out(QStringLiteral("killed.mp4"));
    QProcess child;
    child.start(QStringLiteral(VESK_MEDIA_WRITER_CHILD), {QStringLiteral("fragments"), killed});
    ASSERT_TRUE(child.waitForReadyRead(60000));
    // The child reports that its frames are appended and keeps running, so the file is still
    // unfinished when it is read below.
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("appended"));
    // Key frames come every 30 frames, so fragments holding 60 frames reach the file
    // while the writer still runs.
    ASSERT_TRUE(test::waitUntil([&] { return readerFrames(killed).size() >= 60; }, std::chrono::seconds(60)));
    // On Unix this ends the process at once, giving the writer no chance to complete the file.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    const std::vector<int> there = readerFrames(killed);
    ASSERT_GE(there.size(), 60u);
    // The frames must run on from 0 without a gap or an unreadable one, since the expected range
    // below is built from the last number.
    ASSERT_EQ(there, range(0, int(there.size()) - 1));

    // The end lies far past the recording and is cut back to what is there; the start at 1 s is
    // frame 30.
    ASSERT_TRUE(trimSeconds(killed, 1.0, 60.0, out(QStringLiteral("rest.mp4"))));
    EXPECT_EQ(readerFrames(out(QStringLiteral("rest.mp4"))), range(30, there.back()));
    // Here the start itself lies past the last frame, so nothing remains to be cut and no file may
    // appear.
    EXPECT_FALSE(trimSeconds(killed, 50.0, 60.0, out(QStringLiteral("none.mp4"))));
    EXPECT_TRUE(loggedLineStartingWith(QStringLiteral("[VideoTrimmer] composition insertTimeRange failed: ")));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("none.mp4"))));
}

} // namespace
