/*
 * Checks the waveform sampler on small generated movies whose tracks have known loudness. Set-up
 * writes the movies once into a folder shared by the suite, and tests read them by name through
 * load(); some tests add files of their own there, so names must not clash. The expected numbers
 * rest on 40 levels a second, a loudest level raised to 0.88, and a gain of at most 6. Some tests
 * go through whole movies, others call the ordering, normalising and folding steps directly with
 * hand-made input.
 */
#include "MovieFixtures.h"
#include "ToneMovie.h"

#include "media/AudioWaveformSampler.h"
#include "support/LogLines.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::media;
using namespace vesk::media::AudioWaveformSampler;

namespace {

// A track's role is decided by its exact title. These two are recognised; an empty or different
// title gives no role.
const QString kSystem = QStringLiteral("vesk.audio.system");
const QString kMicrophone = QStringLiteral("vesk.audio.microphone");

// A movie small to write: the sampler never looks at its pictures.
test::ToneMovieSpec soundMovie(std::vector<test::ToneTrack> tracks, double seconds = 6.0) {
    test::ToneMovieSpec spec;
    spec.seconds = seconds;
    spec.fps = 10;
    spec.size = QSize(160, 120);
    spec.tracks = std::move(tracks);
    return spec;
}

class AudioWaveformSamplerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        // The second number is the loudness (RMS). After normalising, 0.5 and 0.3 both read 0.88,
        // while 0.1 would need a gain of 8.8, is held to 6 and reads 0.6. That difference tells a
        // loud track from a quiet one in the results.
        const auto loud = test::evenSignal(1000, 0.5);
        const auto quiet = test::evenSignal(1000, 0.1);
        const auto middle = test::evenSignal(1000, 0.3);
        const auto silent = [](double) { return std::pair{0.0f, 0.0f}; };
        // The order inside each list is the order of the tracks in the file, which the ordering
        // test relies on. An empty title stands for an untitled track.
        const std::map<QString, std::vector<test::ToneTrack>> movies{
            {QStringLiteral("stepped.mp4"), {{kSystem, test::steppedSignal()}}},
            {QStringLiteral("untitled.mp4"), {{QString(), test::steppedSignal()}}},
            {QStringLiteral("mic-first.mp4"), {{kMicrophone, loud}, {kSystem, quiet}}},
            {QStringLiteral("two-untitled.mp4"), {{QString(), loud}, {QString(), quiet}}},
            {QStringLiteral("two-system.mp4"), {{kSystem, loud}, {kSystem, quiet}}},
            {QStringLiteral("three.mp4"), {{QString(), quiet}, {kMicrophone, loud}, {kSystem, middle}}},
            {QStringLiteral("other-ending.mp4"), {{QStringLiteral("vesk.audio.webcam"), quiet}, {kSystem, loud}}},
            {QStringLiteral("silent.mp4"), {{QString(), silent}}},
            {QStringLiteral("no-audio.mp4"), {}},
        };
        for (const auto& [name, tracks] : movies)
            ASSERT_EQ(test::writeToneMovie(path(name), soundMovie(tracks)), std::nullopt) << qPrintable(name);
    }
    static void TearDownTestSuite() { delete s_dir; }
    static QString path(const QString& name) { return s_dir->filePath(name); }

    // On an error this records a failure and returns an empty pair, so the caller goes on. error()
    // is read only when the check fails, because gtest evaluates the streamed message only then.
    static Waveforms load(const QString& name, double duration = 6.0) {
        auto loaded = loadWaveforms(path(name), duration);
        EXPECT_TRUE(loaded.has_value()) << qPrintable(name) << ": " << qPrintable(loaded.error().description);
        return loaded.value_or(Waveforms{});
    }
    // A missing waveform gives -1, which cannot be mistaken for a silent track near 0. A waveform
    // that is present must have at least one level, since the maximum is dereferenced.
    static float loudest(const std::optional<AudioWaveform>& waveform) {
        return waveform ? *std::max_element(waveform->levels.begin(), waveform->levels.end()) : -1.0f;
    }

    static QTemporaryDir* s_dir;
};
QTemporaryDir* AudioWaveformSamplerTest::s_dir = nullptr;

