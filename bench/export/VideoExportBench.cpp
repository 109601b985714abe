// Exporting an edit of the 60 s 1080p60 recording with its two audio tracks: three trims,
// one stretch at double speed, the system track muted for five seconds, and 40 pixels of
// plain background around the picture. Beside it, the same composition as an ffmpeg
// filter graph (trim/setpts/concat, atrim/atempo/volume/amix, pad) with the same encoder
// settings, run as a whole process in the same run. Both are pinned to cores 0 and 1.
//
// Each output's quality is its SSIM against its own composition rendered losslessly,
// streamed into ffmpeg's ssim filter rather than written to disk (a lossless 2000 x 1160
// movie of a minute fills gigabytes): our compositor's frames of the same map for ours,
// the same filter graph without an encoder for ffmpeg's. The two compositions differ by
// their scaling filters, which the preview-equals-export test covers, so each is measured
// against itself. The size estimate the effects panel would show is reported beside the
// real file size.

#include "BenchRecordings.h"
#include "ChildProcess.h"

#include "export/video/ExportGeometry.h"
#include "export/video/VideoExportSession.h"
#include "export/video/VideoFrameCompositor.h"
#include "media/MediaReader.h"
#include "video/RegionLists.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

using namespace vesk;
using namespace vesk::bench;

namespace {

constexpr int kFps = 60;
constexpr double kLength = 60;
// Kept ranges once [5, 8), [20, 22) and [40, 45) are trimmed; 2x over [10, 18); the
// system track muted over source [25, 30).
const std::vector<ExportTimeRange> kKept{{0, 5}, {8, 20}, {22, 40}, {45, 60}};
constexpr double kFastStart = 10, kFastEnd = 18;
constexpr double kMuteStart = 25, kMuteEnd = 30;
constexpr int kPadding = 40;
const QColor kBackground(32, 48, 72);

double cpuSecondsOfProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void pinToFirstTwoCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

VideoExportComposition composition() {
    VideoExportCompositionInputs in;
    in.keptRanges = kKept;
    SpeedRegion fast;
    fast.startSec = kFastStart;
    fast.endSec = kFastEnd;
    fast.speed = 2;
    in.speedRegions = {fast};
    in.movieLength = in.duration = kLength;
    return *buildComposition(in);
}

VideoExportJob job(const QString& source, const QString& out) {
    VideoExportJob j;
    j.sourcePath = source;
    j.destination = out;
    j.composition = composition();
    j.fps = kFps;
    ExportCanvasInputs inputs;
    inputs.sourceSize = QSizeF(1920, 1080);
    inputs.showBackground = true;
    inputs.backgroundPadding = kPadding;
    auto settings = std::make_shared<VideoFrameSettings>();
    settings->canvas = exportCanvas(inputs, std::nullopt);
    settings->showBackground = true;
    settings->backgroundColor = kBackground;
    settings->duration = kLength;
    j.frameSettings = settings;
    j.renderSize = settings->canvas.renderSize;
    TrackDisabledRegion mute;
    mute.startSec = kMuteStart;
    mute.endSec = kMuteEnd;
    j.audio = {{1, mapSourceRangesToComposition({mute}, j.composition.timeMap, kLength)}, {2, {}}};
    return j;
}

struct Cost {
    double wall = 0;
    double cpu = 0;
};

std::optional<Cost> runOurs(const QString& source, const QString& out) {
    pinToFirstTwoCores(); // the stage threads inherit it
    const double cpuBefore = cpuSecondsOfProcess();
    QElapsedTimer timer;
    timer.start();
    QFuture<VideoExportResult> future = VideoExportSession::run(job(source, out));
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const Cost cost{double(timer.nsecsElapsed()) / 1e9, cpuSecondsOfProcess() - cpuBefore};
    if (!future.result().outcome.completed)
        return std::nullopt;
    return cost;
}

// The same composition as one ffmpeg filter graph over input `in`: [vout] and, with
// sound, [aout].
QString filterGraph(int in, bool sound) {
    const VideoExportComposition c = composition();
    QStringList video, system, mic;
    QString graph;
    int k = 0;
    for (const VideoExportTimeMapSegment& s : c.timeMap) {
        const double end = s.sourceStart + s.compDuration * s.speed;
        const QString range = QStringLiteral("start=%1:end=%2").arg(s.sourceStart).arg(end);
        graph += QStringLiteral("[%4:v]trim=%1,setpts=(PTS-STARTPTS)/%2[v%3];").arg(range).arg(s.speed).arg(k).arg(in);
        const QString tempo = s.speed == 1 ? QString() : QStringLiteral(",atempo=%1").arg(s.speed);
        if (sound) {
            graph += QStringLiteral("[%4:a:0]atrim=%1,asetpts=PTS-STARTPTS%2[s%3];").arg(range, tempo).arg(k).arg(in);
            graph += QStringLiteral("[%4:a:1]atrim=%1,asetpts=PTS-STARTPTS%2[m%3];").arg(range, tempo).arg(k).arg(in);
        }
        video << QStringLiteral("[v%1]").arg(k);
        system << QStringLiteral("[s%1]").arg(k);
        mic << QStringLiteral("[m%1]").arg(k);
        ++k;
    }
    TrackDisabledRegion mute;
    mute.startSec = kMuteStart;
    mute.endSec = kMuteEnd;
    const auto muted = mapSourceRangesToComposition({mute}, c.timeMap, kLength);
    graph += video.join(QString()) + QStringLiteral("concat=n=%1:v=1:a=0,pad=%2:%3:%4:%4:color=0x%5,fps=%6[vout]")
                                         .arg(k)
                                         .arg(1920 + 2 * kPadding)
                                         .arg(1080 + 2 * kPadding)
                                         .arg(kPadding)
                                         .arg(kBackground.name().mid(1))
                                         .arg(kFps);
    if (!sound)
        return graph;
    graph += QStringLiteral(";") + system.join(QString()) +
             QStringLiteral("concat=n=%1:v=0:a=1,volume=0:enable='between(t,%2,%3)'[sys];")
                                          .arg(k)
                                          .arg(muted.front().start)
                                          .arg(muted.front().end);
    graph += mic.join(QString()) + QStringLiteral("concat=n=%1:v=0:a=1[mic];").arg(k);
    graph += QStringLiteral("[sys][mic]amix=inputs=2:normalize=0[aout]");
    return graph;
}

QStringList ffmpegArguments(const QString& source, const QString& out) {
    const QString graph = filterGraph(0, true);
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), source,
                     QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), QStringLiteral("[vout]"),
                     QStringLiteral("-map"), QStringLiteral("[aout]"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                     QStringLiteral("-preset"), QStringLiteral("faster"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-color_range"), QStringLiteral("tv"), QStringLiteral("-colorspace"), QStringLiteral("bt709"),
                     QStringLiteral("-color_primaries"), QStringLiteral("bt709"), QStringLiteral("-color_trc"),
                     QStringLiteral("bt709"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                     QStringLiteral("192k"), QStringLiteral("-crf"), QStringLiteral("18"), QStringLiteral("-profile:v"),
                     QStringLiteral("high"), out};
    return args;
}

std::optional<Cost> runFfmpeg(const QString& source, const QString& out) {
    QStringList args{QStringLiteral("-c"), QStringLiteral("0,1"), QStringLiteral("ffmpeg")};
    args << ffmpegArguments(source, out);
    const auto cost = runProcess(QStringLiteral("taskset"), args);
    if (!cost)
        return std::nullopt;
    return Cost{cost->wallSeconds, cost->cpuSeconds};
}

double ssimOf(QProcess& ffmpeg) {
    const auto match = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// ffmpeg's output against its graph run without an encoder.
double ssimOfFfmpeg(const QString& source, const QString& out) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), out, QStringLiteral("-i"), source,
                                            QStringLiteral("-filter_complex"),
                                            filterGraph(1, false) + QStringLiteral(";[0:v][vout]ssim"), QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(-1);
    return ssimOf(ffmpeg);
}

