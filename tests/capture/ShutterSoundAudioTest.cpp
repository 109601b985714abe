// Our shutter reaches the sound server: the default sink's monitor, recorded by another
// program (parec), holds the shutter's samples.
#include "capture/ShutterSoundPlayer.h"
#include "foundation/SteadyClock.h"
#include "support/CountingBeeper.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vesk::test {
namespace {

constexpr int kRate = 44100;

std::vector<std::int16_t> samples(const QByteArray& raw) {
    std::vector<std::int16_t> out(std::size_t(raw.size()) / 2);
    std::memcpy(out.data(), raw.constData(), out.size() * 2);
    return out;
}

// Our WAV's samples (16-bit mono PCM after a 44-byte header).
std::vector<std::int16_t> shutterSamples() {
    QFile wav(QString::fromLatin1(ShutterSoundPlayer::kSoundResource));
    if (!wav.open(QIODevice::ReadOnly))
        return {};
    return samples(wav.readAll().mid(44));
}

std::ptrdiff_t firstLoud(const std::vector<std::int16_t>& s, int level) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > level)
            return std::ptrdiff_t(i);
    return -1;
}

// Normalised correlation of `a` from `ia` and `b` from `ib` over `n` samples, at the best
// shift within 30 ms either way (the onsets are found by a level, which the sound
// server's volume moves).
double bestCorrelation(const std::vector<std::int16_t>& a, std::ptrdiff_t ia, const std::vector<std::int16_t>& b,
                       std::ptrdiff_t ib, std::ptrdiff_t n) {
    double best = 0;
    for (std::ptrdiff_t shift = -kRate * 3 / 100; shift <= kRate * 3 / 100; ++shift) {
        double ab = 0, aa = 0, bb = 0;
        for (std::ptrdiff_t k = 0; k < n; ++k) {
            const std::ptrdiff_t i = ia + k + shift, j = ib + k;
            if (i < 0 || i >= std::ptrdiff_t(a.size()) || j >= std::ptrdiff_t(b.size()))
                continue;
            ab += double(a[std::size_t(i)]) * b[std::size_t(j)];
            aa += double(a[std::size_t(i)]) * a[std::size_t(i)];
            bb += double(b[std::size_t(j)]) * b[std::size_t(j)];
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

TEST(ShutterSoundAudio, TheShutterPlaysIntoTheSoundServer) {
    const std::vector<std::int16_t> shutter = shutterSamples();
    ASSERT_GT(shutter.size(), std::size_t(kRate / 10));

    QByteArray recorded;
    QProcess recorder;
    recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--format=s16le"),
                                             QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1"),
                                             QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted()) << "parec (pulseaudio-utils) is needed";
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [&] { recorded += recorder.readAllStandardOutput(); });
    // Recording has begun once silence arrives.
    ASSERT_TRUE(waitUntil([&] { return recorded.size() > kRate / 5; })) << "no stream from the sound server";

    CountingBeeper beeper;
    ShutterSoundPlayer player(ShutterSoundPlayer::loadSound(), SystemClock::shared(), beeper);
    ASSERT_NE(player.sound(), nullptr);
    player.play(1.5);
    const int level = 3000;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<std::int16_t> s = samples(recorded);
        const std::ptrdiff_t at = firstLoud(s, level);
        return at >= 0 && std::ptrdiff_t(s.size()) > at + std::ptrdiff_t(shutter.size());
    })) << "the monitor stayed silent";
    recorder.kill();
    recorder.waitForFinished();
    EXPECT_EQ(beeper.count, 0) << "the sound played, so no bell";

    const std::vector<std::int16_t> heard = samples(recorded);
    // The sound server ramps a new stream in: compared from 25 ms into the sound on.
    const std::ptrdiff_t skip = kRate / 40, length = kRate / 15;
    const double similarity = bestCorrelation(heard, firstLoud(heard, level) + skip, shutter, firstLoud(shutter, level) + skip, length);
    EXPECT_GT(similarity, 0.95) << "what played is our shutter, not another sound";
}

} // namespace
} // namespace vesk::test
