/*
 * Tests MediaPlayer's seeking, playing, time observers, end of movie, shutdown and handling of
 * unreadable files against one numbered movie. Playing time moves only when a test advances the
 * manual clock, which makes times and observer counts exact. Frames arrive on their own schedule,
 * so tests wait for them with waitForFrame and recognise them by the number in the picture.
 * Observer calls are queued, and ObserverLog::settle delivers them before they are counted.
 */
#include "PatternMovie.h"
#include "ToneMovie.h"

#include "media/player/MediaPlayer.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace std::chrono_literals;
using namespace vesk;
using namespace vesk::media;

namespace {

// The movie is written once for the whole suite, while each test gets a fresh fixture and so a
// clock of its own.
class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must come before moviePath(), which builds its path from this directory.
        s_dir = new QTemporaryDir;
        test::ToneMovieSpec spec; // 6 s, 30 fps, B-frames, a key frame every 2 s
        spec.tracks = {{QString(), test::sineSignal(440, 0.3)}};
        ASSERT_EQ(test::writeToneMovie(moviePath(), spec), std::nullopt);
    }
    // Deleting the QTemporaryDir also removes the movie from disk.
    static void TearDownTestSuite() { delete s_dir; }
    static QString moviePath() { return s_dir->filePath(QStringLiteral("numbered.mp4")); }

    // The player keeps working with the fixture's clock, so it must not outlive the fixture; the
    // tests hold it in a local variable, which is destroyed first. One clock drives both time and
    // timers, so a single advance moves them together.
    std::unique_ptr<MediaPlayer> makePlayer(const QString& path = moviePath()) {
        MediaPlayer::Options options;
        options.clock = &clock;
        options.timers = &clock;
        options.sound = MediaPlayer::SoundOutput::none;
        return std::make_unique<MediaPlayer>(path, options);
    }
    // Absent both when there is no frame yet and when its blocks cannot be read; neither compares
    // equal to an expected number.
    static std::optional<int> shown(const MediaPlayer& player) {
        const QImage frame = player.currentFrame();
        return frame.isNull() ? std::nullopt : test::patternFrameIndex(frame);
    }
    static bool waitForFrame(const MediaPlayer& player, int index) {
        return test::waitUntil([&] { return shown(player) == index; });
    }

    static QTemporaryDir* s_dir;
    test::ManualClock clock;
};
QTemporaryDir* MediaPlayerTest::s_dir = nullptr;

// Records the calls of one periodic observer.
struct ObserverLog {
    // The observer's lifetime is tied to this object, so destroying the log also ends the calls
    // that would write into `times`.
    QObject context;
    std::vector<double> times;
    TimeObserverToken token;
    ObserverLog(IPlayer& player, double interval) {
        token = player.addPeriodicTimeObserver(interval, &context, [this](double t) { times.push_back(t); });
    }
    // Returns the total since the log was created, not the number of new calls; a test that wants
    // the difference has to remember the earlier total.
    std::size_t settle() {
        QCoreApplication::processEvents();
        return times.size();
    }
};

