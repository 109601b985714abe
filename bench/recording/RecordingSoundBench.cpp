// The system audio of a recording beside parec of the same output, under load. Needs the X
// display and the sound server of the recording benchmark (scripts/bench starts them).
//
// BM_ToneVesk/load:N: a steady 440 Hz tone played into the sink by paplay, a player that
// keeps the output well ahead as media players do, while our recorder records a minute of
// 1920x1080 at 30 fps with system audio and parec records the sink's monitor over the
// same seconds. Nothing else listens to the sink before the recorder starts, as on a
// desktop where only the player plays. load:1 runs two busy threads per core beside them.
// Reports for our system track the 5 ms windows in which it is silent between the first
// frame and the last (silent_windows, silent_ms) and where its sound starts against the
// picture (lead_ms, 0 when the tone is there from the first frame); for parec the silent
// 5 ms windows after its first sound (parec_silent_windows); and the load average at the
// end of the minute (load1).
#include "RecordingBenchSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kSeconds = 60;
constexpr int kFps = 30;
constexpr int kRate = 48000;
constexpr std::size_t kWindow = kRate / 200; // 5 ms
constexpr double kSilence = 0.01;            // RMS; the tone's is about 0.09

bool silentAt(const std::vector<float>& samples, std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < from + kWindow; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(kWindow)) < kSilence;
}

// The tone: four minutes, stereo, at the sink's rate.
QString toneFile(const QString& folder) {
    const QString path = folder + QStringLiteral("/tone.wav");
    QProcess make;
    make.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:sample_rate=48000:duration=240"), QStringLiteral("-ac"),
                                          QStringLiteral("2"), path});
    return make.waitForFinished(60000) && make.exitCode() == 0 ? path : QString();
}

// What parec wrote, as mono float samples.
std::vector<float> parecSamples(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

void BM_ToneVesk(benchmark::State& state) {
    QTemporaryDir folder;
    const QString tone = toneFile(folder.path());
    if (tone.isEmpty()) {
        state.SkipWithError("could not make the tone");
        return;
    }
    // No counter client: its clicks would keep the output short ahead.
    for (auto _ : state) {
        QProcess player;
        player.start(QStringLiteral("paplay"), {tone});
        QProcess parec;
        const QString parecRaw = folder.filePath(QStringLiteral("parec.raw"));
        parec.setStandardOutputFile(parecRaw);
        parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("vesk_null_a.monitor"), QStringLiteral("--format=float32le"),
                                              QStringLiteral("--rate=48000"), QStringLiteral("--channels=1")});
        // The reference hears the tone before the recorder starts: a second of it.
        for (int i = 0; i < 200 && QFileInfo(parecRaw).size() < kRate * 4; ++i)
            QThread::msleep(50);
        const ProcessRun run = [&] {
            const Burner burner(state.range(0) != 0);
            return runMeasured({QStringLiteral(VESK_RECORDER_TOOL), folder.path(), QStringLiteral("0,0,1920,1080"), QString::number(kSeconds),
                                QString::number(kFps), QStringLiteral("1")},
                               folder.filePath(QStringLiteral("out.txt")));
        }();
        state.counters["load1"] = loadAverage();
        parec.terminate();
        parec.waitForFinished(5000);
        player.kill();
        player.waitForFinished(5000);
        const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
        if (run.status != 0 || !line.startsWith("movie /")) {
            state.SkipWithError(("recorder failed: " + line).constData());
            return;
        }
        const QString movie = QString::fromLocal8Bit(line.split(' ').at(1));
        const PictureTimes picture = pictureTimes(movie, kFps);
        const SoundTrack sound = soundTrack(movie, folder.path());
        // From the first frame to the end of the picture, on the sound's samples; sound
        // that is missing at the start counts as silence.
        int silent = 0;
        std::optional<double> firstSound;
        for (double t = picture.start; t + 0.005 <= picture.end; t += 0.005) {
            const double at = (t - sound.start) * kRate;
            const bool quiet = at < 0 || std::size_t(at) + kWindow > sound.samples.size() || silentAt(sound.samples, std::size_t(at));
            silent += quiet;
            if (!quiet && !firstSound)
                firstSound = t;
        }
        state.counters["silent_windows"] = silent;
        state.counters["silent_ms"] = silent * 5;
        state.counters["lead_ms"] = firstSound ? (*firstSound - picture.start) * 1000 : NAN;
        const std::vector<float> reference = parecSamples(parecRaw);
        int parecSilent = 0;
        bool heard = false;
        for (std::size_t i = 0; i + kWindow <= reference.size(); i += kWindow) {
            const bool quiet = silentAt(reference, i);
            heard = heard || !quiet;
            parecSilent += heard && quiet;
        }
        state.counters["parec_silent_windows"] = parecSilent;
        state.counters["parec_seconds"] = double(reference.size()) / kRate;
    }
}

} // namespace

BENCHMARK(BM_ToneVesk)->ArgName("load")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
