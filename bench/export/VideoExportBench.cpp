// Exporting an edit of the 60 s 1080p60 recording with its two audio tracks: three trims,
// one stretch at double speed, the system track muted for five seconds, and 40 pixels of
// plain background around the picture. Beside it, the same composition as an ffmpeg
// filter graph (trim/setpts/concat, atrim/atempo/volume/amix, pad) with the same encoder
// settings, run as a whole process in the same run. Both are pinned to cores 0 and 1
// (VESK_BENCH_CORES names two others).
//
// Each output's quality is its SSIM against its own composition rendered losslessly,
// streamed into ffmpeg's ssim filter rather than written to disk (a lossless 2000 x 1160
// movie of a minute fills gigabytes). A libx264 -qp 0 file holds exactly the 4:2:0
// pictures its encoder was given, so the stream is those pictures: our compositor's
// frames of the same map turned into YUV 4:2:0 by the encoder's own BT.709 conversion for
// ours (ffmpeg left to convert BGRA itself would use its BT.601 default and count the
// matrix as loss), the same filter graph without an encoder, already 4:2:0, for ffmpeg's.
// The two compositions differ by their scaling filters, which the preview-equals-export
// test covers, so each is measured against itself. The size estimate the effects panel
// would show is reported beside the real file size.
//
// The watermark pair edits the 60 s 1080p30 recording: [10, 15) trimmed, 2x over [30, 40),
// the watermark at the bottom right, no other effect; ffmpeg lays the same watermark tile
// (a PNG) over its graph with overlay. The long pair exports ten minutes of the 1080p30
// recording with a trim and the watermark, ours twice in a row.
//
// A quick run (scripts/bench --quick) reports times, sizes and memory only, for runs that
// alternate the pairs several times. Every pair reports the process's resident set (ours: before, the highest during, and
// after the export, with the session's thread ended; ffmpeg: its peak) and the size
// estimate the effects panel would show beside the real file size.
//
// The estimate benchmark exports ten seconds of the screen recording and of the
// camera-like movie at each output height (720 to 2160 at 30 fps) and at 15 and 60 fps
// (1080), and reports the estimate beside each file.
//
// The webcam pair adds a 60 s 640 x 480 webcam movie laid in rounded at the bottom right
// and four annotations (text, arrow, callout, image) at different times. ffmpeg's graph
// gets our annotation bitmaps and the webcam mask as PNG files, so both compose the same
// layers: overlay with enable='between(t,...)' for each annotation, the webcam re-timed
// like the picture, scaled, cropped, alphamerged with the mask and overlaid. The looped
// still inputs never end, so every filter that meets one ends with its shortest input.

#include "BenchRecordings.h"
#include "ChildProcess.h"
#include "support/PeakMemory.h"
#include "support/Quick.h"

#include "export/MediaWatermark.h"
#include "export/video/ExportGeometry.h"
#include "foundation/AppLogger.h"
#include "export/video/ExportSizeSampler.h"
#include "export/video/WebcamMaskPreRenderer.h"
#include "export/video/VideoExportSession.h"
#include "export/video/VideoFrameCompositor.h"
#include "media/BgraToYuv420.h"
#include "media/MediaReader.h"
#include "video/RegionLists.h"
#include "video/model/VideoEditorVM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>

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

// The two cores both sides run on: 0 and 1, or VESK_BENCH_CORES ("2,3") to keep a long run
// beside another measurement.
QList<int> benchCores() {
    QList<int> cores;
    for (const QString& core : qEnvironmentVariable("VESK_BENCH_CORES", QStringLiteral("0,1")).split(QLatin1Char(',')))
        if (bool ok = false; core.toInt(&ok) >= 0 && ok)
            cores << core.toInt();
    return cores.size() == 2 ? cores : QList<int>{0, 1};
}

QString coreList() { return QStringLiteral("%1,%2").arg(benchCores()[0]).arg(benchCores()[1]); }

void pinToFirstTwoCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : benchCores())
        CPU_SET(core, &set);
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

