// The loads an opened recording starts in the background (track facts, waveforms, cursor
// telemetry) and the webcam player that follows the main one.

#include "support/video/VideoModelFixture.h"

#include "MovieFixtures.h"
#include "PatternMovie.h"
#include "ToneMovie.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"
#include "video/model/EditorBackgroundWork.h"

#include <QFile>

#include <chrono>
#include <cmath>

namespace vesk::test {
namespace {

// Searches the lines gathered since the log was last emptied, so a test that expects a line to be
// absent depends on that clearing.
bool anyLineContains(const QString& text) {
    for (const QString& line : loggedLines())
        if (line.contains(text))
            return true;
    return false;
}

// The loads run outside the main thread and hand in their results through its event loop. A test
// must therefore wait for the work and then run events before it looks at the model.
class VideoLoadsTest : public VideoModelTest {
protected:
    void SetUp() override {
        // Events left over from an earlier test run first, so that anything they log is gone with
        // the clearing.
        QCoreApplication::processEvents();
        AppLogger::shared().setRecentLogs({});
    }

    // Opens the movie and waits until every load has ended and published.
    std::unique_ptr<VideoEditorVM> openLoaded(const QString& movie, std::optional<double> duration = {}) {
        auto model = openModel(movie, std::nullopt, std::nullopt, duration);
        // The order matters: first the work ends, then the events deliver its results to the
        // model. Checked the other way round, a result could still be in the queue.
        EXPECT_TRUE(videowork::waitForBackgroundWork(60'000));
        QCoreApplication::processEvents();
        model->cancelPendingAutosave();
        return model;
    }

    QString ffmpegMovie(const QString& name, const QStringList& arguments) {
        const QString out = path(name);
        // EXPECT and not ASSERT, which can only be used in functions that return nothing.
        EXPECT_TRUE(runFfmpeg(QStringList(arguments) << out)) << name.toStdString();
        return out;
    }
};

TEST_F(VideoLoadsTest, TrackFactsOfEachKindOfMovie) {
    const QString lavfi = QStringLiteral("lavfi");
    const QString plain = copyOfMovie(QStringLiteral("plain.mp4")); // 64x36 at 30 fps, no audio
    // Copies the pictures and adds only a rotation, so the reported size has to swap from 64 x 36
    // to 36 x 64.
    const QString turned = ffmpegMovie(QStringLiteral("turned.mp4"), {QStringLiteral("-i"), plain, QStringLiteral("-c"),
                                                                       QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                                                                       QStringLiteral("rotate=90")});
    const QString slow = ffmpegMovie(QStringLiteral("slow.mp4"),
                                     {QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                                      QStringLiteral("color=c=gray:s=64x36:r=0.5:d=6"), QStringLiteral("-c:v"),
                                      QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    // A picture of one pixel, which the model reports as having no size although its rate of 30 is
    // kept. H.264 in yuv420p needs even sides, hence another codec and container.
    const QString dot = ffmpegMovie(QStringLiteral("dot.mkv"),
                                    {QStringLiteral("-f"), lavfi, QStringLiteral("-i"), QStringLiteral("color=c=gray:r=30:d=1"),
                                     QStringLiteral("-vf"), QStringLiteral("scale=1:1"), QStringLiteral("-c:v"),
                                     QStringLiteral("ffv1")});
    const QString sound = ffmpegMovie(QStringLiteral("sound.m4a"),
                                      {QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
                                       QStringLiteral("sine=f=440:d=2"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    struct Case {
        QString movie;
        double rate;
        QSizeF size;
        bool audio;
    };
    const Case cases[] = {
        {plain, 30, QSizeF(64, 36), false},
        {turned, 30, QSizeF(36, 64), false},
        {slow, 0, QSizeF(64, 36), false}, // half a frame a second is no frame rate
        {dot, 30, QSizeF(0, 0), false},
        {sound, 0, QSizeF(0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie.toStdString());
        auto model = openLoaded(c.movie, 2);
        EXPECT_DOUBLE_EQ(model->sourceFrameRate(), c.rate);
        EXPECT_EQ(model->sourceVideoSize(), c.size);
        EXPECT_EQ(model->hasAudioTrack(), c.audio);
        // None of these movies has more than one audio track.
        EXPECT_FALSE(model->hasSeparateAudioTracks());
    }
}

TEST_F(VideoLoadsTest, WaveformsOfOneAndOfTwoUntitledTracks) {
    ToneMovieSpec spec;
    spec.seconds = 1;
    spec.size = QSize(64, 36);
    spec.tracks = {{QString(), sineSignal(440, 0.5)}};
    ASSERT_EQ(writeToneMovie(path(QStringLiteral("one.mp4")), spec), std::nullopt);
    // Both tones are the same except for loudness, 0.5 against 0.05, so their levels tell which
    // track ended up in which waveform.
    spec.tracks = {{QString(), sineSignal(440, 0.5)}, {QString(), sineSignal(440, 0.05)}};
    ASSERT_EQ(writeToneMovie(path(QStringLiteral("two.mp4")), spec), std::nullopt);

    auto one = openLoaded(path(QStringLiteral("one.mp4")), 1);
    EXPECT_TRUE(one->hasAudioTrack());
    EXPECT_FALSE(one->hasSeparateAudioTracks());
    // A lone track counts as the microphone's, so the system waveform stays empty and the log
    // reports system=0.
    EXPECT_FALSE(one->systemAudioWaveform());
    ASSERT_TRUE(one->micAudioWaveform());
    EXPECT_EQ(one->micAudioWaveform()->levels.size(), 40u);
    EXPECT_TRUE(anyLineContains(QStringLiteral("[VideoEditor] Audio waveforms loaded: system=0 mic=40")));

    auto two = openLoaded(path(QStringLiteral("two.mp4")), 1);
    EXPECT_TRUE(two->hasSeparateAudioTracks());
    ASSERT_TRUE(two->systemAudioWaveform());
    ASSERT_TRUE(two->micAudioWaveform());
    // Movie order: the loud track first.
    EXPECT_GT(two->systemAudioWaveform()->levels[20], 2 * two->micAudioWaveform()->levels[20]);

    // Under 0.05 s nothing is sampled and nothing is said.
    QCoreApplication::processEvents();
    // Emptied because the two opens above logged the very line that must be absent now.
    AppLogger::shared().setRecentLogs({});
    auto blip = openLoaded(path(QStringLiteral("two.mp4")), 0.04);
    EXPECT_FALSE(blip->systemAudioWaveform());
    EXPECT_FALSE(blip->micAudioWaveform());
    EXPECT_FALSE(anyLineContains(QStringLiteral("Audio waveforms loaded")));
}

TEST_F(VideoLoadsTest, CursorTelemetryBesideTheMovie) {
    const QString movie = copyOfMovie(QStringLiteral("rec.mp4"));
    auto bare = openLoaded(movie);
    EXPECT_TRUE(bare->cursorPoints().empty());
    EXPECT_FALSE(anyLineContains(QStringLiteral("Cursor telemetry loaded")));
    // The first model is closed before the telemetry file appears, so the points below come from a
    // fresh open.
    bare.reset();

    QFile file(path(QStringLiteral("rec.cursor.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The points are written out of order, 20 before 10, and the model has to hold them sorted by
    // time: index 0 is the one at 10 ms.
    file.write(R"({"v":1,"points":[{"t":20,"cx":0.5,"cy":0.5},{"t":10,"cx":0,"cy":1}],)"
               R"("clicks":[{"t":15,"cx":0.25,"cy":0.75}]})");
    file.close();
    auto model = openLoaded(movie);
    ASSERT_EQ(model->cursorPoints().size(), 2u);
    EXPECT_EQ(model->cursorPoints()[0].timeMs, 10);
    EXPECT_EQ(model->cursorPoints()[0].y, 1); // stored as written: from the lower edge
    ASSERT_EQ(model->cursorClicks().size(), 1u);
    EXPECT_TRUE(anyLineContains(QStringLiteral("[VideoEditor] Cursor telemetry loaded: points=2 clicks=1")));

    // A reload whose file is no longer JSON empties both lists.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A lone opening brace is not valid JSON. The old points must go rather than stay beside a
    // file that no longer holds them.
    file.write("{");
    file.close();
    int told = 0;
    QObject::connect(model.get(), &VideoEditorVM::cursorTelemetryChanged, [&] { ++told; });
    model->loadCursorTelemetry();
    // The reload finishes in the background, so the lists are read only after the change signal
    // has come.
    ASSERT_TRUE(waitUntil([&] { return told == 1; }));
    EXPECT_TRUE(model->cursorPoints().empty());
    EXPECT_TRUE(model->cursorClicks().empty());
}

// Closing the editor while a long audio read runs: the read stops and nothing of it is
// stored or logged (the model is gone; ASan sees any late use).
TEST_F(VideoLoadsTest, ClosingDuringTheWaveformReadDropsIt) {
    // Four minutes of sound make the read long enough to be still running when the model goes.
    const QString sound = ffmpegMovie(QStringLiteral("long.m4a"),
                                      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("sine=f=440:d=240"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    auto model = openModel(sound, std::nullopt, std::nullopt, 240);
    model->cancelPendingAutosave();
    // Closed without waiting for the loads, which is the case under test.
    model.reset();
    // Waits for the stopped read to end and then runs events, so a result published too late would
    // surface here and not in a later test.
    EXPECT_TRUE(videowork::waitForBackgroundWork(60'000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(anyLineContains(QStringLiteral("Audio waveforms")));
}

class WebcamPlayerTest : public VideoModelTest {
protected:
    void SetUp() override {
        // Both files have to be in place before the open: the second, named after the movie with
        // .webcam added, is what gives the model its webcam player.
        const QString movie = copyOfMovie(QStringLiteral("Demo.mp4"));
        copyOfMovie(QStringLiteral("Demo.webcam.mp4"));
        model = openModel(movie, std::nullopt, std::nullopt);
        model->cancelPendingAutosave();
        ASSERT_TRUE(model->webcamPlayer());
    }

    // Whether a playing player's time stands still: a seek holds it until its frame shows.
    bool held(const media::IPlayer& player) {
        // A paused player stands still as well, but no seek is holding it.
        if (player.rate() <= 0)
            return false;
        const double before = player.currentTime();
        // Asking moves the shared clock on by a microsecond, so each call has a small cost in time
        // for both players.
        clock.advance(std::chrono::microseconds(1));
        return player.currentTime() == before;
    }
    // Lets the frames of both players' seeks arrive before time moves on: the clock
    // would otherwise run the main player ahead of a webcam player still held by a seek.
    // Waits for events rather than polling, so the probes of held() add microseconds only.
    void settleBoth() {
        QCoreApplication::processEvents();
        // Each round probes both players at most once, so even 1000 rounds add only about 2 ms to
        // the clock. The limit ends the loop if a frame never arrives, and the check after it
        // reports that.
        for (int i = 0; i < 1000 && (held(model->player()) || held(*model->webcamPlayer())); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        EXPECT_FALSE(held(model->player()) || held(*model->webcamPlayer()));
    }
    void playBoth(double seconds) {
        // Advances in steps of one sixtieth of a second, settling after each one: 0.25 s makes 15
        // steps. Rounding keeps a product just under a whole number from losing a step.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) {
            clock.advance(std::chrono::nanoseconds(1'000'000'000 / 60));
            settleBoth();
        }
    }

    // Positive while the webcam player is behind the main one.
    double gap() const { return model->player().currentTime() - model->webcamPlayer()->currentTime(); }

    std::unique_ptr<VideoEditorVM> model;
};

TEST_F(WebcamPlayerTest, FollowsTheRateAndIsRealignedOnlyPastTheTolerance) {
    struct Case {
        double behind;
        double expectedGap;
    };
    // The two cases lie on either side of the tolerance: 40 ms behind is left alone, 60 ms is
    // brought back to zero.
    for (const Case c : {Case{0.04, 0.04}, Case{0.06, 0}}) {
        SCOPED_TRACE(c.behind);
        model->seek(10);
        model->togglePlayback();
        // Both players must be running freely before the offset is set, or a pending seek would
        // change the distance between them.
        settleBoth();
        EXPECT_EQ(model->webcamPlayer()->rate(), 1.0f);
        // Moves the webcam player alone, past the model, to create exactly the wanted lag.
        model->webcamPlayer()->seekExact(model->player().currentTime() - c.behind);
        settleBoth();
        playBoth(0.25); // two drift checks
        EXPECT_NEAR(gap(), c.expectedGap, 0.002);

        // Pauses the main player directly and not through the model, so the webcam player has to
        // follow the player's own change. It also leaves playback stopped, so the toggle in the
        // next case starts it again.
        model->player().pause();
        QCoreApplication::processEvents();
        EXPECT_EQ(model->webcamPlayer()->rate(), 0.0f);
    }
}

} // namespace
} // namespace vesk::test