TEST_F(AudioWaveformSamplerTest, DurationsDecideTheLevelCount) {
    struct Case {
        double duration;
        std::optional<std::size_t> levels; // none: no waveform
    };
    // The count is 40 times the duration, rounded up: 2.01 s gives 80.4 and so 81 levels. 0.04 s,
    // negative, infinite and NaN durations give no waveform, while 0.05 s is enough for two
    // levels.
    for (const Case& c : {Case{0.04, {}}, Case{-1, {}}, Case{INFINITY, {}}, Case{NAN, {}}, Case{0.05, 2u}, Case{10, 400u},
                          Case{6.0, 240u}, Case{2.01, 81u}}) {
        const Waveforms w = load(QStringLiteral("stepped.mp4"), c.duration);
        // A movie with a single sound track delivers it as the second waveform and leaves the
        // first empty.
        EXPECT_FALSE(w.first.has_value()) << c.duration;
        ASSERT_EQ(w.second.has_value(), c.levels.has_value()) << c.duration;
        if (!c.levels)
            continue;
        EXPECT_EQ(w.second->levels.size(), *c.levels) << c.duration;
        // Compared exactly, because the duration has to be passed through unchanged.
        EXPECT_EQ(w.second->duration, c.duration);
        EXPECT_EQ(w.second->samplesPerSecond, 40);
    }
    // Past the sound there is nothing; sound past the duration is not read.
    const Waveforms longer = load(QStringLiteral("stepped.mp4"), 10);
    // Level 300 stands for 7.5 s, past the movie's 6 s of sound.
    EXPECT_EQ(longer.second->levels[300], 0.0f);
    const Waveforms shorter = load(QStringLiteral("stepped.mp4"), 3.0);
    const Waveforms whole = load(QStringLiteral("stepped.mp4"), 6.0);
    ASSERT_EQ(shorter.second->levels.size(), 120u);
    // Exact equality also needs the same gain in both loads. It holds because the loud stretch
    // that sets the gain lies within the first 3 s.
    for (std::size_t k = 0; k < 120; ++k)
        ASSERT_EQ(shorter.second->levels[k], whole.second->levels[k]) << k;
}

TEST_F(AudioWaveformSamplerTest, TracksAreOrderedByTheirTitles) {
    // Loud tracks read 0.88 after normalising, quiet ones (RMS 0.1, gain 6) 0.6.
    struct Case {
        const char* movie;
        float first;  // -1: none
        float second;
    };
    // System comes before microphone only when the movie has both, as in mic-first.mp4. Otherwise
    // the file's order stays: in other-ending.mp4 the quiet track with the unknown title remains
    // first, ahead of the loud system track.
    for (const Case& c : {Case{"stepped.mp4", -1, 0.88f}, Case{"untitled.mp4", -1, 0.88f}, Case{"mic-first.mp4", 0.6f, 0.88f},
                          Case{"two-untitled.mp4", 0.88f, 0.6f}, Case{"two-system.mp4", 0.88f, 0.6f},
                          Case{"three.mp4", 0.88f, 0.88f}, Case{"other-ending.mp4", 0.6f, 0.88f}}) {
        const Waveforms w = load(QString::fromLatin1(c.movie));
        // Lossy coding leaves a few percent of noise on the loudest bucket.
        EXPECT_NEAR(loudest(w.first), c.first, 0.04) << c.movie;
        EXPECT_NEAR(loudest(w.second), c.second, 0.04) << c.movie;
    }
    // Of three tracks the system one (RMS 0.3) comes first and the untitled one is not read.
    const Waveforms three = load(QStringLiteral("three.mp4"));
    // The untitled quiet track would read 0.6 in this place.
    EXPECT_NEAR(three.first->levels[100], 0.88f, 0.04);

    const auto track = [](int index, const QString& title) { return AudioTrackInfo{index, title, 48000, 2}; };
    EXPECT_EQ(trackRole(track(1, kSystem)), AudioTrackRole::system);
    EXPECT_EQ(trackRole(track(1, kMicrophone)), AudioTrackRole::microphone);
    EXPECT_EQ(trackRole(track(1, QStringLiteral("vesk.audio.webcam"))), std::nullopt);
    // The bare ending is not enough; the whole title has to match.
    EXPECT_EQ(trackRole(track(1, QStringLiteral("system"))), std::nullopt);
    const auto indices = [](const std::vector<AudioTrackInfo>& tracks) {
        std::vector<int> out;
        for (const auto& t : tracks)
            out.push_back(t.streamIndex);
        return out;
    };
    // The first system track and the first microphone track lead, and the rest follow in file
    // order. The second microphone track, 5, therefore gets no preference over the untitled 1 and
    // 3.
    EXPECT_EQ(indices(orderedAudioTracks({track(1, QString()), track(2, kMicrophone), track(3, QString()), track(4, kSystem),
                                          track(5, kMicrophone)})),
              (std::vector<int>{4, 2, 1, 3, 5}));
    EXPECT_EQ(indices(orderedAudioTracks({track(1, kMicrophone), track(2, QString())})), (std::vector<int>{1, 2}));
    EXPECT_EQ(indices(orderedAudioTracks({track(7, kMicrophone)})), (std::vector<int>{7}));
}