// Sleeps in the event loop until the session's result, which it delivers there, has
// come. Spinning on processEvents instead would take one of the two cores the export is
// pinned to, and count in its CPU time.
void waitInEventLoop(const QFuture<VideoExportResult>& future) {
    QEventLoop loop;
    QFutureWatcher<VideoExportResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

struct Cost {
    double wall = 0;
    double cpu = 0;
    double peakMB = 0;                      // the highest resident set while it ran
    std::optional<double> rssBeforeMB;       // ours only: before it, and after it ended
    std::optional<double> rssAfterMB;
};

double residentMB(const char* field) { return double(statusKilobytes(field)) / 1024.0; }

// Runs an export of ours pinned to two cores, with its time and the resident set around it.
std::optional<Cost> runJob(const VideoExportJob& j) {
    pinToFirstTwoCores(); // the stage threads inherit it
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the high-water mark
    Cost cost;
    cost.rssBeforeMB = residentMB("VmRSS");
    const double cpuBefore = cpuSecondsOfProcess();
    QElapsedTimer timer;
    timer.start();
    QFuture<VideoExportResult> future = VideoExportSession::run(j);
    waitInEventLoop(future);
    cost.wall = double(timer.nsecsElapsed()) / 1e9;
    cost.cpu = cpuSecondsOfProcess() - cpuBefore;
    cost.peakMB = residentMB("VmHWM");
    // The session lets go of its pipeline once its result is delivered.
    QCoreApplication::processEvents();
    cost.rssAfterMB = residentMB("VmRSS");
    if (!future.result().outcome.completed) {
        // Why, from the application's log.
        for (const LogEntry& entry : AppLogger::shared().recentLogs())
            std::fprintf(stderr, "%s\n", qPrintable(entry.msg));
        return std::nullopt;
    }
    return cost;
}

std::optional<Cost> runOurs(const QString& source, const QString& out) { return runJob(job(source, out)); }

// Each segment of the map as a trim/setpts chain over input `in` ([v0], [v1], ...) and,
// with sound, atrim/asetpts/atempo chains of its two tracks ([s0]..., [m0]...): the
// graph's text, and the labels in order.
struct SegmentChains {
    QString graph;
    QStringList video, system, mic;
    int count = 0;
};

SegmentChains segmentChains(const VideoExportComposition& c, int in, bool sound) {
    SegmentChains chains;
    int& k = chains.count;
    for (const VideoExportTimeMapSegment& s : c.timeMap) {
        const double end = s.sourceStart + s.compDuration * s.speed;
        const QString range = QStringLiteral("start=%1:end=%2").arg(s.sourceStart).arg(end);
        chains.graph += QStringLiteral("[%4:v]trim=%1,setpts=(PTS-STARTPTS)/%2[v%3];").arg(range).arg(s.speed).arg(k).arg(in);
        const QString tempo = s.speed == 1 ? QString() : QStringLiteral(",atempo=%1").arg(s.speed);
        if (sound) {
            chains.graph += QStringLiteral("[%4:a:0]atrim=%1,asetpts=PTS-STARTPTS%2[s%3];").arg(range, tempo).arg(k).arg(in);
            chains.graph += QStringLiteral("[%4:a:1]atrim=%1,asetpts=PTS-STARTPTS%2[m%3];").arg(range, tempo).arg(k).arg(in);
        }
        chains.video << QStringLiteral("[v%1]").arg(k);
        chains.system << QStringLiteral("[s%1]").arg(k);
        chains.mic << QStringLiteral("[m%1]").arg(k);
        ++k;
    }
    return chains;
}

// The same composition as one ffmpeg filter graph over input `in`: [vout] and, with
// sound, [aout].
QString filterGraph(int in, bool sound) {
    const VideoExportComposition c = composition();
    const SegmentChains chains = segmentChains(c, in, sound);
    QString graph = chains.graph;
    const QStringList &video = chains.video, &system = chains.system, &mic = chains.mic;
    const int k = chains.count;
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
    QStringList args{QStringLiteral("-c"), coreList(), QStringLiteral("ffmpeg")};
    args << ffmpegArguments(source, out);
    const auto cost = runProcess(QStringLiteral("taskset"), args);
    if (!cost)
        return std::nullopt;
    return Cost{cost->wallSeconds, cost->cpuSeconds, cost->peakMB, {}, {}};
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

// An ssim run of `out` against raw 4:2:0 pictures of `size` written to its input; the
// pictures come from `next`, one per call, until it answers false.
double ssimAgainstPictures(const QString& out, QSize size, const std::function<bool(QImage&)>& next, int fps = kFps) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-i"), out, QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-s"),
                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("-r"), QString::number(fps),
                  QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("-lavfi"), QStringLiteral("[0:v][1:v]ssim"),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForStarted())
        return -1;
    const int w = size.width(), h = size.height();
    QByteArray yuv(qsizetype(w) * h * 3 / 2, Qt::Uninitialized);
    auto* y = reinterpret_cast<std::uint8_t*>(yuv.data());
    std::uint8_t* u = y + qsizetype(w) * h;
    std::uint8_t* v = u + qsizetype(w / 2) * (h / 2);
    QImage drawn;
    while (next(drawn)) {
        if (drawn.size() != size)
            return -1;
        // The encoder's conversion: alpha ignored, which is the premultiplied picture over black.
        media::convertBgraToYuv420Bt709(drawn.constBits(), int(drawn.bytesPerLine()), w, h, y, w, u, w / 2, v, w / 2);
        ffmpeg.write(yuv);
        while (ffmpeg.bytesToWrite() > 0)
            ffmpeg.waitForBytesWritten(-1);
    }
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(-1);
    return ssimOf(ffmpeg);
}

