/*
 * Runs whole exports through VideoExportSession and checks the written movie against an
 * expectation worked out separately. An edit is held in exact fractions; from it come both the
 * composition the export gets and the source frame expected at each output time. Pictures carry
 * their own number, and sound is decoded to samples and searched for clicks, silence and pitch.
 * Other tests make an export fail or stop and check what is left in the folder.
 */
#include "MovieFixtures.h"
#include "PatternMovie.h"
#include "ToneMovie.h"

#include "export/video/VideoExportSession.h"
#include "media/AudioTrackRole.h"
#include "media/MediaReader.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>

#include <sys/stat.h>

using namespace vesk;

namespace {

// Exact arithmetic for the expected frame sequence: every edit here is on halves and
// quarters of seconds and the speeds are 2 and 1/2.
struct Q {
    std::int64_t n = 0;
    std::int64_t d = 1;
    // Keeps lowest terms and a positive denominator, which the comparison and floor() depend on:
    // Q(2, -4) becomes -1/2. The denominator must not be zero. Being implicit, it lets map() write
    // a plain 1 as a speed.
    Q(std::int64_t num = 0, std::int64_t den = 1) : n(num), d(den) {
        const std::int64_t g = std::gcd(n, d);
        n /= g;
        d /= g;
        if (d < 0) {
            n = -n;
            d = -d;
        }
    }
    friend Q operator+(Q a, Q b) { return Q(a.n * b.d + b.n * a.d, a.d * b.d); }
    friend Q operator-(Q a, Q b) { return Q(a.n * b.d - b.n * a.d, a.d * b.d); }
    friend Q operator*(Q a, Q b) { return Q(a.n * b.n, a.d * b.d); }
    friend Q operator/(Q a, Q b) { return Q(a.n * b.d, a.d * b.n); }
    friend bool operator<(Q a, Q b) { return a.n * b.d < b.n * a.d; }
    friend bool operator<=(Q a, Q b) { return !(b < a); }
    double value() const { return static_cast<double>(n) / d; }
    // Integer division rounds towards zero, so a negative value needs its own formula: -1/2 gives
    // -((1 + 1) / 2) = -1.
    std::int64_t floor() const { return n >= 0 ? n / d : -((-n + d - 1) / d); }
};

// One stretch of output at one speed. compDuration is output time: 1/2 s at speed 2 covers a whole
// second of source.
struct ExactSegment {
    Q compStart, sourceStart, speed, compDuration;
};

// The map of the Part's rules, by hand: kept ranges with speed slices inside them.
struct ExactEdit {
    std::vector<std::pair<Q, Q>> kept;
    struct Slice {
        Q start, end, speed;
    };
    std::vector<Slice> slices; // inside the kept ranges, sorted

    // Here m is the output position and s the next source position to lay down. Kept [2, 9/2) with
    // 2x over [5/2, 7/2), starting at m = 1, gives 1/2 s plain up to 3/2, then 1/2 s of slice up
    // to 2, then the plain second from 7/2 to 9/2.
    std::vector<ExactSegment> map() const {
        std::vector<ExactSegment> segments;
        Q m;
        for (auto [start, end] : kept) {
            Q s = start;
            for (const Slice& slice : slices) {
                // A slice is not cut to the range, so it must lie wholly inside one kept range.
                if (slice.end <= start || end <= slice.start)
                    continue;
                if (s < slice.start) {
                    segments.push_back({m, s, 1, slice.start - s});
                    m = m + (slice.start - s);
                }
                const Q length = (slice.end - slice.start) / slice.speed;
                segments.push_back({m, slice.start, slice.speed, length});
                m = m + length;
                s = slice.end;
            }
            if (s < end) {
                segments.push_back({m, s, 1, end - s});
                m = m + (end - s);
            }
        }
        return segments;
    }

