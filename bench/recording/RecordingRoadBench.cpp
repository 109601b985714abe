// The recording road's costs beside the plain commands that do the same. Needs the X display
// and the sound server of the recording benchmark (scripts/bench starts them).
//
// BM_Road60sRecorder / BM_Road60sFfmpeg: a minute of a 1920x1080 counter client at 60 fps
// (its frame number as blocks, a flash and a click into the sink each second), recorded
// with system audio by the recorder process (the engine the program records with, started
// directly rather than through the tray) and by ffmpeg x11grab + pulse with the same
// keyframe cadence and fragmented output, each pinned to cores 0 and 1 while the client and
// the X server run on the others. Reports frames dropped and repeated (from the counter),
// CPU seconds, the drift of picture against sound between the first and last five seconds
// (flashes against clicks) and the file's size. BM_Road60sRecorder/rule:1 records the same
// minute under the rule before the one-second crash bound (fragments only at keyframes,
// every 60 frames or 2 s, and the encoder's own delay), so its size stands beside the
// bound's cost (rule:0, fragments every 500 ms and at most 250 ms in the encoder).
//
// BM_Trim5MinOf10* : the middle five minutes of a ten-minute 1920x1080 H.264 movie with
// AAC sound cut by VideoTrimmer, beside `ffmpeg -ss 150 -to 450 -i in.mp4 -c copy` as a
// process, and beside the same with ffmpeg's file synced to disk as the trimmer's is.
// Medians of five.
//
// BM_SaveRecording60s* : what saving a one-minute recording reads and writes once the
// recorder has stopped: its duration, its first frame, and the library's entry with its
// thumbnail (the capture coordinator's order), beside ffprobe for the duration plus
// `ffmpeg -frames:v 1` for the first frame, as processes. The main window's opening of the
// entry is not part of it. Medians of five.
#include "RecordingBenchSupport.h"

#include "export/video/VideoTrimmer.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryStore.h"
#include "library/ImageStore.h"
#include "library/LibraryCaptureSink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kSeconds = 60;
constexpr int kFps = 60;
const QRect kArea(0, 0, 1920, 1080);

void reportRoad(benchmark::State& state, const ProcessRun& run, const QString& movie, const QString& folder) {
    const CounterMovie figures = readCounterMovie(movie, kArea.size());
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["frames"] = figures.frames;
    state.counters["dropped"] = figures.dropped;
    state.counters["repeated"] = figures.repeated;
    state.counters["size_mb"] = double(QFileInfo(movie).size()) / 1e6;
    const std::vector<double> clicks = clickOnsets(movie, folder);
    const double length = figures.flashes.empty() ? 0 : figures.flashes.back();
    const std::vector<double> firstOffsets = offsetsBetween(figures.flashes, clicks, 0, 5);
    const std::vector<double> lastOffsets = offsetsBetween(figures.flashes, clicks, length - 5, length + 1);
    state.counters["av_drift_ms"] = mean(lastOffsets) - mean(firstOffsets);
    // The same by medians, which a click the loaded client itself played late cannot move.
    state.counters["av_drift_median_ms"] = median(lastOffsets) - median(firstOffsets);
}

void BM_Road60sRecorder(benchmark::State& state) {
    QTemporaryDir folder;
    CounterClient client(kArea, kFps);
    SoundFlow sound;
    if (!sourcesReady(state, client, sound))
        return;
    QStringList command{QStringLiteral(VESK_RECORDER_TOOL)};
    if (state.range(0) != 0)
        command << QStringLiteral("--fragment-ms") << QStringLiteral("10000") << QStringLiteral("--encoder-delay-ms") << QStringLiteral("0");
    command << folder.path() << QStringLiteral("%1,%2,%3,%4").arg(kArea.x()).arg(kArea.y()).arg(kArea.width()).arg(kArea.height())
            << QString::number(kSeconds) << QString::number(kFps) << QStringLiteral("1");
    for (auto _ : state) {
        const ProcessRun run = runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
        if (run.status != 0 || !line.startsWith("movie /")) {
            state.SkipWithError(("recorder failed: " + line).constData());
            return;
        }
        reportRoad(state, run, QString::fromLocal8Bit(line.split(' ').at(1)), folder.path());
    }
}