// Our output against our compositor's frames of the same job (see ssimAgainstPictures).
double ssimOfJob(const VideoExportJob& j) {
    const VideoFrameCompositor compositor(j.frameSettings);
    auto reader = media::MediaReader::open(j.sourcePath, VideoExportSession::sourceReaderOptions());
    if (!reader)
        return -1;
    const ExportFrameClock clock = ExportFrameClock::make(j.fps, j.composition.duration());
    std::int64_t i = 0;
    return ssimAgainstPictures(j.destination, j.renderSize, [&](QImage& drawn) {
        if (i >= clock.frameCount())
            return false;
        const double t = sourceTime(j.composition.timeMap, clock.frameTime(i++));
        auto frame = (*reader)->frameAt(t + 1e-6);
        if (!frame)
            return false;
        drawn = compositor.render(frame->image, t);
        return true;
    }, j.fps);
}

// Our output against our compositor's frames of the same map.
double ssimOfOurs(const QString& source, const QString& out) { return ssimOfJob(job(source, out)); }

double megabytes(const QString& path) { return double(QFileInfo(path).size()) / (1024.0 * 1024.0); }

using Runner = std::function<std::optional<Cost>(const QString&, const QString&)>;
using Quality = std::function<double(const QString&, const QString&)>;

void reportMemory(benchmark::State& state, const Cost& cost) {
    state.counters["peak_MB"] = cost.peakMB;
    if (cost.rssBeforeMB)
        state.counters["rss_before_MB"] = *cost.rssBeforeMB;
    if (cost.rssAfterMB)
        state.counters["rss_after_MB"] = *cost.rssAfterMB;
}

// The job whose size the effects panel would estimate, measured as it measures it.
using EstimatedJob = std::function<VideoExportJob(const QString& source, const QString& out)>;

void reportEstimate(benchmark::State& state, const VideoExportJob& j) {
    pinToFirstTwoCores();
    QElapsedTimer timer;
    timer.start();
    const auto sample = ExportSizeSampler::sample(j, {});
    state.counters["estimate_s"] = double(timer.nsecsElapsed()) / 1e9;
    if (!sample)
        return;
    ExportSizeEstimateInputs in;
    in.canvas = QSizeF(j.renderSize);
    in.length = j.composition.duration();
    in.fps = j.fps;
    in.audio = !j.audio.empty();
    in.sample = *sample;
    const double estimate = double(estimatedExportFileSize(in).value_or(0));
    state.counters["estimate_MB"] = estimate / (1024.0 * 1024.0);
    state.counters["estimate_ratio"] = estimate / double(QFileInfo(j.destination).size());
}

