/*
 * Compares GIF exports of one short clip, made by GifExporter and by several ffmpeg palette filter
 * chains, for time, file size and likeness to the source. Each benchmark first ensures the clip
 * exists, then times whole exports by hand and passes those times to the library. After the loop,
 * report or the side-by-side benchmark turns the times into medians and measures the last GIF
 * written with gifSsim. That function decodes the GIF to raw frames and has ffmpeg compare them
 * with reference frames, which are made once per scaling filter and kept in the work folder.
 */
#include "UiClip.h"

#include "export/gif/GifExporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace vesk;

// A fixed folder that is not removed at exit, so the clip and the reference frames can be found
// again by later benchmarks and runs.
QString workDir() {
    const QString dir = QDir::tempPath() + QStringLiteral("/vesk-bench-media");
    QDir().mkpath(dir);
    return dir;
}
QString clipPath() { return workDir() + QStringLiteral("/ui-clip-1080p30-10s.mp4"); }

// The length and rate passed here are also spelled out in the clip's file name and should change
// together with it. On failure the benchmark is already marked as skipped, and the caller only has
// to return.
bool ensureClip(benchmark::State& state) {
    if (auto failure = bench::writeUiClip(clipPath(), 10.0, 30)) {
        state.SkipWithError(failure->toStdString().c_str());
        return false;
    }
    return true;
}

// True only when the program started, ended normally within ten minutes and returned 0. The error
// output is handed over on failure as well, so the caller can show why.
bool runProcess(const QString& program, const QStringList& arguments, QByteArray* errorOutput = nullptr) {
    QProcess process;
    process.start(program, arguments);
    const bool ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (errorOutput)
        *errorOutput = process.readAllStandardError();
    return ok;
}

// The source frames at the GIF's size and rate, the reference every GIF is compared to,
// scaled by ffmpeg with `filter`: Lanczos (which no candidate uses; it favours the
// sharper bicubic of ffmpeg's own GIF) and area averaging (our reader's filter).
QString referenceFrames(const QString& filter) {
    // The filter is part of the name, so the two references lie side by side. An existing file is
    // used as it is: after a change to the clip, the size or the rate, it has to be deleted by
    // hand.
    const QString raw = workDir() + QStringLiteral("/reference-720-15-%1.rgb").arg(filter);
    if (!QFile::exists(raw))
        runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), clipPath(),
                                              QStringLiteral("-vf"), QStringLiteral("fps=15,scale=720:-1:flags=") + filter,
                                              QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                              QStringLiteral("rgb24"), raw});
    return raw;
}

// SSIM (ffmpeg's filter, "All") of a GIF's frames, composited as a viewer shows them,
// against the reference frames, one to one.
double gifSsim(const QString& gif, const QString& filter) {
    // Raw frames are large, 720 * 405 * 3 = 874,800 bytes each, so this file is removed once it
    // has been compared.
    const QString raw = gif + QStringLiteral(".rgb");
    // With passthrough each GIF frame is written once, whatever its delay; ffmpeg would otherwise
    // repeat or drop frames to hold a steady rate and the pairing by position would shift.
    if (!runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), gif,
                                               QStringLiteral("-vsync"), QStringLiteral("passthrough"), QStringLiteral("-f"),
                                               QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), raw}))
        return NAN;
    QByteArray log;
    QProcess process;
    // Raw video has no header, so size and pixel format must be stated for both inputs; 405 is
    // what scale=720:-1 yields for a 16:9 clip. Neither input names a rate, so both get the same
    // default and frames pair up by position. The log level is left alone here because ffmpeg
    // prints the SSIM summary as information, which "-v error" would hide.
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                   QStringLiteral("-s"), QStringLiteral("720x405"), QStringLiteral("-i"), raw, QStringLiteral("-f"), QStringLiteral("rawvideo"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-s"), QStringLiteral("720x405"), QStringLiteral("-i"),
                   referenceFrames(filter), QStringLiteral("-lavfi"), QStringLiteral("ssim"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    process.waitForFinished(600000);
    log = process.readAllStandardError();
    QFile::remove(raw);
    // The summary ends in something like "All:0.981234 (17.26)", of which 0.981234 is captured.
    // When the comparison failed there is no match and the result is NAN, not a low score.
    const auto match = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(QString::fromUtf8(log));
    return match.hasMatch() ? match.captured(1).toDouble() : NAN;
}

// ffmpeg turning the clip into `gif` with `filters`, as a whole process.
bool runFfmpegGif(const QString& filters, const QString& gif, benchmark::State& state) {
    QByteArray errors;
    if (runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                                              clipPath(), QStringLiteral("-vf"), filters, gif},
                   &errors))
        return true;
    state.SkipWithError(errors.constData());
    return false;
}