// Our output against our compositor's frames of the same map, fed to ffmpeg raw.
double ssimOfOurs(const QString& source, const QString& out) {
    const VideoExportJob j = job(source, out);
    const VideoFrameCompositor compositor(j.frameSettings);
    auto reader = media::MediaReader::open(source);
    if (!reader)
        return -1;
    const QSize size = j.renderSize;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-i"), out, QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-s"),
                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("-r"), QString::number(kFps),
                  QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("-lavfi"), QStringLiteral("[0:v][1:v]ssim"),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForStarted())
        return -1;
    const ExportFrameClock clock = ExportFrameClock::make(kFps, j.composition.duration());
    for (std::int64_t i = 0; i < clock.frameCount(); ++i) {
        const double t = sourceTime(j.composition.timeMap, clock.frameTime(i));
        auto frame = (*reader)->frameAt(t + 1e-6);
        if (!frame)
            return -1;
        QImage drawn = compositor.render(frame->image, t);
        drawn.reinterpretAsFormat(QImage::Format_RGB32); // over black, as the encoder sees it
        for (int y = 0; y < drawn.height(); ++y)
            ffmpeg.write(reinterpret_cast<const char*>(drawn.constScanLine(y)), qint64(drawn.width()) * 4);
        while (ffmpeg.bytesToWrite() > 0)
            ffmpeg.waitForBytesWritten(-1);
    }
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(-1);
    return ssimOf(ffmpeg);
}

double megabytes(const QString& path) { return double(QFileInfo(path).size()) / (1024.0 * 1024.0); }

using Runner = std::optional<Cost> (*)(const QString&, const QString&);
using Quality = double (*)(const QString&, const QString&);

void measure(benchmark::State& state, Runner run, Quality quality) {
    const auto source = benchRecording(BenchRecording::minuteAt60fps);
    if (!source) {
        state.SkipWithError("the recording could not be written");
        return;
    }
    QTemporaryDir dir(QFileInfo(*source).absolutePath() + QStringLiteral("/export-XXXXXX"));
    const QString out = dir.filePath(QStringLiteral("edited.mp4"));
    Cost cost;
    for (auto _ : state) {
        QFile::remove(out);
        const auto measured = run(*source, out);
        if (!measured) {
            state.SkipWithError("the export failed");
            return;
        }
        cost = *measured;
        state.SetIterationTime(cost.wall);
    }
    state.counters["cpu_s"] = cost.cpu;
    state.counters["ssim"] = quality(*source, out);
    state.counters["output_MB"] = megabytes(out);
    ExportSizeEstimateInputs estimate;
    estimate.canvas = QSizeF(1920 + 2 * kPadding, 1080 + 2 * kPadding);
    estimate.length = composition().duration();
    estimate.fps = kFps;
    estimate.audio = true;
    state.counters["estimate_MB"] = double(estimatedExportFileSize(estimate).value_or(0)) / (1024.0 * 1024.0);
}

void BM_VideoExport_Ours(benchmark::State& state) { measure(state, &runOurs, &ssimOfOurs); }
BENCHMARK(BM_VideoExport_Ours)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_VideoExport_FfmpegGraph(benchmark::State& state) { measure(state, &runFfmpeg, &ssimOfFfmpeg); }
BENCHMARK(BM_VideoExport_FfmpegGraph)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