void measureOnSource(benchmark::State& state, const std::optional<QString>& source, Runner run, Quality quality,
                     const EstimatedJob& estimated = {}) {
    if (!source) {
        state.SkipWithError("the source movie could not be written");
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
    reportMemory(state, cost);
    state.counters["output_MB"] = megabytes(out);
    // A quick run measures the time alone, so that it can alternate the pairs often.
    if (quickRun())
        return;
    if (quality)
        state.counters["ssim"] = quality(*source, out);
    if (estimated)
        reportEstimate(state, estimated(*source, out));
}

void measureOn(benchmark::State& state, BenchRecording recording, Runner run, Quality quality,
               const EstimatedJob& estimated = {}) {
    measureOnSource(state, benchRecording(recording), run, quality, estimated);
}

void measure(benchmark::State& state, Runner run, Quality quality, const EstimatedJob& estimated = {}) {
    measureOn(state, BenchRecording::minuteAt60fps, run, quality, estimated);
}

void BM_VideoExport_Ours(benchmark::State& state) { measure(state, &runOurs, &ssimOfOurs, &job); }
BENCHMARK(BM_VideoExport_Ours)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_VideoExport_FfmpegGraph(benchmark::State& state) { measure(state, &runFfmpeg, &ssimOfFfmpeg); }
BENCHMARK(BM_VideoExport_FfmpegGraph)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// ----- The watermark on the 1080p30 recording, and a long export ------------------------

constexpr int kFps30 = 30;

VideoExportComposition trimmedAndFast(double length, std::vector<ExportTimeRange> kept, std::optional<ExportTimeRange> fast) {
    VideoExportCompositionInputs in;
    in.keptRanges = std::move(kept);
    if (fast) {
        SpeedRegion region;
        region.startSec = fast->start;
        region.endSec = fast->end;
        region.speed = 2;
        in.speedRegions = {region};
    }
    in.movieLength = in.duration = length;
    return *buildComposition(in);
}

// The tile the export lays over a 1920 x 1080 frame, and the same as a PNG for ffmpeg.
const MediaWatermark::Tile& watermarkTile() {
    static const MediaWatermark::Tile tile = MediaWatermark::videoOverlay(QSize(1920, 1080), 0);
    return tile;
}

QString watermarkPng(const QString& source) {
    const QString png = QFileInfo(source).absolutePath() + QStringLiteral("/watermark.png");
    watermarkTile().image.save(png);
    return png;
}

VideoExportJob watermarkJob(const QString& source, const QString& out, VideoExportComposition composition, double length) {
    VideoExportJob j;
    j.sourcePath = source;
    j.destination = out;
    j.composition = std::move(composition);
    j.fps = kFps30;
    ExportCanvasInputs inputs;
    inputs.sourceSize = QSizeF(1920, 1080);
    auto settings = std::make_shared<VideoFrameSettings>();
    settings->canvas = exportCanvas(inputs, std::nullopt);
    settings->duration = length;
    settings->watermark = watermarkTile().image;
    settings->watermarkRect = watermarkTile().rect;
    j.frameSettings = settings;
    j.renderSize = settings->canvas.renderSize;
    j.audio = {{1, {}}, {2, {}}};
    return j;
}

// A composition as trim/setpts and atrim/atempo chains over input `in`, concatenated and
// laid under the watermark (input `mark`): [vout] and, with sound, [aout] (both tracks mixed).
QString watermarkGraph(const VideoExportComposition& c, int in, int mark, bool sound) {
    const SegmentChains chains = segmentChains(c, in, sound);
    QString graph = chains.graph;
    const QStringList &video = chains.video, &system = chains.system, &mic = chains.mic;
    const int k = chains.count;
    const QRect at = watermarkTile().rect;
    graph += video.join(QString()) + QStringLiteral("concat=n=%1:v=1:a=0,fps=%2[cut];[cut][%3:v]overlay=%4:%5[vout]")
                                         .arg(k)
                                         .arg(kFps30)
                                         .arg(mark)
                                         .arg(at.x())
                                         .arg(at.y());
    if (!sound)
        return graph;
    graph += QStringLiteral(";") + system.join(QString()) + QStringLiteral("concat=n=%1:v=0:a=1[sys];").arg(k);
    graph += mic.join(QString()) + QStringLiteral("concat=n=%1:v=0:a=1[mic];").arg(k);
    graph += QStringLiteral("[sys][mic]amix=inputs=2:normalize=0[aout]");
    return graph;
}

std::optional<Cost> runFfmpegWatermark(const QString& source, const QString& out, const VideoExportComposition& c) {
    QStringList args{QStringLiteral("-c"), coreList(), QStringLiteral("ffmpeg"), QStringLiteral("-v"),
                     QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-i"),
                     watermarkPng(source)};
    QStringList encode = ffmpegArguments(source, out);
    encode = encode.mid(encode.indexOf(QStringLiteral("-c:v")));
    args << QStringLiteral("-filter_complex") << watermarkGraph(c, 0, 1, true) << QStringLiteral("-map") << QStringLiteral("[vout]")
         << QStringLiteral("-map") << QStringLiteral("[aout]") << encode;
    const auto cost = runProcess(QStringLiteral("taskset"), args);
    if (!cost)
        return std::nullopt;
    return Cost{cost->wallSeconds, cost->cpuSeconds, cost->peakMB, {}, {}};
}


constexpr double kMinute = 60;
VideoExportComposition minuteEdit() { return trimmedAndFast(kMinute, {{0, 10}, {15, kMinute}}, ExportTimeRange{30, 40}); }

void BM_VideoExportWatermark_Ours(benchmark::State& state) {
    measureOn(
        state, BenchRecording::minuteAt30fps,
        [](const QString& source, const QString& out) { return runJob(watermarkJob(source, out, minuteEdit(), kMinute)); },
        [](const QString& source, const QString& out) { return ssimOfJob(watermarkJob(source, out, minuteEdit(), kMinute)); },
        [](const QString& source, const QString& out) { return watermarkJob(source, out, minuteEdit(), kMinute); });
}
BENCHMARK(BM_VideoExportWatermark_Ours)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_VideoExportWatermark_FfmpegGraph(benchmark::State& state) {
    measureOn(
        state, BenchRecording::minuteAt30fps,
        [](const QString& source, const QString& out) { return runFfmpegWatermark(source, out, minuteEdit()); },
        [](const QString& source, const QString& out) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-hide_banner"), QStringLiteral("-i"), out, QStringLiteral("-i"), source,
                          QStringLiteral("-i"), watermarkPng(source), QStringLiteral("-filter_complex"),
                          watermarkGraph(minuteEdit(), 1, 2, false) + QStringLiteral(";[0:v][vout]ssim"), QStringLiteral("-f"),
                          QStringLiteral("null"), QStringLiteral("-")});
            ffmpeg.waitForFinished(-1);
            return ssimOf(ffmpeg);
        });
}
BENCHMARK(BM_VideoExportWatermark_FfmpegGraph)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// Ten minutes with one trim and the watermark: ours twice in a row (the resident set after
// each), ffmpeg once.
constexpr double kTenMinutes = 600;
VideoExportComposition longEdit() { return trimmedAndFast(kTenMinutes, {{0, 60}, {70, kTenMinutes}}, std::nullopt); }

