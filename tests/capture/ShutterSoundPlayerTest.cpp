// The shutter's interval rule on a clock the test moves, with a sound and a bell that count.
#include "capture/ShutterSoundPlayer.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/ManualClock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// Runs the shutter player through a table of short scenarios on a clock moved by hand, and counts
// the sounds and bells that come out. Every row gets its own clock, beeper and player, so no stamp
// carries over from one row to the next. A second test covers the sound's source: the bundled
// resource must exist, and loading from a path with no file must give null.
TEST(ShutterSoundPlayer, SoundsAtMostOncePerIntervalAndStampsEveryAttempt) {
    struct Row {
        const char* what;
        bool withSound;
        bool refuses;
        std::function<void(ShutterSoundPlayer&, ManualClock&)> steps;
        int plays;
        // The last row plays at 0, 1 and 2 s and expects 2 bells: the play at 1 s is silent and
        // leaves the stamp at 0, so the one at 2 s is past the 1.5 s interval.
        int beeps;
    } rows[] = {
        {"the first play always sounds", true, false, [](ShutterSoundPlayer& p, ManualClock&) { p.play(1.5); }, 1, 0},
        {"1.5 s later exactly: silent", true, false,
         [](ShutterSoundPlayer& p, ManualClock& c) { p.play(1.5); c.advance(1500ms); p.play(1.5); }, 1, 0},
        {"1.6 s later: sounds again", true, false,
         [](ShutterSoundPlayer& p, ManualClock& c) { p.play(1.5); c.advance(1600ms); p.play(1.5); }, 2, 0},
        {"a commit sounds whatever the interval and stamps it", true, false,
         [](ShutterSoundPlayer& p, ManualClock& c) {
             // If the commit at 200 ms left no stamp, the last play would count 1.6 s from the
             // first one and sound, making 3 plays instead of 2.
             p.play(1.5);
             c.advance(200ms);
             p.playCommit();
             c.advance(1400ms); // 1.6 s after the first play, 1.4 s after the commit
             p.play(1.5);
         },
         2, 0},
        {"a play that fails beeps and still stamps", true, true,
         [](ShutterSoundPlayer& p, ManualClock& c) { p.play(1.5); c.advance(1s); p.play(1.5); }, 0, 1},
        {"no sound: every play past the interval beeps", false, false,
         [](ShutterSoundPlayer& p, ManualClock& c) { p.play(1.5); c.advance(1s); p.play(1.5); c.advance(1s); p.play(1.5); }, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ManualClock clock;
        CountingBeeper beeper;
        auto sound = std::make_unique<CountingShutterSound>();
        // The player takes ownership of the sound, so the count is read through this plain
        // pointer, which stays valid while the player lives.
        CountingShutterSound* counted = sound.get();
        sound->refuses = row.refuses;
        ShutterSoundPlayer player(row.withSound ? std::move(sound) : nullptr, clock, beeper);
        row.steps(player, clock);
        EXPECT_EQ(row.withSound ? counted->plays : 0, row.plays);
        EXPECT_EQ(beeper.count, row.beeps);
    }
}

TEST(ShutterSoundPlayer, OurSoundIsAmongTheResourcesAndNothingLoadsWhereThereIsNone) {
    // Loading and playing it are the audio test's (a sound dropped while it still loads
    // leaves Qt's loader behind).
    EXPECT_TRUE(QFile::exists(QString::fromLatin1(ShutterSoundPlayer::kSoundResource)));
    QTemporaryDir dir;
    EXPECT_EQ(ShutterSoundPlayer::loadSound(dir.filePath(QStringLiteral("Shutter.wav"))), nullptr);
}

} // namespace
} // namespace vesk::test
