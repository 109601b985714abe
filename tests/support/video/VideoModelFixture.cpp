/*
 * Builds editor models over a real, silent player whose time is the fixture's manual clock, and
 * moves them through playback in small steps. Models are settled before a test gets them and again
 * after each step of play, so a test sees the model with its queued events delivered and no seek
 * still under way. The movie file is written on first use and then shared by the tests of the
 * process.
 */
#include "support/video/VideoModelFixture.h"

#include "PatternMovie.h"
#include "media/player/MediaPlayer.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cmath>

namespace vesk::test {
namespace {

struct SharedMovie {
    QTemporaryDir dir;
    QString path;
    double duration = 0;

    // Members are initialised in declaration order, so `dir` must stay above `path`, which asks it
    // for the file's place.
    SharedMovie() : path(dir.filePath(QStringLiteral("movie.mp4"))) {
        PatternMovieSettings clip;
        clip.seconds = 60;
        clip.fps = 30;
        clip.size = QSize(64, 36);
        // A returned value is the failure. ADD_FAILURE marks the test as failed but does not leave
        // the constructor, so the probe below still runs.
        if (auto failure = writePatternMovie(path, clip))
            ADD_FAILURE() << "the test movie cannot be written: " << failure->toStdString();
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        media::MediaPlayer probe(path, options);
        duration = probe.duration();
    }
};

// The static is built on the first call and destroyed at process exit, which also removes its
// temporary folder.
const SharedMovie& sharedMovie() {
    static const SharedMovie movie;
    return movie;
}

// Whether a playing player's time stands still: a seek holds it until its frame shows.
bool heldBySeek(ManualClock& clock, const media::IPlayer& player) {
    // A paused player stands still without any seek, and so does one at its end; neither counts as
    // held.
    if (player.rate() <= 0)
        return false;
    const double before = player.currentTime();
    if (before >= player.duration())
        return false;
    // A running player shows a later time after this nudge, a held one the same time. Each check
    // therefore leaves the test's clock one microsecond further on.
    clock.advance(std::chrono::microseconds(1));
    return player.currentTime() == before;
}

} // namespace

QString VideoModelTest::moviePath() { return sharedMovie().path; }

double VideoModelTest::movieDuration() { return sharedMovie().duration; }

std::unique_ptr<VideoEditorVM> VideoModelTest::makeModel(const Setup& setup) {
    media::MediaPlayer::Options options;
    options.clock = &clock;
    options.timers = &clock;
    options.sound = media::MediaPlayer::SoundOutput::none;
    auto player = std::make_unique<media::MediaPlayer>(moviePath(), options);
    auto model = std::make_unique<VideoEditorVM>(setup.sourcePath.value_or(path(QStringLiteral("Demo.mp4"))),
                                                 setup.duration.value_or(movieDuration()), setup.webcamPath,
                                                 std::move(player), VideoEditorServices{clock, clock, beeper, {}, setup.clipboard});
    model->setProjectFiles(setup.files.value_or(VideoEditorVM::ProjectFiles{projectPath(), std::nullopt, QString()}));
    settle(*model);
    return model;
}

VideoEditorServices VideoModelTest::services() {
    VideoEditorServices services{clock, clock, beeper};
    // The factory captures the fixture, so it must not be called after the test object is gone.
    services.players = [this](const QString& path) -> std::unique_ptr<media::IPlayer> {
        media::MediaPlayer::Options options;
        options.clock = &clock;
        options.timers = &clock;
        options.sound = media::MediaPlayer::SoundOutput::none;
        return std::make_unique<media::MediaPlayer>(path, options);
    };
    return services;
}

std::unique_ptr<VideoEditorVM> VideoModelTest::openModel(const QString& source, std::optional<QString> opened,
                                                         std::optional<QString> library,
                                                         std::optional<double> duration) {
    auto model = VideoEditorVM::open(source, opened, library, duration.value_or(movieDuration()), services());
    settle(*model);
    return model;
}

QString VideoModelTest::copyOfMovie(const QString& name) const {
    const QString copy = path(name);
    // QFile::copy does not overwrite, so each name can be used once per test folder.
    EXPECT_TRUE(QFile::copy(moviePath(), copy)) << copy.toStdString();
    return copy;
}

void VideoModelTest::settle(VideoEditorVM& model) {
    // Delivers queued calls first, so that a seek they cause is already under way when the player
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !heldBySeek(clock, model.player());
    }));
    QCoreApplication::processEvents();
}

// The count is rounded to whole steps: 0.5 s gives 30, 0.01 s gives 0.6 and so 1. A step is
// 16,666,666 ns by integer division, so 60 steps make 999,999,960 ns, slightly under a second,
// before the microseconds that settling adds.
void VideoModelTest::play(VideoEditorVM& model, double seconds) {
    const int steps = static_cast<int>(std::lround(seconds * 60));
    for (int i = 0; i < steps; ++i) {
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 60));
        settle(model);
    }
}

} // namespace vesk::test