void BM_VideoExportLong_Ours(benchmark::State& state) {
    std::optional<double> afterFirst;
    measureOn(
        state, BenchRecording::tenMinutesKeyEvery2s,
        [&afterFirst](const QString& source, const QString& out) -> std::optional<Cost> {
            auto first = runJob(watermarkJob(source, out, longEdit(), kTenMinutes));
            if (!first)
                return first;
            afterFirst = first->rssAfterMB;
            QFile::remove(out);
            auto second = runJob(watermarkJob(source, out, longEdit(), kTenMinutes));
            if (second)
                second->peakMB = std::max(second->peakMB, first->peakMB);
            return second;
        },
        nullptr, [](const QString& source, const QString& out) { return watermarkJob(source, out, longEdit(), kTenMinutes); });
    if (afterFirst)
        state.counters["rss_after_first_MB"] = *afterFirst;
}
BENCHMARK(BM_VideoExportLong_Ours)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_VideoExportLong_FfmpegGraph(benchmark::State& state) {
    measureOn(
        state, BenchRecording::tenMinutesKeyEvery2s,
        [](const QString& source, const QString& out) { return runFfmpegWatermark(source, out, longEdit()); }, nullptr);
}
BENCHMARK(BM_VideoExportLong_FfmpegGraph)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// ----- Camera-like content: the estimate where every frame is new -------------------------

constexpr double kCameraSeconds = 20;

// 20 s of 1080p30 with detail everywhere, moving, and sensor noise in every frame, as a
// camera's file holds it (H.264 at a high quality), made once beside the recordings.
std::optional<QString> cameraMovie() {
    const auto recording = benchRecording(BenchRecording::minuteAt30fps);
    if (!recording)
        return std::nullopt;
    const QString path = QFileInfo(*recording).absolutePath() + QStringLiteral("/camera-like.mp4");
    if (QFileInfo::exists(path))
        return path;
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("mandelbrot=s=1920x1080:r=30,noise=alls=8:allf=t+u"), QStringLiteral("-t"),
                QString::number(kCameraSeconds), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
                QStringLiteral("16"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), path + QStringLiteral(".part.mp4")});
    if (!make.waitForFinished(-1) || make.exitCode() != 0 || !QFile::rename(path + QStringLiteral(".part.mp4"), path))
        return std::nullopt;
    return path;
}

VideoExportJob cameraJob(const QString& source, const QString& out) {
    VideoExportJob j;
    j.sourcePath = source;
    j.destination = out;
    j.composition = trimmedAndFast(kCameraSeconds, {{0, kCameraSeconds}}, std::nullopt);
    j.fps = kFps30;
    j.renderSize = QSize(1920, 1080);
    return j;
}