// Sorts the caller's times in place and needs at least one. With three iterations the median is
// element 1; an even count would take the upper of the middle two. It runs after the timing loop,
// so the SSIM passes do not count as export time.
void report(benchmark::State& state, const QString& gif, std::vector<double>& seconds) {
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_s"] = seconds[seconds.size() / 2];
    state.counters["size_KB"] = double(QFileInfo(gif).size()) / 1024.0;
    state.counters["ssim_lanczos"] = gifSsim(gif, QStringLiteral("lanczos"));
    state.counters["ssim_area"] = gifSsim(gif, QStringLiteral("area"));
}

// ffmpeg as a whole process with a given palette filter chain.
void ffmpegGif(benchmark::State& state, const QString& name, const QString& filters) {
    if (!ensureClip(state))
        return;
    const QString gif = workDir() + QStringLiteral("/") + name + QStringLiteral(".gif");
    std::vector<double> seconds;
    for (auto _ : state) {
        // The time includes starting the ffmpeg process and decoding the clip, as the whole export
        // is what is compared.
        QElapsedTimer timer;
        timer.start();
        if (!runFfmpegGif(filters, gif, state))
            return;
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        state.SetIterationTime(seconds.back());
    }
    report(state, gif, seconds);
}

// The frames are split in two: one branch is read to the end to build a single palette from all
// pixels, the other is then mapped to it with error diffusion.
void BM_GifReference_FfmpegPaletteuseSierra2_4a(benchmark::State& state) {
    ffmpegGif(state, QStringLiteral("ffmpeg-sierra"),
              QStringLiteral("fps=15,scale=720:-1,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a"));
}
// As the reference but without dithering, which shows what the error diffusion costs in size and
// gains in likeness.
void BM_GifCandidate_FfmpegPaletteuseNoDither(benchmark::State& state) {
    ffmpegGif(state, QStringLiteral("ffmpeg-none"),
              QStringLiteral("fps=15,scale=720:-1,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none"));
}
// stats_mode=single makes a palette for every frame, and new=1 has paletteuse take up each one;
// without it the first palette would serve throughout.
void BM_GifCandidate_FfmpegPerFramePalettes(benchmark::State& state) {
    ffmpegGif(state, QStringLiteral("ffmpeg-per-frame"),
              QStringLiteral("fps=15,scale=720:-1,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none"));
}
// The palette is weighted toward pixels that change between frames, and only the rectangle around
// the changes is processed. The ordered Bayer pattern depends on position alone, so still areas
// dither the same way in each frame.
void BM_GifCandidate_FfmpegDiffPaletteBayerRectangles(benchmark::State& state) {
    ffmpegGif(state, QStringLiteral("ffmpeg-bayer-rect"),
              QStringLiteral("fps=15,scale=720:-1,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle"));
}

// Our export engine (reader, colour reduction, differencing, writer, temporary file and
// rename) with the given settings; no watermark, as in ffmpeg's GIF.
void ourGif(benchmark::State& state, const QString& name, GifAnimationEncoder::Settings settings) {
    if (!ensureClip(state))
        return;
    const QString gif = workDir() + QStringLiteral("/") + name + QStringLiteral(".gif");
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // 15 and 720 repeat the fps and scale of the ffmpeg chains. They must stay equal, since
        // gifSsim compares frames of that size one to one.
        const ExportOutcome outcome = GifExporter::exportGif(clipPath(), gif, GifExportOptions{15, 720, 0}, 300, {}, settings);
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        if (!outcome.completed) {
            state.SkipWithError("export failed");
            return;
        }
        state.SetIterationTime(seconds.back());
    }
    report(state, gif, seconds);
}