TEST_F(MediaPlayerTest, ExactSeeksShowTheLastFrameNotAfterTheTime) {
    auto player = makePlayer();
    ASSERT_FALSE(player->error().has_value());
    EXPECT_NEAR(player->duration(), 6.0, 0.05);
    ASSERT_TRUE(waitForFrame(*player, 0));
    // Frame k starts at k / 30 s. The time is first rounded to 1/600 s: 1.999 becomes 1199/600 =
    // 1.9983, still before frame 60 at 2.0, so frame 59 is expected.
    struct Case {
        double seconds;
        int frame;
    };
    // 2.0 is a key frame, 2.0166 lies between frames 60 and 61, 6.0 is past the last.
    for (const Case& c : {Case{1.0 / 30, 1}, Case{1.999, 59}, Case{2.0, 60}, Case{2.0166, 60}, Case{5.99, 179},
                          Case{0.0, 0}, Case{6.0, 179}, Case{0.5, 15}}) {
        player->seekExact(c.seconds);
        // The time is the request's, on the seek timescale, before any frame shows.
        EXPECT_DOUBLE_EQ(player->currentTime(), std::round(c.seconds * 600) / 600) << c.seconds;
        EXPECT_TRUE(waitForFrame(*player, c.frame)) << c.seconds << " showed " << shown(*player).value_or(-1);
        // Checked again because the arriving frame must not pull the time to its own start: after
        // the seek to 2.0166 the time stays at 1210/600, although frame 60 starts at 2.0.
        EXPECT_DOUBLE_EQ(player->currentTime(), std::round(c.seconds * 600) / 600) << c.seconds;
    }

    // A burst of seeks: only the newest one's frame is ever shown.
    std::vector<int> shownAfterBurst;
    // Connected only after the single seeks, so the list holds nothing but the burst's frames. An
    // unreadable picture would appear as -1 and fail the comparison.
    QObject::connect(player.get(), &IPlayer::frameChanged, player.get(), [&] { shownAfterBurst.push_back(shown(*player).value_or(-1)); });
    // A fixed seed repeats the same seeks on each run, so a failure can be reproduced.
    std::mt19937 random(29);
    std::uniform_real_distribution<double> anywhere(0.0, 6.0);
    for (int i = 0; i < 199; ++i)
        player->seekExact(anywhere(random));
    player->seekExact(3.5);
    ASSERT_TRUE(waitForFrame(*player, 105));
    // The condition is never true, so this waits the full 200 ms and gives a late frame of an
    // outdated seek the time to show up.
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(shownAfterBurst, std::vector<int>{105});
}

TEST_F(MediaPlayerTest, SeeksOutsideTheMovieAreClampedAndNonFiniteOnesRefused) {
    auto player = makePlayer();
    ASSERT_TRUE(waitForFrame(*player, 0));
    player->seekExact(-3);
    EXPECT_EQ(player->currentTime(), 0.0);
    player->seekExact(2.5);
    // A refused seek must leave the earlier one in force: the time stays at 2.5 and its frame, 2.5
    // * 30 = 75, still arrives.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)})
        player->seekExact(bad);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);
    EXPECT_TRUE(waitForFrame(*player, 75));
    // Huge but finite, so it is clamped to the duration instead of being refused.
    player->seekExact(1e12);
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration());
    EXPECT_TRUE(waitForFrame(*player, 179));
}

TEST_F(MediaPlayerTest, PlayingFollowsTheClockAndCallsObserversAtEachMultiple) {
    auto player = makePlayer();
    ASSERT_TRUE(waitForFrame(*player, 0));
    ObserverLog ticks(*player, 1.0 / 30);
    std::vector<float> rates;
    QObject::connect(player.get(), &IPlayer::rateChanged, [&](float rate) { rates.push_back(rate); });

    player->play();
    EXPECT_EQ(player->rate(), 1.0f);
    clock.advance(1s);
    EXPECT_NEAR(player->currentTime(), 1.0, 1e-9);
    // Once for the start, then at 1/30, 2/30 ... 30/30.
    ASSERT_EQ(ticks.settle(), 31u);
    EXPECT_EQ(ticks.times[0], 0.0);
    for (int k = 1; k <= 30; ++k)
        EXPECT_NEAR(ticks.times[k], k / 30.0, 1e-6) << k;
    EXPECT_TRUE(waitForFrame(*player, 30));

    player->pause();
    clock.advance(1s);
    EXPECT_NEAR(player->currentTime(), 1.0, 1e-9);
    // Pausing adds one call to the 31 before it, and the second that passes while paused adds
    // none.
    EXPECT_EQ(ticks.settle(), 32u); // the rate change, no crossings
    EXPECT_EQ(rates, (std::vector<float>{1.0f, 0.0f}));

    // Other rates move time that much faster; a rate that makes no sense stops it.
    player->setRate(2.0f);
    // Half a second at rate 2 covers one second of movie, from 1.0 to 2.0, which is frame 60.
    clock.advance(500ms);
    EXPECT_NEAR(player->currentTime(), 2.0, 1e-9);
    EXPECT_TRUE(waitForFrame(*player, 60));
    for (float bad : {-1.0f, std::nanf(""), INFINITY}) {
        // Set running again before each bad rate, so that the stop is the work of that rate and
        // not left over from the previous round.
        player->setRate(2.0f);
        player->setRate(bad);
        EXPECT_EQ(player->rate(), 0.0f) << bad;
    }
    const double stopped = player->currentTime();
    clock.advance(1s);
    EXPECT_EQ(player->currentTime(), stopped);
}