void BM_Road60sFfmpeg(benchmark::State& state) {
    QTemporaryDir folder;
    CounterClient client(kArea, kFps);
    SoundFlow sound;
    if (!sourcesReady(state, client, sound))
        return;
    const QString movie = folder.filePath(QStringLiteral("ffmpeg.mp4"));
    for (auto _ : state) {
        const QStringList command = ffmpegScreenGrab(kArea.size(), kFps) + QStringList{
                QStringLiteral("-f"), QStringLiteral("pulse"),
                QStringLiteral("-i"), QStringLiteral("vesk_null_a.monitor"), QStringLiteral("-t"), QString::number(kSeconds),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                QStringLiteral("-g"), QString::number(kFps), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-movflags"), QStringLiteral("frag_keyframe+empty_moov"), movie};
        const ProcessRun run = runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        reportRoad(state, run, movie, folder.path());
    }
}

// ---- trim and save ----

bool runQuiet(const QStringList& command, int limitMs = 600000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(command.front(), command.mid(1));
    return process.waitForFinished(limitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A movie made once per run with ffmpeg's test picture and a tone: H.264 with a keyframe
// every two seconds (as recordings have them) and AAC sound.
QString generatedMovie(int seconds) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("source-%1.mp4").arg(seconds));
    if (QFileInfo::exists(path))
        return path;
    const bool made = runQuiet({QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=1920x1080:rate=30"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"), QStringLiteral("-t"),
                                QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("60"), QStringLiteral("-pix_fmt"),
                                QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    return made ? path : QString();
}

// Waits in the event loop without spinning: a busy wait would take a core from the work
// it waits for, which the processes it is compared with never pay.
template <typename T>
std::optional<T> awaitFuture(QFuture<T> future) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

void BM_Trim5MinOf10Vesk(benchmark::State& state) {
    const QString source = generatedMovie(600);
    if (source.isEmpty()) {
        state.SkipWithError("could not make the source movie");
        return;
    }
    QTemporaryDir folder;
    std::vector<double> times;
    for (auto _ : state) {
        const QString output = folder.filePath(QStringLiteral("out-%1.mp4").arg(times.size()));
        const double start = nowMs();
        const std::optional<bool> trimmed =
                awaitFuture(VideoTrimmer::trim(source, media::MediaTime::fromSeconds(150), media::MediaTime::fromSeconds(450), output));
        times.push_back(nowMs() - start);
        if (!trimmed || !*trimmed) {
            state.SkipWithError("trim failed");
            return;
        }
        QFile::remove(output);
    }
    state.counters["median_ms"] = median(times);
}

// The trimmer hands its cut over only once it is on disk (a crash must not leave a torn
// movie under the final name); `synced` gives ffmpeg's file the same fsync, through
// coreutils' `sync FILE`, so the two can also be compared at equal durability.
void trimWithFfmpeg(benchmark::State& state, bool synced) {
    const QString source = generatedMovie(600);
    if (source.isEmpty()) {
        state.SkipWithError("could not make the source movie");
        return;
    }
    QTemporaryDir folder;
    std::vector<double> times;
    for (auto _ : state) {
        const QString output = folder.filePath(QStringLiteral("out-%1.mp4").arg(times.size()));
        const double start = nowMs();
        const bool done = runQuiet({QStringLiteral("ffmpeg"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                    QStringLiteral("-ss"), QStringLiteral("150"), QStringLiteral("-to"), QStringLiteral("450"),
                                    QStringLiteral("-i"), source, QStringLiteral("-c"), QStringLiteral("copy"), output});
        const bool onDisk = done && (!synced || runQuiet({QStringLiteral("sync"), output}));
        times.push_back(nowMs() - start);
        if (!onDisk) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        QFile::remove(output);
    }
    state.counters["median_ms"] = median(times);
}

void BM_Trim5MinOf10Ffmpeg(benchmark::State& state) { trimWithFfmpeg(state, false); }
void BM_Trim5MinOf10FfmpegSynced(benchmark::State& state) { trimWithFfmpeg(state, true); }

void BM_SaveRecording60sVesk(benchmark::State& state) {
    const QString movie = generatedMovie(60);
    if (movie.isEmpty()) {
        state.SkipWithError("could not make the movie");
        return;
    }
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    Cfg cfg(defaults, folder.path());
    ImageStore images(cfg);
    HistoryStore history(cfg);
    LibraryCaptureSink sink(images, history);
    std::vector<double> times;
    for (auto _ : state) {
        const double start = nowMs();
        const std::optional<double> duration = awaitFuture(sink.recordingDuration(movie));
        const std::optional<std::optional<QImage>> first = awaitFuture(sink.recordingThumbnail(movie));
        if (!duration || *duration <= 0 || !first || !*first) {
            state.SkipWithError("could not read the movie");
            return;
        }
        CaptureLibrary::RecordingFacts facts;
        facts.durationSec = *duration;
        facts.firstFrame = *first;
        sink.addRecording(movie, facts);
        times.push_back(nowMs() - start);
    }
    state.counters["median_ms"] = median(times);
}

void BM_SaveRecording60sFfprobeFfmpeg(benchmark::State& state) {
    const QString movie = generatedMovie(60);
    if (movie.isEmpty()) {
        state.SkipWithError("could not make the movie");
        return;
    }
    QTemporaryDir folder;
    std::vector<double> times;
    for (auto _ : state) {
        const double start = nowMs();
        const bool probed = runQuiet({QStringLiteral("ffprobe"), QStringLiteral("-v"), QStringLiteral("error"),
                                      QStringLiteral("-show_entries"), QStringLiteral("format=duration"), QStringLiteral("-of"),
                                      QStringLiteral("csv=p=0"), movie});
        const bool framed = runQuiet({QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                      QStringLiteral("error"), QStringLiteral("-i"), movie, QStringLiteral("-frames:v"),
                                      QStringLiteral("1"), folder.filePath(QStringLiteral("first.png"))});
        times.push_back(nowMs() - start);
        if (!probed || !framed) {
            state.SkipWithError("ffprobe or ffmpeg failed");
            return;
        }
    }
    state.counters["median_ms"] = median(times);
}

} // namespace

BENCHMARK(BM_Road60sRecorder)->ArgName("rule")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Road60sFfmpeg)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Trim5MinOf10Vesk)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trim5MinOf10Ffmpeg)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trim5MinOf10FfmpegSynced)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecording60sVesk)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecording60sFfprobeFfmpeg)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