    // The source frame (of a `sourceFps` movie) each output frame at `fps` shows.
    std::vector<int> frames(int fps, int sourceFps) const {
        const auto segments = map();
        const Q total = segments.back().compStart + segments.back().compDuration;
        std::vector<int> shown;
        for (std::int64_t i = 0; Q(i, fps) < total; ++i) {
            const Q t(i, fps);
            // The last segment that has begun by t wins, so a frame exactly on a cut shows the
            // source after it.
            const ExactSegment* at = &segments.front();
            for (const ExactSegment& s : segments)
                if (s.compStart <= t)
                    at = &s;
            // With 2x from source 5/2 at output 3/2, frame 37 at 24 fps is t = 37/24 and source
            // 31/12; times 30 that is 77.5, so source frame 77.
            const Q source = at->sourceStart + (t - at->compStart) * at->speed;
            shown.push_back(static_cast<int>((source * Q(sourceFps)).floor()));
        }
        return shown;
    }

    // Gives the same edit in seconds to buildComposition(). The result of map() is not handed
    // over, so the export's time map and the expected one are computed independently.
    VideoExportComposition composition(double movieLength) const {
        VideoExportCompositionInputs in;
        for (auto [a, b] : kept)
            in.keptRanges.push_back({a.value(), b.value()});
        for (const Slice& s : slices) {
            SpeedRegion region;
            region.startSec = s.start.value();
            region.endSec = s.end.value();
            region.speed = s.speed.value();
            in.speedRegions.push_back(region);
        }
        in.movieLength = movieLength;
        in.duration = movieLength;
        return *buildComposition(in);
    }
};

// Gives the number read from each picture in order, -1 where no number can be read and -2 for a
// read that failed, after which reading goes on. The reader marks the end with an empty frame. A
// file that cannot be opened gives an empty list.
std::vector<int> exportedFrames(const QString& path) {
    std::vector<int> frames;
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return frames;
    while (true) {
        auto frame = (*reader)->nextFrame();
        if (!frame) {
            frames.push_back(-2);
            continue;
        }
        if (!*frame)
            return frames;
        frames.push_back(test::patternFrameIndex((*frame)->image).value_or(-1));
    }
}

// The movie's sound as 48 kHz stereo float, through the ffmpeg tool.
std::vector<float> decodedSound(const QString& path) {
    // Samples are interleaved, left then right, so frame n is at index 2n. Mapping 0:a:0 takes the
    // first sound track; further ones would go unnoticed here.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                                            QStringLiteral("f32le"), QStringLiteral("-ar"), QStringLiteral("48000"),
                                            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-")});
    ffmpeg.waitForFinished(120000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(static_cast<std::size_t>(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// ffprobe prints one index per line, so the non-empty lines are the count; -1 tells a failed probe
// from a movie without sound.
int audioStreamCount(const QString& path) {
    const auto out = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a"), QStringLiteral("-show_entries"),
                                       QStringLiteral("stream=index"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                                      path);
    return out ? static_cast<int>(out->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : -1;
}

} // namespace

// GoogleTest builds a new fixture for each test, so each has its own folder. job() describes an
// export, run() carries it out and waits, and leftovers() shows whether temporary files remain
// beside the destination.
class VideoExportSessionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // 6 s at 30 fps of numbered frames with a tone in a system and a microphone track.
    QString source() {
        const QString movie = path(QStringLiteral("source.mp4"));
        if (!QFile::exists(movie)) {
            test::ToneMovieSpec spec;
            spec.seconds = 6;
            spec.size = QSize(480, 270);
            spec.tracks = {{media::audioTrackRoleTitle(false), test::sineSignal(440, 0.3)},
                           {media::audioTrackRoleTitle(true), test::sineSignal(660, 0.3)}};
            // A true result here means an error, the reverse of makeBFrameMovie().
            EXPECT_FALSE(test::writeToneMovie(movie, spec));
        }
        return movie;
    }

    // The defaults give 2 s at 30 fps, so 60 frames. The composition assumes the 6 s length of the
    // standard movie; the speed test, with a 3 s one, builds its own.
    VideoExportJob job(const QString& destination, const ExactEdit& edit = plainEdit(), int fps = 30) {
        VideoExportJob j;
        j.sourcePath = source();
        j.destination = destination;
        j.composition = edit.composition(6);
        j.fps = fps;
        j.renderSize = QSize(480, 270);
        j.protectedPaths = {j.sourcePath};
        return j;
    }

    static ExactEdit plainEdit() { return ExactEdit{{{Q(0), Q(2)}}, {}}; }

    // A timeout is recorded as a failure, but result() then still blocks until there is a result,
    // so a test's locals captured by the callbacks stay alive while the export works.
    VideoExportResult run(VideoExportJob j, std::function<void(double)> progress = {},
                          std::function<bool()> cancel = {}) {
        QFuture<VideoExportResult> future = VideoExportSession::run(std::move(j), std::move(progress), std::move(cancel));
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, std::chrono::minutes(5)));
        return future.result();
    }

    // The names begin with a dot, so without QDir::Hidden the list would be empty whatever was
    // left behind.
    QStringList leftovers() const {
        return QDir(dir.path()).entryList({QStringLiteral(".vesk-export-*")}, QDir::Hidden | QDir::Files | QDir::Dirs);
    }
};

// The output lasts 1 + 1/2 + 1/2 + 1 + 1/2 + 1 = 4.5 s, so 135 frames at 30 fps and 108 at 24. At
// 24 fps many output times fall between source frames, which tests the rounding down.
TEST_F(VideoExportSessionTest, EveryFrameFollowsTheTimeMapAtBothRates) {
    // Trim [1, 2), a disabled stretch [4.5, 5), 2x over [2.5, 3.5), half speed over [3.5, 4).
    const ExactEdit edit{{{Q(0), Q(1)}, {Q(2), Q(9, 2)}, {Q(5), Q(6)}},
                         {{Q(5, 2), Q(7, 2), Q(2)}, {Q(7, 2), Q(4), Q(1, 2)}}};
    for (int fps : {30, 24}) {
        SCOPED_TRACE(fps);
        const QString out = path(QStringLiteral("frames-%1.mp4").arg(fps));
        const VideoExportResult result = run(job(out, edit, fps));
        ASSERT_EQ(result.outcome, ExportOutcome::success());
        const std::vector<int> frames = exportedFrames(out);
        EXPECT_EQ(frames, edit.frames(fps, 30));
        std::printf("%d fps: %zu frames written, %zu computed from the map\n", fps, frames.size(), edit.frames(fps, 30).size());
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

// The edit gives four segments: source 0 to 1 at output 0, 2 to 3 at 1, 3 to 5 at 2 with double
// speed, and 5 to 6 at 3. Clicks at 0.5, 2.5, 3.5 and 4.5 s therefore start at 0.5, 1.5, 2.25 and
// 2.75 s, and the one at 5.5 s falls in the mute.
TEST_F(VideoExportSessionTest, SoundIsCutRetimedMutedAndMixedIntoOneTrack) {
    // Clicks of 5 ms in the system track at known source times, a 440 Hz tone in the
    // microphone track.
    const std::vector<double> clicks{0.5, 2.5, 3.5, 4.5, 5.5};
    const QString movie = path(QStringLiteral("clicks.mp4"));
    test::ToneMovieSpec spec;
    spec.seconds = 6;
    spec.tracks = {{media::audioTrackRoleTitle(false),
                    [clicks](double t) {
                        for (double c : clicks)
                            if (t >= c && t < c + 0.005)
                                return std::pair{0.9f, 0.9f};
                        return std::pair{0.0f, 0.0f};
                    }},
                   {media::audioTrackRoleTitle(true), test::sineSignal(440, 0.2)}};
    ASSERT_FALSE(test::writeToneMovie(movie, spec));

    // Kept [0, 1) and [2, 6); 2x over [3, 5); both tracks muted over source [5.2, 5.8).
    const ExactEdit edit{{{Q(0), Q(1)}, {Q(2), Q(6)}}, {{Q(3), Q(5), Q(2)}}};
    VideoExportJob j = job(path(QStringLiteral("mixed.mp4")), edit);
    j.sourcePath = movie;
    const VideoExportTimeMap& map = j.composition.timeMap;
    TrackDisabledRegion mute;
    mute.startSec = 5.2;
    mute.endSec = 5.8;
    // The export takes mutes in output time. Source 5.2 to 5.8 lies in the segment from source 5
    // at output 3, so it becomes 3.2 to 3.8.
    const auto mutedOut = mapSourceRangesToComposition({mute}, map, 6);
    ASSERT_EQ(mutedOut.size(), 1u);
    // The first number picks the track: 1 is the system track, 2 the microphone.
    j.audio = {{1, mutedOut}, {2, mutedOut}};
    j.renderSize = QSize(320, 240);
    ASSERT_EQ(run(j).outcome, ExportOutcome::success());
    EXPECT_EQ(audioStreamCount(j.destination), 1);

    const std::vector<float> sound = decodedSound(j.destination);
    // Doubling after the rounding keeps the index even, so it points at a left sample.
    auto at = [&](double seconds) { return static_cast<std::size_t>(std::llround(seconds * 48000)) * 2; };
    // Each click where the map puts it: the middle of its burst, read as the peak of the
    // sound's envelope (1 ms average) near the mapped time; the muted one nowhere.
    auto outputTime = [&](double c) {
        // A segment covers compDuration * speed of source. The middle of the click at 3.5 s maps
        // to 2 + 0.5025 / 2 = 2.25125 s.
        for (const auto& s : map)
            if (c >= s.sourceStart && c < s.sourceStart + s.compDuration * s.speed)
                return s.compStart + (c - s.sourceStart) / s.speed;
        return -1.0;
    };
    // Searches 40 ms to both sides in the left channel and gives the time and mean level of the
    // loudest 49 samples. The sums reach 24 frames beyond the window, so the time must not be near
    // either end of the sound.
    auto envelopePeak = [&](double around) {
        const int half = 24;
        double best = -1, bestAt = -1;
        for (std::size_t i = at(around - 0.04); i < at(around + 0.04); i += 2) {
            double sum = 0;
            for (int k = -half; k <= half; ++k)
                sum += std::abs(sound[i + 2 * k]);
            if (sum > best) {
                best = sum;
                bestAt = i / 2.0 / 48000;
            }
        }
        return std::pair{bestAt, best / (2 * half + 1)};
    };
    for (double c : clicks) {
        SCOPED_TRACE(c);
        if (c >= 1 && c < 2)
            continue; // trimmed
        const double centre = outputTime(c + 0.0025);
        const auto [peakAt, level] = envelopePeak(centre);
        if (c >= 5.2) {
            EXPECT_LT(level, 0.01); // muted
            continue;
        }
        EXPECT_GT(level, 0.4);
        // At its own speed a click is where the map puts it to the sample; atempo (WSOLA)
        // lays a stretched stretch out window by window, which moves a transient by up to
        // about half of its 21 ms window.
        const bool stretched = c >= 3 && c < 5;
        EXPECT_NEAR(peakAt, centre, stretched ? 0.02 : 0.005);
        std::printf("click at source %.3f s: output %.4f s, mapped %.4f s\n", c, peakAt, centre);
    }
    int loud = 0;
    // Counts rises through 0.6, which the tone at 0.2 cannot reach. A click that dips and rises
    // again counts twice, hence at least four.
    for (std::size_t i = 0; i < sound.size(); i += 2)
        loud += std::abs(sound[i]) > 0.6 && (i == 0 || std::abs(sound[i - 2]) <= 0.6);
    EXPECT_GE(loud, 4); // the four kept clicks, and no trimmed one before the first kept

    // The muted stretch is silent.
    const double mutedStart = mutedOut[0].start, mutedEnd = mutedOut[0].end;
    double energy = 0;
    std::size_t count = 0;
    // Leaving out 30 ms at both ends keeps the edges of the mute from counting. Steps of one take
    // in both channels.
    for (std::size_t i = at(mutedStart + 0.03); i < at(mutedEnd - 0.03); ++i, ++count)
        energy += double(sound[i]) * sound[i];
    ASSERT_GT(count, 0u);
    // The tiny addend avoids the logarithm of zero: complete silence reads as -300 dBFS.
    const double mutedLevel = 10 * std::log10(energy / count + 1e-30);
    EXPECT_LT(mutedLevel, -80);
    std::printf("muted stretch: %.1f dBFS\n", mutedLevel);

    // The tone stretched to double speed is still 440 Hz: count its rising zero crossings
    // between the clicks at output 2.25 and 2.75.
    int rising = 0;
    for (std::size_t i = at(2.35); i < at(2.65); i += 2)
        if (sound[i] < 0 && sound[i + 2] >= 0)
            ++rising;
    // 0.3 s of 440 Hz hold 132 crossings, and one more or less is 3.3 Hz. Had the pitch doubled
    // with the speed, the result would be about 880.
    EXPECT_NEAR(rising / 0.3, 440, 5);
    std::printf("tone at double speed: %.1f Hz\n", rising / 0.3);

    // Without the system track no click is left.
    j.audio = {{2, {}}};
    j.destination = path(QStringLiteral("mic-only.mp4"));
    ASSERT_EQ(run(j).outcome, ExportOutcome::success());
    const std::vector<float> mic = decodedSound(j.destination);
    EXPECT_LT(*std::max_element(mic.begin(), mic.end()), 0.4f);
}

// The region's 0.6 s of source become 12 s at speed 0.05 and 75 ms at 8. Sound lost or misplaced
// shows in the length, as a gap, or as a wrong pitch around the region's end.
TEST_F(VideoExportSessionTest, ASpeedRegionPlaysAllOfItsSoundAtEverySpeed) {
    // A continuous tone whose pitch steps every second, from the ffmpeg tool; one region
    // over source [1.2, 1.8).
    const QString movie = path(QStringLiteral("stepped.mp4"));
    test::BFrameMovieSpec spec;
    spec.seconds = 3;
    spec.size = QSize(160, 120);
    ASSERT_TRUE(test::makeBFrameMovie(movie, spec));
    for (const double speed : {0.05, 0.1, 0.25, 0.5, 2.0, 4.0, 8.0}) {
        SCOPED_TRACE(speed);
        const ExactEdit edit{{{Q(0), Q(3)}}, {{Q(6, 5), Q(9, 5), Q(std::llround(speed * 100), 100)}}};
        VideoExportJob j = job(path(QStringLiteral("speed-%1.mp4").arg(speed)), edit);
        j.sourcePath = movie;
        j.composition = edit.composition(3);
        j.renderSize = spec.size;
        j.audio = {{1, {}}};
        ASSERT_EQ(run(j).outcome, ExportOutcome::success());
        const std::vector<float> sound = decodedSound(j.destination);
        // At speed 0.5 the region ends at 1.2 + 1.2 = 2.4 s; the 1.2 s of source after it bring
        // the total to 3.6 s.
        const double regionEnd = 1.2 + 0.6 / speed;
        const double total = regionEnd + 1.2;
        ASSERT_NEAR(sound.size() / 2 / 48000.0, total, 0.03);

        // No stretch of 5 ms anywhere is silent: the tone's RMS is 0.28, a hole's 0.
        auto rms = [&](double from, double to) {
            double energy = 0;
            const std::size_t a = std::size_t(from * 48000) * 2, b = std::min(sound.size(), std::size_t(to * 48000) * 2);
            for (std::size_t i = a; i < b; ++i)
                energy += double(sound[i]) * sound[i];
            return b > a ? std::sqrt(energy / double(b - a)) : 0.0;
        };
        double quietest = 1, quietestAt = 0;
        // The length may differ by 30 ms, so skipping the last 50 ms keeps the windows within the
        // decoded sound.
        for (double t = 0.05; t + 0.005 < total - 0.05; t += 0.005)
            if (const double level = rms(t, t + 0.005); level < quietest) {
                quietest = level;
                quietestAt = t;
            }
        EXPECT_GT(quietest, 0.1) << "at " << quietestAt << " s of " << total;

        // The region's last stretch still sounds the source just before 1.8 s, and the
        // sound after it goes on from there: each at the pitch of its source second.
        // Periods between the first and the last rising zero crossing in [from, to).
        auto pitch = [&](double from, double to) {
            std::vector<double> rising;
            for (std::size_t i = std::size_t(from * 48000); i + 1 < std::size_t(to * 48000); ++i) {
                const float a = sound[2 * i], b = sound[2 * i + 2];
                if (a < 0 && b >= 0)
                    rising.push_back(double(i) + a / (a - b));
            }
            return rising.size() < 3 ? 0.0 : (rising.size() - 1) * 48000.0 / (rising.back() - rising.front());
        };
        // A tenth of the region, so the last 0.06 s of its source, but at least 20 ms to hold
        // enough periods. At speed 8 those 20 ms span source 1.64 to 1.8.
        const double lastOfRegion = std::max(0.02, 0.1 * 0.6 / speed);
        EXPECT_NEAR(pitch(regionEnd - lastOfRegion, regionEnd), test::steppedPitch(1.7), 30);
        // The pitch steps at source 2.0, which is 0.2 s after the region. This window is source
        // 1.82 to 1.98, before the step; the next is 2.1 to 2.9, after it.
        EXPECT_NEAR(pitch(regionEnd + 0.02, regionEnd + 0.18), test::steppedPitch(1.9), 30);
        EXPECT_NEAR(pitch(regionEnd + 0.3, regionEnd + 1.1), test::steppedPitch(2.5), 10);
        std::printf("%.2fx: quietest 5 ms %.3f at %.3f s of %.3f s\n", speed, quietest, quietestAt, total);
    }
}

// The temporary name is caught from inside the progress callback, while the export still runs;
// afterwards there is nothing left to see.
TEST_F(VideoExportSessionTest, AnExistingDestinationIsReplacedAndProgressRises) {
    const QString out = path(QStringLiteral("done"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old movie");
    old.close();
    std::vector<double> progress;
    QStringList seen;
    const VideoExportResult result = run(job(out), [&](double p) {
        progress.push_back(p);
        seen << leftovers();
    });
    ASSERT_EQ(result.outcome, ExportOutcome::success());
    EXPECT_EQ(exportedFrames(out).size(), 60u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (double p : progress)
        EXPECT_TRUE(p >= 0 && p <= 1);
    // Without an extension the temporary file ends in ".tmp".
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.front().endsWith(QStringLiteral(".tmp"))) << seen.front().toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[VideoEditor] Export completed (main video): done")));
}

// A file cannot replace a folder, so the movie is written and the placing fails. The log line
// tells this failure from an earlier one.
TEST_F(VideoExportSessionTest, AFolderAtTheDestinationFailsThePlacing) {
    const QString out = path(QStringLiteral("taken.mp4"));
    ASSERT_TRUE(QDir().mkpath(out));
    EXPECT_EQ(run(job(out)).outcome, ExportOutcome::failure());
    EXPECT_TRUE(QFileInfo(out).isDir());
    EXPECT_TRUE(leftovers().isEmpty());
    const QStringList lines = test::loggedLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("[VideoEditor] Export replacement failed (main video): "));
    }));
}

TEST_F(VideoExportSessionTest, CancellingLeavesTheOldDestinationAsItWas) {
    const QString out = path(QStringLiteral("kept.mp4"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous export");
    old.close();

    // At the first poll.
    EXPECT_EQ(run(job(out), {}, [] { return true; }).outcome, ExportOutcome::cancellation());
    // After a third of the frames.
    ExactEdit whole{{{Q(0), Q(6)}}, {}};
    // The progress callback stores the value that the cancel callback reads, so the export is
    // stopped at about frame 60 of 180.
    double last = 0;
    EXPECT_EQ(run(job(out, whole), [&](double p) { last = p; }, [&] { return last >= 1.0 / 3; }).outcome,
              ExportOutcome::cancellation());
    QFile check(out);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("the previous export"));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[VideoEditor] Export cancelled (main video)")));
}

// The link reaches the same file under another name, so comparing path strings would not be
// enough. Reading the bytes before and after shows that the refusal came in time.
TEST_F(VideoExportSessionTest, TheSourceItselfIsNeverTheDestination) {
    const QString movie = source();
    const QString link = path(QStringLiteral("link.mp4"));
    ASSERT_TRUE(QFile::link(movie, link));
    const QByteArray before = [&] {
        QFile f(movie);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const QString& destination : {movie, link}) {
        const VideoExportResult result = run(job(destination));
        EXPECT_EQ(result.outcome, ExportOutcome::failure());
        EXPECT_EQ(result.userMessage, VideoExportSession::sameFileMessage());
    }
    QFile after(movie);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_TRUE(leftovers().isEmpty());
}

// Covers an odd width and an enormous one; neither may leave a destination or a temporary file.
TEST_F(VideoExportSessionTest, ASizeTheEncoderCannotTakeFailsBeforeAnyFile) {
    for (QSize size : {QSize(301, 200), QSize(300000, 2)}) {
        VideoExportJob j = job(path(QStringLiteral("never.mp4")));
        j.renderSize = size;
        EXPECT_EQ(run(j).outcome, ExportOutcome::failure());
        EXPECT_FALSE(QFile::exists(j.destination));
        EXPECT_TRUE(leftovers().isEmpty());
    }
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[VideoEditor] Failed to create AVAssetExportSession (main video)")));
}

TEST_F(VideoExportSessionTest, DamagedFramesAreStoodInForByThePreviousOne) {
    const QString movie = path(QStringLiteral("damaged.mp4"));
    test::ToneMovieSpec spec;
    spec.seconds = 2;
    // Without reordering, packets are stored in display order, so packets 20 and 21 are frames 20
    // and 21.
    spec.frameReordering = false;
    ASSERT_FALSE(test::writeToneMovie(movie, spec));
    ASSERT_TRUE(test::damageVideoPackets(movie, {20, 21}));
    VideoExportJob j = job(path(QStringLiteral("repaired.mp4")));
    j.sourcePath = movie;
    j.renderSize = QSize(320, 240);
    const VideoExportResult result = run(j);
    ASSERT_EQ(result.outcome, ExportOutcome::success());
    EXPECT_GT(result.damagedFrames, 0);
    const std::vector<int> frames = exportedFrames(j.destination);
    ASSERT_EQ(frames.size(), 60u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i], frames[i - 1]) << i;
    const QStringList lines = test::loggedLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("damaged frames of the source showed the frame before them"));
    }));
}