TEST_F(MediaPlayerTest, ASeekWhilePlayingPlaysOnFromItsFrame) {
    auto player = makePlayer();
    ASSERT_TRUE(waitForFrame(*player, 0));
    ObserverLog ticks(*player, 1.0 / 30);
    player->play();
    clock.advance(500ms);
    // The target differs from the 0.5 s reached so far, so time that ran on from the old position
    // would be noticed.
    player->seekExact(3.0);
    // Until its frame is on screen the time waits at the target.
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(player->currentTime(), 3.0);
    ASSERT_TRUE(waitForFrame(*player, 90));
    // Delivers the calls from before and during the seek, so that the difference below counts only
    // what follows.
    const std::size_t before = ticks.settle();
    EXPECT_EQ(ticks.times.back(), 3.0); // the call after the seek
    clock.advance(500ms);
    EXPECT_NEAR(player->currentTime(), 3.5, 1e-9);
    // Half a second at 30 calls per second: the multiples 91/30 to 105/30, with the one at exactly
    // 3.5 included.
    EXPECT_EQ(ticks.settle() - before, 15u);
    EXPECT_TRUE(waitForFrame(*player, 105));
    EXPECT_EQ(player->rate(), 1.0f);
}

TEST_F(MediaPlayerTest, TheEndIsReportedOnceAndStopsThePlayer) {
    auto player = makePlayer();
    // Frame 177 starts at 5.9 s, which leaves only about a tenth of a second to play, so advancing
    // by 2 s runs far past the end.
    player->seekExact(5.9);
    ASSERT_TRUE(waitForFrame(*player, 177));
    ObserverLog ticks(*player, 1.0 / 30);
    QStringList events;
    QObject::connect(player.get(), &IPlayer::playedToEnd, [&] { events << QStringLiteral("end"); });
    QObject::connect(player.get(), &IPlayer::rateChanged, [&](float rate) { events << QStringLiteral("rate %1").arg(rate); });
    player->play();
    clock.advance(2s);
    // The order matters to listeners: the end is announced before the rate drops to 0.
    EXPECT_EQ(events, (QStringList{QStringLiteral("rate 1"), QStringLiteral("end"), QStringLiteral("rate 0")}));
    EXPECT_EQ(player->currentTime(), player->duration());
    ticks.settle();
    EXPECT_EQ(ticks.times.back(), player->duration());
    EXPECT_TRUE(waitForFrame(*player, 179));
    clock.advance(2s);
    EXPECT_EQ(events.size(), 3);

    // Playing again at the end reaches the end again at once.
    player->play();
    // No clock step is needed here, as the time already stands at the duration; mid(3) skips the
    // events of the first run.
    EXPECT_EQ(events.mid(3), (QStringList{QStringLiteral("rate 1"), QStringLiteral("end"), QStringLiteral("rate 0")}));
}