// The goal: the engine as it ships beside the reference, alternating in every iteration
// so both meet the same machine load.
void BM_GifExport_OursBesideFfmpegReference(benchmark::State& state) {
    if (!ensureClip(state))
        return;
    const QString ours = workDir() + QStringLiteral("/chosen-ours.gif");
    const QString reference = workDir() + QStringLiteral("/chosen-ffmpeg.gif");
    // The same chain as in BM_GifReference_FfmpegPaletteuseSierra2_4a; a change to one belongs in
    // the other.
    const QString filters =
        QStringLiteral("fps=15,scale=720:-1,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a");
    std::vector<double> ourSeconds, referenceSeconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!runFfmpegGif(filters, reference, state))
            return;
        referenceSeconds.push_back(timer.nsecsElapsed() / 1e9);
        // Restarted so that ffmpeg's share of the iteration is not counted as ours.
        timer.restart();
        const ExportOutcome outcome = GifExporter::exportGif(clipPath(), ours, GifExportOptions{15, 720, 0}, 300, {}, {});
        ourSeconds.push_back(timer.nsecsElapsed() / 1e9);
        if (!outcome.completed) {
            state.SkipWithError("export failed");
            return;
        }
        // Only our time becomes the benchmark's own figure; ffmpeg's appears in the ffmpeg_s
        // counter.
        state.SetIterationTime(ourSeconds.back());
    }
    std::sort(ourSeconds.begin(), ourSeconds.end());
    std::sort(referenceSeconds.begin(), referenceSeconds.end());
    const double ourSize = double(QFileInfo(ours).size());
    const double referenceSize = double(QFileInfo(reference).size());
    state.counters["ours_s"] = ourSeconds[ourSeconds.size() / 2];
    state.counters["ffmpeg_s"] = referenceSeconds[referenceSeconds.size() / 2];
    state.counters["ours_KB"] = ourSize / 1024;
    state.counters["ffmpeg_KB"] = referenceSize / 1024;
    // Below 1 our file is the smaller one: 600 KB against 800 KB gives 0.75.
    state.counters["size_ratio"] = ourSize / referenceSize;
    state.counters["ours_ssim_lanczos"] = gifSsim(ours, QStringLiteral("lanczos"));
    state.counters["ffmpeg_ssim_lanczos"] = gifSsim(reference, QStringLiteral("lanczos"));
    state.counters["ours_ssim_area"] = gifSsim(ours, QStringLiteral("area"));
    state.counters["ffmpeg_ssim_area"] = gifSsim(reference, QStringLiteral("area"));
}

// Its variants: change tolerance 0, 3 or 6; error diffusion among changed pixels off or on.
void BM_GifCandidate_Ours(benchmark::State& state) {
    GifAnimationEncoder::Settings settings;
    settings.tolerance = int(state.range(0));
    settings.dither = state.range(1) != 0;
    // Both arguments go into the file name, for example ours-t3-d1.gif, so the variants do not
    // overwrite each other and can be looked at afterwards.
    ourGif(state, QStringLiteral("ours-t%1-d%2").arg(state.range(0)).arg(state.range(1)), settings);
}

// UseManualTime makes the library report what SetIterationTime was given. The fixed iteration
// count keeps it from choosing its own number of these slow exports.
BENCHMARK(BM_GifReference_FfmpegPaletteuseSierra2_4a)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GifCandidate_FfmpegPaletteuseNoDither)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GifCandidate_FfmpegPerFramePalettes)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GifCandidate_FfmpegDiffPaletteBayerRectangles)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GifExport_OursBesideFfmpegReference)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
// The product of the two lists gives six runs, from tolerance 0 without diffusion to tolerance 6
// with it.
BENCHMARK(BM_GifCandidate_Ours)
    ->ArgsProduct({{0, 3, 6}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