TEST_F(AudioWaveformSamplerTest, LevelsAgreeWithFfmpegsDecoding) {
    // The bucket RMS of the samples ffmpeg decodes, in the frames ffprobe lists:
    // each bucket keeps the largest RMS of the stretch of one frame that falls in it.
    const QString movie = path(QStringLiteral("stepped.mp4"));
    const QString raw = path(QStringLiteral("stepped.f32"));
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), movie, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                                 QStringLiteral("f32le"), raw}));
    const auto frames = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                          QStringLiteral("frame=best_effort_timestamp,nb_samples"), QStringLiteral("-of"),
                                          QStringLiteral("csv=p=0")},
                                         movie);
    ASSERT_TRUE(frames.has_value());
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    // A frame is two channels of 4-byte floats, 8 bytes in all.
    const std::size_t totalFrames = static_cast<std::size_t>(bytes.size()) / 8;

    constexpr double duration = 6.0;
    std::vector<double> expected(240, 0.0);
    std::size_t consumed = 0;
    for (const QString& line : frames->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 2) << qPrintable(line);
        // Exact arithmetic on sample numbers: 1200 samples to a bucket.
        const long long first = fields[0].toLongLong(); // in 1/48000 s
        const int count = fields[1].toInt();
        // Keeps the sample pointer below inside the decoded data should ffprobe list more frames
        // than ffmpeg wrote.
        ASSERT_LE(consumed + count, totalFrames);
        // One frame can span buckets: 1024 samples starting at sample 1024 put 176 into bucket 0
        // and 848 into bucket 1. Each part gets an RMS of its own.
        std::map<long long, std::pair<double, int>> sums; // bucket -> sum of squares, samples
        for (int i = 0; i < count; ++i) {
            const long long sample = first + i;
            // Samples before time 0 or past the end are left out. Sample 288000, exactly at 6 s,
            // passes this test but falls into bucket 240, which is dropped further down.
            if (sample < 0 || sample > duration * 48000)
                continue;
            const long long bucket = sample / 1200;
            const float* frame = samples + (consumed + i) * 2;
            // Both channels go into one sum, hence two samples counted for each frame.
            sums[bucket].first += double(frame[0]) * frame[0] + double(frame[1]) * frame[1];
            sums[bucket].second += 2;
        }
        // Parts of different frames in the same bucket are not averaged; the loudest one wins.
        for (const auto& [bucket, sum] : sums)
            if (bucket < 240)
                expected[bucket] = std::max(expected[bucket], std::min(1.0, std::sqrt(sum.first / sum.second)));
        // Advances by the whole frame, skipped samples included, because the raw file contains
        // those too.
        consumed += count;
    }
    const double peak = *std::max_element(expected.begin(), expected.end());
    ASSERT_NEAR(peak, 0.3536, 0.02);
    // With a peak of 0.3536 the gain is about 2.49, below the limit of 6, so the loudest bucket
    // reaches 0.88.
    const double gain = std::min(6.0, 0.88 / peak);

    const Waveforms w = load(QStringLiteral("stepped.mp4"), duration);
    ASSERT_TRUE(w.second.has_value());
    ASSERT_EQ(w.second->levels.size(), expected.size());
    // The tolerance is scaled by the gain, since normalising enlarges the small decoding
    // differences along with the levels.
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR(w.second->levels[k], std::min(1.0, expected[k] * gain), 1e-4 * gain) << "bucket " << k;
    // And the known levels: loud, silent, quiet.
    EXPECT_NEAR(w.second->levels[40], 0.88, 0.04);
    // Levels 40, 120 and 200 lie at 1, 3 and 5 s, one in each stretch of the stepped signal.
    EXPECT_LT(w.second->levels[120], 0.01);
    EXPECT_NEAR(w.second->levels[200], 0.0707 * gain, 0.01);
}