TEST_F(MediaPlayerTest, ObserversStopAtRemovalAtTheirContextsEndAndWithThePlayer) {
    auto player = makePlayer();
    ASSERT_TRUE(waitForFrame(*player, 0));
    // Three equal observers, of which one is kept, one is removed by token and one loses its
    // context, so the kept one shows what the others would have received.
    ObserverLog kept(*player, 0.1);
    auto removed = std::make_unique<ObserverLog>(*player, 0.1);
    auto gone = std::make_unique<ObserverLog>(*player, 0.1);
    std::vector<double> goneTimes;
    player->play();
    clock.advance(300ms); // calls are queued, not yet delivered
    player->removeTimeObserver(removed->token);
    player->removeTimeObserver(removed->token); // twice is harmless
    // Destroys the context together with the vector its callback fills. A queued call that still
    // arrived during the settle calls below would write into freed memory.
    gone.reset();
    // Even calls queued before the removal are dropped, including the one for the start. The kept
    // observer gets that one and those at 0.1, 0.2 and 0.3 s, four in all.
    EXPECT_EQ(removed->settle(), 0u);
    EXPECT_EQ(kept.settle(), 4u);

    // An interval of zero or NaN has no multiples to call at, and without a context nothing would
    // bound the observer's life; each is answered with an invalid token.
    EXPECT_FALSE(player->addPeriodicTimeObserver(0, &kept.context, [](double) {}).isValid());
    EXPECT_FALSE(player->addPeriodicTimeObserver(std::nan(""), &kept.context, [](double) {}).isValid());
    EXPECT_FALSE(player->addPeriodicTimeObserver(0.1, nullptr, [](double) {}).isValid());

    clock.advance(300ms);
    player.reset(); // destroyed with calls still queued
    // The count stays at 4, so the calls queued during the last 300 ms were discarded with the
    // player.
    EXPECT_EQ(kept.settle(), 4u);
}

TEST_F(MediaPlayerTest, DestroyingAPlayingPlayerStopsItsThreads) {
    // Counts this process's threads whose name starts with "player.", using Linux's /proc. A
    // thread that ends between the listing and the opening of its file is simply not counted.
    const auto playerThreads = [] {
        int count = 0;
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("player."))
                ++count;
        }
        return count;
    };
    auto player = makePlayer();
    ASSERT_TRUE(waitForFrame(*player, 0));
    player->play();
    clock.advance(200ms);
    player->seekExact(4.0); // a seek in progress too
    EXPECT_EQ(playerThreads(), 1);
    player.reset();
    // Checked without waiting, so the destructor itself has to end the thread, even while playing
    // and with a seek under way.
    EXPECT_EQ(playerThreads(), 0);
}

TEST_F(MediaPlayerTest, AMovieThatCannotBeOpenedGivesASilentEmptyPlayer) {
    const QString notAMovie = s_dir->filePath(QStringLiteral("not-a-movie.mp4"));
    QFile file(notAMovie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a movie");
    // Closing flushes the text to disk before a player opens the file.
    file.close();
    for (const QString& path : {notAMovie, s_dir->filePath(QStringLiteral("missing.mp4"))}) {
        auto player = makePlayer(path);
        // Failure to open is reported through error() and not by the constructor, so the object
        // must remain usable for the calls below.
        ASSERT_TRUE(player->error().has_value()) << qPrintable(path);
        EXPECT_FALSE(player->error()->description.isEmpty());
        EXPECT_EQ(player->duration(), 0.0);
        EXPECT_TRUE(player->currentFrame().isNull());
        ObserverLog ticks(*player, 1.0 / 30);
        int ends = 0;
        QObject::connect(player.get(), &IPlayer::playedToEnd, [&] { ++ends; });
        player->seekExact(3);
        // With a duration of 0 the seek to 3 is clamped to 0.
        EXPECT_EQ(player->currentTime(), 0.0);
        // Time and duration are both 0, so playing starts at the end: it is reported once and the
        // rate falls back to 0 without a clock step.
        player->play();
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(player->rate(), 0.0f);
        player->setMuted(true);
        player->setVolume(0.5f);
        EXPECT_EQ(ticks.settle(), 3u); // the seek, the start, the stop
    }
}

} // namespace