void BM_VideoExportCamera_Ours(benchmark::State& state) {
    measureOnSource(
        state, cameraMovie(), [](const QString& source, const QString& out) { return runJob(cameraJob(source, out)); },
        nullptr, &cameraJob);
}
BENCHMARK(BM_VideoExportCamera_Ours)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// ----- The estimate at each output height and frame rate ---------------------------------

// Ten seconds of the screen recording or of the camera-like movie, exported at one of the
// output heights and frame rates the effects panel offers: the estimate beside the file.
constexpr double kPresetSeconds = 10;

VideoExportJob presetJob(const QString& source, const QString& out, double movieLength, int height, int fps) {
    VideoExportJob j;
    j.sourcePath = source;
    j.destination = out;
    j.composition = trimmedAndFast(movieLength, {{0, kPresetSeconds}}, std::nullopt);
    j.fps = fps;
    ExportCanvasInputs inputs;
    inputs.sourceSize = QSizeF(1920, 1080);
    auto settings = std::make_shared<VideoFrameSettings>();
    settings->canvas = exportCanvas(inputs, height);
    settings->duration = movieLength;
    j.frameSettings = settings;
    j.renderSize = settings->canvas.renderSize;
    return j;
}

// Arguments: content (0 the screen recording, 1 camera-like), output height, frame rate.
void BM_VideoExportEstimate(benchmark::State& state) {
    const bool camera = state.range(0) == 1;
    const int height = int(state.range(1)), fps = int(state.range(2));
    const double length = camera ? kCameraSeconds : kMinute;
    const EstimatedJob j = [=](const QString& source, const QString& out) { return presetJob(source, out, length, height, fps); };
    measureOnSource(
        state, camera ? cameraMovie() : benchRecording(BenchRecording::minuteAt30fps),
        [&j](const QString& source, const QString& out) { return runJob(j(source, out)); }, nullptr, j);
    state.SetLabel(camera ? "camera-like" : "screen");
}
BENCHMARK(BM_VideoExportEstimate)
    ->ArgsProduct({{0, 1}, {720, 1080, 1440, 2160}, {30}})
    ->ArgsProduct({{0, 1}, {1080}, {15, 60}})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

// ----- With the webcam and annotations --------------------------------------------------

struct Annotated {
    AnnotationRegion region;
    QString png; // the bitmap as ffmpeg reads it
};

// The output time of source time `s` (inside a kept range).
double outputTime(const VideoExportTimeMap& map, double s) {
    for (const VideoExportTimeMapSegment& segment : map)
        if (segment.sourceStart <= s && s <= segment.sourceStart + segment.compDuration * segment.speed)
            return segment.compStart + (s - segment.sourceStart) / segment.speed;
    return 0;
}

struct WebcamScene {
    QString webcam;
    QString mask;
    std::vector<Annotated> annotations;
    AnnotationImages images;
    QRect webcamRect; // y-down, render pixels
};

// The webcam movie, the annotation bitmaps and the mask, written beside the recording once.
std::optional<WebcamScene> webcamScene(const QString& source) {
    const QString folder = QFileInfo(source).absolutePath() + QStringLiteral("/webcam-scene");
    QDir().mkpath(folder);
    WebcamScene scene;
    scene.webcam = folder + QStringLiteral("/webcam.mp4");
    if (!QFileInfo::exists(scene.webcam)) {
        QProcess make;
        make.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("testsrc2=s=640x480:r=30:d=60"), QStringLiteral("-c:v"),
                                              QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                              QStringLiteral("yuv420p"), scene.webcam});
        if (!make.waitForFinished(-1) || make.exitCode() != 0)
            return std::nullopt;
    }
    QImage logo(320, 200, QImage::Format_ARGB32);
    logo.fill(QColor(40, 110, 200));
    QPainter(&logo).fillRect(QRect(40, 40, 240, 120), QColor(250, 250, 250));
    logo.save(folder + QStringLiteral("/logo.png"));

    const auto region = [](AnnotationKind kind, double start, double end, QRectF rect) {
        AnnotationRegion r;
        r.kind = kind;
        r.startSec = start;
        r.endSec = end;
        r.rect = rect;
        r.colorRGBA = {1, 0.8, 0.1, 1};
        r.fontSize = 36;
        return r;
    };
    AnnotationRegion text = region(AnnotationKind::text, 1, 4, {0.05, 0.8, 0.3, 0.1});
    text.text = QStringLiteral("Watch this");
    AnnotationRegion arrow = region(AnnotationKind::arrow, 12, 16, {0.4, 0.4, 0.2, 0.2});
    AnnotationRegion callout = region(AnnotationKind::callout, 25, 30, {0.1, 0.1, 0.25, 0.25});
    callout.text = QStringLiteral("Here");
    AnnotationRegion image = region(AnnotationKind::image, 47, 52, {0.6, 0.5, 0.25, 0.25});
    image.imageFileName = QStringLiteral("logo.png");
    const std::vector<AnnotationRegion> regions{text, arrow, callout, image};
    scene.images = VideoEditorVM::renderAnnotationImages(regions, folder);
    int k = 0;
    for (const AnnotationRegion& r : regions) {
        const QString png = folder + QStringLiteral("/annotation-%1.png").arg(k++);
        scene.images.at(r.id).save(png);
        scene.annotations.push_back({r, png});
    }
    WebcamLayout layout;
    layout.maskShape = WebcamMaskShape::rounded;
    layout.sizePreset = WebcamSizePreset::medium;
    const QSize render = job(source, QString()).renderSize;
    const QRectF box = webcamOverlayRect(layout, render.width(), render.height());
    scene.webcamRect = QRect(int(box.x()), int(render.height() - box.y() - box.height()), int(box.width()), int(box.height()));
    scene.mask = folder + QStringLiteral("/mask.png");
    WebcamMaskPreRenderer::makeMaskImage(layout.maskShape, QSizeF(scene.webcamRect.size()), 12).save(scene.mask);
    return scene;
}