TEST_F(AudioWaveformSamplerTest, NormalisingOnlyRaisesQuietTracks) {
    struct Case {
        std::vector<float> in;
        std::vector<float> out;
    };
    // A peak of 0.6 is scaled by 0.88/0.6, about 1.47, and one of 0.1 by the limit of 6. Peaks at
    // or above 0.88 are left as they are, never lowered. A peak of 0.009 is also left alone, so
    // near silence is not blown up into visible noise, and an empty list stays empty.
    for (const Case& c : {Case{{0.5f, 0.25f, 0.6f}, {0.88f * 0.5f / 0.6f, 0.88f * 0.25f / 0.6f, 0.88f}},
                          Case{{0.5f, 0.25f}, {0.88f, 0.44f}}, Case{{0.1f, 0.05f}, {0.6f, 0.3f}},
                          Case{{0.9f, 0.1f}, {0.9f, 0.1f}}, Case{{0.88f, 0.2f}, {0.88f, 0.2f}},
                          Case{{0.009f, 0.001f}, {0.009f, 0.001f}}, Case{{}, {}}}) {
        const std::vector<float> out = normalizedLevels(c.in);
        ASSERT_EQ(out.size(), c.out.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            EXPECT_NEAR(out[k], c.out[k], 1e-6) << k;
    }
    // A silent track stays silent (mostly zeros, no gain applied).
    const Waveforms silent = load(QStringLiteral("silent.mp4"));
    // Silence still gives a waveform; only a track that cannot be sampled gives none.
    ASSERT_TRUE(silent.second.has_value());
    EXPECT_LT(loudest(silent.second), 0.01f);
}

TEST_F(AudioWaveformSamplerTest, BuffersAreFoldedAtTheirTimeOrAfterThePreviousOnes) {
    const std::vector<float> loud(4800 * 2, 0.5f); // 0.1 s of stereo at RMS 0.5
    const std::vector<float> quiet(4800 * 2, 0.1f);
    TrackLevels track;
    // 20 levels cover the 0.5 s passed as the duration below. Each buffer of 4800 frames lasts 0.1
    // s and fills four of them.
    track.levels.assign(20, 0.0f);
    accumulatePeaks(PcmBuffer{loud, 4800, 2, 48000, 0.0}, track, 0.5);
    // No usable time: placed right after the 4800 frames already read.
    accumulatePeaks(PcmBuffer{quiet, 4800, 2, 48000, NAN}, track, 0.5);
    // The first buffer moved the cursor too, although it had a time of its own: 4800 + 4800.
    EXPECT_EQ(track.fallbackFrameCursor, 9600);
    // Skipped: no rate, no frames, fewer samples than claimed (that one still moves the cursor).
    accumulatePeaks(PcmBuffer{loud, 4800, 2, 0, 0.3}, track, 0.5);
    accumulatePeaks(PcmBuffer{loud, 0, 2, 48000, 0.3}, track, 0.5);
    accumulatePeaks(PcmBuffer{std::span<const float>(loud).first(100), 4800, 2, 48000, NAN}, track, 0.5);
    // Only the short buffer added its claimed 4800 frames. Had the buffer without a rate been
    // folded at 0.3 s, levels from 12 on would be 0.5 and not 0.
    EXPECT_EQ(track.fallbackFrameCursor, 14400);
    const std::vector<float> expected{0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(track.levels[k], expected[k], 1e-6) << k;

    // A frame exactly at the duration: outside when 40 x duration is whole, else in the last bucket.
    const std::vector<float> one(2, 0.7f);
    // 0.1 s makes four buckets, 0 to 3, and a frame at 0.1 s belongs to bucket 4, which does not
    // exist. With 0.11 s there are five (4.4 rounded up), and the same sum rounded down puts the
    // frame into bucket 4, the last.
    TrackLevels whole;
    whole.levels.assign(4, 0.0f);
    accumulatePeaks(PcmBuffer{one, 1, 2, 48000, 0.1}, whole, 0.1);
    EXPECT_EQ(*std::max_element(whole.levels.begin(), whole.levels.end()), 0.0f);
    TrackLevels partial;
    partial.levels.assign(5, 0.0f);
    accumulatePeaks(PcmBuffer{one, 1, 2, 48000, 0.11}, partial, 0.11);
    EXPECT_NEAR(partial.levels[4], 0.7f, 1e-6);
}

TEST_F(AudioWaveformSamplerTest, BadInputGivesThePartsOutcomes) {
    // A movie without sound is a success with two empty waveforms, not an error.
    EXPECT_EQ(load(QStringLiteral("no-audio.mp4")), Waveforms{});

    // The message names the file without its folder.
    auto missing = loadWaveforms(path(QStringLiteral("missing.mp4")), 6);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().description.startsWith(QStringLiteral("reading audio of 'missing.mp4': ")))
        << qPrintable(missing.error().description);
    QFile text(path(QStringLiteral("text.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie at all");
    text.close();
    EXPECT_FALSE(loadWaveforms(path(QStringLiteral("text.mp4")), 6).has_value());

    // A header that claims an absurd rate or no channels: no waveform, nothing allocated
    // for it; a rate of 0 does not even open.
    const QString wav = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=1"),
                                 QStringLiteral("-ac"), QStringLiteral("2"), wav}));
    // Copies the wav file with some header bytes replaced by as many others, so nothing else
    // shifts. Offsets count from the "fmt " mark: the channel count is at 10 and the sample rate
    // at 12. The output file closes when the lambda returns, so the data is on disk before the
    // sampler opens it.
    const auto patched = [&](const QString& name, int offset, QByteArray value) {
        QFile in(wav);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        bytes.replace(bytes.indexOf("fmt ") + offset, value.size(), value);
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return name;
    };
    // The length is given explicitly because the value starts with a zero byte, at which a plain C
    // string would end.
    EXPECT_EQ(load(patched(QStringLiteral("huge-rate.wav"), 12, QByteArray("\x00\x94\x35\x77", 4))), Waveforms{});
    EXPECT_EQ(load(patched(QStringLiteral("no-channels.wav"), 10, QByteArray("\x00\x00", 2))), Waveforms{});
    EXPECT_FALSE(loadWaveforms(path(patched(QStringLiteral("zero-rate.wav"), 12, QByteArray("\x00\x00\x00\x00", 4))), 1).has_value());

    // Damaged audio packets are lost alone; the rest of the track is read.
    const QString damaged = path(QStringLiteral("damaged.mp4"));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("stepped.mp4")), damaged));
    // ffprobe gives the size and file position of each audio packet, so exactly those bytes can be
    // overwritten and the movie's structure stays intact.
    const auto packets = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                           QStringLiteral("packet=size,pos"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                                          damaged);
    ASSERT_TRUE(packets.has_value());
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QStringList list = packets->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With 1024 samples to a packet these six cover about 1.28 to 1.41 s. The levels checked
    // below, at 0.5 and 5 s, lie on either side of the damage.
    for (int index = 60; index < 66; ++index) {
        const QStringList fields = list.value(index).trimmed().split(QLatin1Char(','));
        const qsizetype size = fields.value(0).toLongLong();
        const qsizetype pos = fields.value(1).toLongLong();
        for (qsizetype at = pos; at < pos + size; ++at)
            bytes[at] = char(0xff);
    }
    // readAll left the position at the end; without going back, the changed bytes would be
    // appended to the old ones.
    file.seek(0);
    file.write(bytes);
    file.close();
    const Waveforms w = load(QStringLiteral("damaged.mp4"));
    ASSERT_TRUE(w.second.has_value());
    EXPECT_NEAR(w.second->levels[20], 0.88, 0.04);
    // The quiet stretch matching the undamaged movie also shows that the gain did not change.
    EXPECT_NEAR(w.second->levels[200], load(QStringLiteral("stepped.mp4")).second->levels[200], 0.01);
}