namespace {

// Runs the export child and gives its output; its last line is the result.
QStringList runExportChild(const QStringList& arguments) {
    QProcess child;
    child.start(QStringLiteral(VESK_EXPORT_CHILD), arguments);
    // An empty list means the child did not start or did not end within five minutes; callers must
    // rule it out before last().
    if (!child.waitForFinished(300000))
        return {};
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A file size limit applies to a whole process, so the export runs in a child and the test itself
// can go on writing files.
TEST_F(VideoExportSessionTest, AFullDiskLeavesTheOldDestinationAndTheSourceAsTheyWere) {
    const QString movie = source();
    const QByteArray sourceBefore = contents(movie);
    const QString out = path(QStringLiteral("full.mp4"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous export");
    old.close();
    // Four seconds need far more than 64 KiB; the file size limit stops the write.
    const QStringList lines =
        runExportChild({QStringLiteral("fsize"), QStringLiteral("65536"), movie, QStringLiteral("4"), out});
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("result failed"));
    EXPECT_EQ(lines.filter(QStringLiteral("[VideoEditor] Export failed (main video): ")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(contents(out), QByteArray("the previous export"));
    EXPECT_EQ(contents(movie), sourceBefore);
    EXPECT_TRUE(leftovers().isEmpty());
}

// Root passes over file permissions, so the export is made in a child as an unprivileged user.
TEST_F(VideoExportSessionTest, AFolderThatCannotBeWrittenFailsWithoutWritingAnything) {
    // The unprivileged user reads the source and is refused the folder.
    const QString movie = source();
    // The other user must be able to enter the folder and read the movie, or the export would fail
    // at its source instead.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(movie).constData(), 0644), 0);
    QTemporaryDir outside;
    // Readable but not writable. The mode is put back straight after the child ends, before an
    // ASSERT can leave the test.
    ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0555), 0);
    const QStringList lines = runExportChild({QStringLiteral("unprivileged"), movie, QStringLiteral("1"),
                                              outside.filePath(QStringLiteral("out.mp4"))});
    ::chmod(QFile::encodeName(outside.path()).constData(), 0755);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("result failed"));
    EXPECT_EQ(lines.filter(QStringLiteral("[VideoEditor] Export failed (main video): ")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}