VideoExportJob webcamJob(const QString& source, const QString& out, const WebcamScene& scene) {
    VideoExportJob j = job(source, out);
    auto settings = std::make_shared<VideoFrameSettings>(*j.frameSettings);
    for (const Annotated& a : scene.annotations)
        settings->annotationRegions.push_back(a.region);
    settings->annotationImages = scene.images;
    WebcamOverlay overlay;
    overlay.rect = scene.webcamRect;
    overlay.shape = WebcamMaskShape::rounded;
    overlay.maskAlpha = WebcamMaskPreRenderer::maskAlpha(QImage(scene.mask));
    settings->webcam = overlay;
    j.frameSettings = settings;
    VideoExportWebcam cam;
    cam.path = scene.webcam;
    cam.composition = j.composition; // a webcam as long as the recording: the same timeline
    cam.end = kLength;
    cam.decodeWidth = WebcamMaskPreRenderer::decodeWidth(QSize(640, 480), overlay.rect.size());
    j.webcam = cam;
    return j;
}

const WebcamScene& sharedScene(const QString& source) {
    static const std::optional<WebcamScene> scene = webcamScene(source);
    return *scene;
}

std::optional<Cost> runOursWithWebcam(const QString& source, const QString& out) {
    return runJob(webcamJob(source, out, sharedScene(source)));
}

// The main graph's [vout] with the webcam (input `cam`), its mask (input `mask`) and the
// annotation bitmaps (inputs `firstAnnotation`...) laid over it: [wout].
QString webcamGraph(int in, int cam, int mask, int firstAnnotation, bool sound, const QString& source) {
    const WebcamScene& scene = sharedScene(source);
    const VideoExportJob j = webcamJob(source, QString(), scene);
    const VideoExportComposition c = j.composition;
    QString graph = filterGraph(in, sound) + QStringLiteral(";");
    QStringList parts;
    int k = 0;
    for (const VideoExportTimeMapSegment& s : c.timeMap) {
        const double end = s.sourceStart + s.compDuration * s.speed;
        graph += QStringLiteral("[%1:v]trim=start=%2:end=%3,setpts=(PTS-STARTPTS)/%4[c%5];")
                     .arg(cam).arg(s.sourceStart).arg(end).arg(s.speed).arg(k);
        parts << QStringLiteral("[c%1]").arg(k++);
    }
    const QRect r = j.frameSettings->webcam->rect;
    graph += parts.join(QString()) +
             QStringLiteral("concat=n=%1:v=1:a=0,fps=%2,scale=%3:%4:force_original_aspect_ratio=increase,crop=%3:%4,format=rgba[cs];")
                 .arg(k).arg(kFps).arg(r.width()).arg(r.height());
    graph += QStringLiteral("[%1:v]format=gray,scale=%2:%3[m];[cs][m]alphamerge=shortest=1[cm];").arg(mask).arg(r.width()).arg(r.height());
    QString current = QStringLiteral("[vout]");
    const QSizeF content(1920, 1080);
    int n = 0;
    for (const Annotated& a : scene.annotations) {
        const QRectF target = yUpFractionToPixels(a.region.rect, QRectF(QPointF(0, 0), content));
        const QString label = QStringLiteral("[a%1]").arg(n);
        graph += QStringLiteral("[%1:v]scale=%2:%3,format=rgba[i%4];%5[i%4]overlay=%6:%7:shortest=1:enable='between(t,%8,%9)'%10;")
                     .arg(firstAnnotation + n)
                     .arg(qRound(target.width()))
                     .arg(qRound(target.height()))
                     .arg(n)
                     .arg(current)
                     .arg(qRound(target.x()) + kPadding)
                     .arg(qRound(target.y()) + kPadding)
                     .arg(outputTime(c.timeMap, a.region.startSec))
                     .arg(outputTime(c.timeMap, a.region.endSec))
                     .arg(label);
        current = label;
        ++n;
    }
    graph += current + QStringLiteral("[cm]overlay=%1:%2:shortest=1[wout]").arg(r.x()).arg(r.y());
    return graph;
}