TEST_F(AudioWaveformSamplerTest, ADurationBeyondADayIsRefusedWithAWarning) {
    // Thirty days would mean 103,680,000 levels for each track.
    const Waveforms w = load(QStringLiteral("mic-first.mp4"), 30.0 * 24 * 3600);
    EXPECT_EQ(w, Waveforms{});
    // Read before the next sampler call, as only the last logged line is looked at.
    const QStringList lines = test::loggedLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("[VideoEditor] Audio waveforms skipped: 'mic-first.mp4'"))) << qPrintable(lines.last());
    // Asked directly, the reader refuses half a second over a day as well. The answer still has
    // one entry for each requested track, here an empty one.
    auto tracks = readWaveforms(path(QStringLiteral("mic-first.mp4")), {AudioTrackInfo{1, kSystem, 48000, 2}}, 86400.5);
    ASSERT_TRUE(tracks.has_value());
    EXPECT_EQ(tracks->size(), 1u);
    EXPECT_FALSE(tracks->front().has_value());
}

TEST_F(AudioWaveformSamplerTest, AStopGivesNoWaveformsAndNoError) {
    std::stop_source before;
    before.request_stop();
    auto stopped = loadWaveforms(path(QStringLiteral("mic-first.mp4")), 6, before.get_token());
    // A stop is a success with nothing in it, so callers do not report it as a failed read.
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(*stopped, Waveforms{});

    // Mid-read: the movie comes through a pipe that delivers half of it and then waits.
    QFile source(path(QStringLiteral("mic-first.mp4")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray movie = source.readAll();
    const QString fifo = path(QStringLiteral("half.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened for reading and writing, the pipe has a writer before the sampler opens it
    // and keeps one until the end.
    ASSERT_GT(movie.size() / 2, 2 * 65536);
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::stop_source stop;
    // Written by the reader thread and looked at only after join(), so it needs no lock.
    std::optional<Result<Waveforms>> result;
    std::thread reader([&] { result = loadWaveforms(fifo, 6, stop.get_token()); });
    // Returns once the sampler has taken all but what the pipe holds (64 KiB).
    qsizetype written = 0;
    // write() blocks while the pipe is full, so the loop moves on only as the sampler reads. It
    // may also take fewer bytes than offered, hence the running count.
    while (written < movie.size() / 2) {
        const ssize_t n = ::write(fd, movie.constData() + written, static_cast<size_t>(movie.size() / 2 - written));
        if (n <= 0)
            break;
        written += n;
    }
    // Must not be an ASSERT: returning here would destroy a thread that has not been joined, which
    // ends the whole program.
    EXPECT_EQ(written, movie.size() / 2);
    // The sampler now waits for the other half, and the open descriptor keeps it from seeing an
    // end of file. Only the stop can let join() return, so the pipe is closed after it.
    stop.request_stop();
    reader.join();
    ::close(fd);
    ASSERT_TRUE(result.has_value());
    // The outer optional says that the thread stored an answer, the inner result that the answer
    // is not an error.
    ASSERT_TRUE(result->has_value()) << qPrintable(result->error().description);
    EXPECT_EQ(**result, Waveforms{});
}

} // namespace