QStringList stillInputs(const QString& source) {
    const WebcamScene& scene = sharedScene(source);
    QStringList args{QStringLiteral("-i"), scene.webcam, QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-i"),
                     scene.mask};
    for (const Annotated& a : scene.annotations)
        args << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-i") << a.png;
    return args;
}

std::optional<Cost> runFfmpegWithWebcam(const QString& source, const QString& out) {
    QStringList args{QStringLiteral("-c"), coreList(), QStringLiteral("ffmpeg"), QStringLiteral("-v"),
                     QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), source};
    args << stillInputs(source);
    QStringList encode = ffmpegArguments(source, out);
    // Everything after the graph and its maps: the encoder settings.
    encode = encode.mid(encode.indexOf(QStringLiteral("-c:v")));
    args << QStringLiteral("-filter_complex") << webcamGraph(0, 1, 2, 3, true, source) << QStringLiteral("-map")
         << QStringLiteral("[wout]") << QStringLiteral("-map") << QStringLiteral("[aout]") << encode;
    const auto cost = runProcess(QStringLiteral("taskset"), args);
    if (!cost)
        return std::nullopt;
    return Cost{cost->wallSeconds, cost->cpuSeconds, cost->peakMB, {}, {}};
}

double ssimOfFfmpegWithWebcam(const QString& source, const QString& out) {
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-i"), out, QStringLiteral("-i"), source};
    args << stillInputs(source);
    args << QStringLiteral("-filter_complex") << webcamGraph(1, 2, 3, 4, false, source) + QStringLiteral(";[0:v][wout]ssim")
         << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    ffmpeg.waitForFinished(-1);
    return ssimOf(ffmpeg);
}

double ssimOfOursWithWebcam(const QString& source, const QString& out) {
    const VideoExportJob j = webcamJob(source, out, sharedScene(source));
    const VideoFrameCompositor compositor(j.frameSettings);
    auto reader = media::MediaReader::open(source, VideoExportSession::sourceReaderOptions());
    media::MediaReader::Options options;
    options.maxWidth = j.webcam->decodeWidth;
    auto cam = media::MediaReader::open(j.webcam->path, options);
    if (!reader || !cam)
        return -1;
    const ExportFrameClock clock = ExportFrameClock::make(kFps, j.composition.duration());
    std::int64_t i = 0;
    return ssimAgainstPictures(out, j.renderSize, [&](QImage& drawn) {
        if (i >= clock.frameCount())
            return false;
        const double t = sourceTime(j.composition.timeMap, clock.frameTime(i++));
        auto frame = (*reader)->frameAt(t + 1e-6);
        auto webcam = (*cam)->frameAt(t + 1e-6);
        if (!frame || !webcam)
            return false;
        drawn = compositor.renderWithWebcam(frame->image, t, webcam->image);
        return true;
    });
}

void BM_VideoExportWebcam_Ours(benchmark::State& state) {
    measure(state, &runOursWithWebcam, &ssimOfOursWithWebcam,
            [](const QString& source, const QString& out) { return webcamJob(source, out, sharedScene(source)); });
}
BENCHMARK(BM_VideoExportWebcam_Ours)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_VideoExportWebcam_FfmpegGraph(benchmark::State& state) {
    measure(state, &runFfmpegWithWebcam, &ssimOfFfmpegWithWebcam);
}
BENCHMARK(BM_VideoExportWebcam_FfmpegGraph)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
