// Opening a long recording in the video editor: the 10-minute 1920x1080 recording with a
// 30 MiB cursor telemetry file beside it and a project of 1,000 annotations and 200
// chapters. Measured: the GUI thread's time in open (which must not wait for any load)
// and the time until every load has published; the telemetry read beside jq counting the
// same positions, with its peak memory beside the file's size; one frame grab beside
// ffmpeg writing the same frame. The references run as whole processes, as a user would
// run them.

#include "media/BenchRecordings.h"
#include "support/EventLoopSamples.h"
#include "support/PeakMemory.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "media/player/MediaPlayer.h"
#include "video/CursorTelemetry.h"
#include "video/model/EditorBackgroundWork.h"
#include "video/model/VideoEditorVM.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vesk;

// Repetitions run the whole benchmark again, and with ReportAggregatesOnly the report shows the
// mean, median and spread of the five, not the single runs.
constexpr int kRepetitions = 5;
constexpr double kGrabTime = 317.4; // between key frames, far from the start

struct SilentBeeper final : Beeper {
    void beep() override {}
};

// The recording copied into a folder of its own, with its telemetry and its project.
struct Recording {
    // QTemporaryDir deletes the folder with this object, so the files below last until the static
    // in recording() goes at program exit.
    QTemporaryDir dir;
    QString movie;
    QString telemetry;
    QString project;
    // Passed to open as the movie's length, in seconds. The generated chapters fill exactly this
    // span.
    double duration = 600;
    // Stays false after any early return in the constructor. The two open benchmarks test it
    // before they start their loops.
    bool ready = false;

    Recording() {
        const std::optional<QString> source = bench::benchRecording(bench::BenchRecording::tenMinutesKeyEvery2s);
        if (!source)
            return;
        movie = dir.filePath(QStringLiteral("rec.mp4"));
        // This path is not handed to open. The model has to come to the telemetry from the movie's
        // path, so both names share the base "rec".
        telemetry = dir.filePath(QStringLiteral("rec.cursor.json"));
        project = dir.filePath(QStringLiteral("rec.vesk-video"));
        // A hard link where it can be: the movie is large and only read.
        if (!QFile::link(*source, movie) && !QFile::copy(*source, movie))
            return;
        ready = writeTelemetry() && writeProject();
    }

    // Positions at 60 a second and clicks until the file holds 30 MiB.
    bool writeTelemetry() const {
        QFile file(telemetry);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // A fixed seed, so the positions and the file's size come out the same from run to run and
        // times stay comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> fraction(0, 1);
        QByteArray text = R"({"v":1,"clicks":[)";
        // Times are in milliseconds: 2,000 clicks 300 ms apart put the last at 1999 * 300 =
        // 599,700, just inside the 600 s movie.
        for (int i = 0; i < 2000; ++i)
            text += QByteArray(i ? "," : "") + R"({"t":)" + QByteArray::number(i * 300) + R"(,"cx":)" +
                    QByteArray::number(fraction(random), 'f', 4) + R"(,"cy":)" +
                    QByteArray::number(fraction(random), 'f', 4) + "}";
        text += R"(],"points":[)";
        constexpr qint64 kTarget = 30 * 1024 * 1024;
        // Size ends this loop, not time, so the points run on far past the movie's 600 s. An entry
        // takes about 40 bytes; stopping 64 short of the target leaves room for the last one and
        // the closing brackets. Multiplying before dividing keeps 60 a second without drift: i = 3
        // gives 50 ms, where 3 * (1000 / 60) would give 48.
        for (qint64 i = 0; text.size() < kTarget - 64; ++i)
            text += QByteArray(i ? "," : "") + R"({"t":)" + QByteArray::number(i * 1000 / 60) + R"(,"cx":)" +
                    QByteArray::number(fraction(random), 'f', 4) + R"(,"cy":)" +
                    QByteArray::number(fraction(random), 'f', 4) + "}";
        text += "]}";
        // A failed or short write returns another count than the text's size, which leaves ready
        // false.
        return file.write(text) == text.size();
    }

    bool writeProject() const {
        VeskVideoDocument document;
        std::vector<AnnotationRegion> annotations(1000);
        for (std::size_t i = 0; i < annotations.size(); ++i) {
            AnnotationRegion& a = annotations[i];
            // The last annotation starts at 999 * 0.59 = 589.41 s and ends at 594.41, inside the
            // movie. At 5 s long and 0.59 s apart, eight or nine overlap at most moments.
            a.startSec = double(i) * 0.59;
            a.endSec = a.startSec + 5;
            a.kind = i % 2 ? AnnotationKind::text : AnnotationKind::arrow;
            a.rect = QRectF(0.1, 0.2, 0.3, 0.1);
            a.text = QStringLiteral("Step %1: open the settings").arg(i);
        }
        document.annotationRegions = std::move(annotations);
        std::vector<ChapterSegment> chapters(200);
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            // Both edges come from the index, so one chapter's end equals the next one's start
            // exactly, and the 200th ends at 600 s.
            chapters[i].startSec = double(i) * 3;
            chapters[i].endSec = double(i + 1) * 3;
            chapters[i].title = QStringLiteral("Chapter title %1").arg(i);
        }
        document.chapterSegments = std::move(chapters);
        return bool(document.write(project));
    }
};

Recording& recording() {
    // Built on the first call. The benchmarks call this ahead of their timed loops, so linking the
    // movie and writing 30 MiB is not measured.
    static Recording r;
    return r;
}

VideoEditorServices services(SilentBeeper& beeper) {
    VideoEditorServices s{SystemClock::shared(), SystemClock::shared(), beeper};
    // open is given paths and no player, unlike the constructor call in BM_FrameGrab, so the
    // services carry this factory. It turns the sound output off.
    s.players = [](const QString& path) -> std::unique_ptr<media::IPlayer> {
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        return std::make_unique<media::MediaPlayer>(path, options);
    };
    return s;
}

// Every load has published: the track facts, the telemetry and the waveforms.
struct Published {
    bool facts = false;
    bool telemetry = false;
    // Set by the mic waveform's signal alone. BM_OpenUntilEveryLoadHasPublished then checks the
    // system audio waveform, so the model must have that one by the time the wait ends.
    bool waveforms = false;
    bool all() const { return facts && telemetry && waveforms; }
};

// Call this right after open, before the event loop runs: a signal sent earlier would be missed
// and the wait would time out. The lambdas hold published by reference, so it must outlive the
// model.
void watch(VideoEditorVM& model, Published& published) {
    QObject::connect(&model, &VideoEditorVM::sourceFrameRateChanged, [&] { published.facts = true; });
    QObject::connect(&model, &VideoEditorVM::cursorTelemetryChanged, [&] { published.telemetry = true; });
    QObject::connect(&model, &VideoEditorVM::micAudioWaveformChanged, [&] { published.waveforms = true; });
}

void closeAndSettle(std::unique_ptr<VideoEditorVM>& model) {
    model->cancelPendingAutosave();
    // The model goes first, then its background work gets up to two minutes to end. Otherwise
    // loads left over from one iteration would compete with the timed part of the next.
    model.reset();
    videowork::waitForBackgroundWork(120'000);
    bench::settle(std::chrono::milliseconds(50));
}

void BM_OpenOnTheGuiThread(benchmark::State& state) {
    Recording& r = recording();
    if (!r.ready) {
        state.SkipWithError("the recording could not be prepared");
        return;
    }
    SilentBeeper beeper;
    for (auto _ : state) {
        std::unique_ptr<VideoEditorVM> model =
            VideoEditorVM::open(r.movie, std::nullopt, r.project, r.duration, services(beeper));
        // The clock stops as soon as open returns. No event loop turn lies between, so the checks
        // below also require that open itself restores the project.
        state.PauseTiming();
        if (model->annotationRegions().size() != 1000 || model->chapterSegments().size() != 200)
            state.SkipWithError("the project was not restored");
        closeAndSettle(model);
        state.ResumeTiming();
    }
}
// The iteration count is fixed because the library otherwise picks it from the timed part, and the
// long untimed closing would be repeated for every iteration it adds.
BENCHMARK(BM_OpenOnTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The parts of open that are not the editor's own: the player of the movie, made on the
// GUI thread as the player makes it, and the read of the project file.
void BM_PlayerCreationAlone(benchmark::State& state) {
    Recording& r = recording();
    for (auto _ : state) {
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        media::MediaPlayer player(r.movie, options);
        if (player.error())
            state.SkipWithError("the player cannot play the recording");
        state.PauseTiming();
        bench::settle(std::chrono::milliseconds(50));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayerCreationAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_ProjectReadAlone(benchmark::State& state) {
    Recording& r = recording();
    for (auto _ : state)
        if (!VeskVideoDocument::load(r.project))
            state.SkipWithError("the project cannot be read");
}
BENCHMARK(BM_ProjectReadAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_OpenUntilEveryLoadHasPublished(benchmark::State& state) {
    Recording& r = recording();
    if (!r.ready) {
        state.SkipWithError("the recording could not be prepared");
        return;
    }
    SilentBeeper beeper;
    for (auto _ : state) {
        // Declared before the model, so it is destroyed after it, and made anew in each iteration
        // so the flags start false.
        Published published;
        std::unique_ptr<VideoEditorVM> model =
            VideoEditorVM::open(r.movie, std::nullopt, r.project, r.duration, services(beeper));
        watch(*model, published);
        // Handles events until the three flags are set. After two minutes it gives up and the run
        // is reported as an error.
        if (!bench::spinUntil([&] { return published.all(); }, std::chrono::minutes(2)))
            state.SkipWithError("a load did not publish");
        state.PauseTiming();
        if (model->cursorPoints().empty() || !model->systemAudioWaveform())
            state.SkipWithError("a load published nothing");
        closeAndSettle(model);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenUntilEveryLoadHasPublished)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_TelemetryRead(benchmark::State& state) {
    Recording& r = recording();
    std::size_t points = 0;
    for (auto _ : state) {
        CursorTelemetry telemetry = CursorTelemetry::read(r.telemetry);
        points = telemetry.points.size();
        benchmark::DoNotOptimize(telemetry.points.data());
    }
    if (points == 0)
        state.SkipWithError("no positions read");
    state.counters["points"] = double(points);
    state.counters["file_MB"] = double(QFileInfo(r.telemetry).size()) / (1024 * 1024);
    // A separate read after the timed loop, so measuring the memory does not disturb the times.
    state.counters["peak_MB"] = bench::peakGrowthMB([&] { benchmark::DoNotOptimize(CursorTelemetry::read(r.telemetry)); });
}
BENCHMARK(BM_TelemetryRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void runProcess(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        QProcess process;
        // The output is discarded, so no time goes into passing it back through a pipe.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        // waitForFinished is also false when the program could not be started, so a machine
        // without jq or ffmpeg reports an error and not a very short time.
        if (!process.waitForFinished(120'000) || process.exitCode() != 0)
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
    }
}

// Reference: jq counting the positions of the same file.
void BM_JqPointsLength(benchmark::State& state) {
    runProcess(state, QStringLiteral("jq"), {QStringLiteral(".points | length"), recording().telemetry});
}
// Real time matters here: the work happens in a child process, whose CPU time does not count as
// this thread's.
BENCHMARK(BM_JqPointsLength)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_FrameGrab(benchmark::State& state) {
    Recording& r = recording();
    SilentBeeper beeper;
    media::MediaPlayer::Options options;
    options.sound = media::MediaPlayer::SoundOutput::none;
    // One model and player serve all iterations, so opening the movie is left out of the time,
    // while the ffmpeg reference opens it on every run.
    VideoEditorVM model(r.movie, r.duration, std::nullopt, std::make_unique<media::MediaPlayer>(r.movie, options),
                        VideoEditorServices{SystemClock::shared(), SystemClock::shared(), beeper});
    for (auto _ : state) {
        QFuture<std::optional<QImage>> future = model.extractFrameForOCR(kGrabTime);
        // This blocks the thread without running its event loop, so the grab has to finish without
        // any event delivered here.
        future.waitForFinished();
        if (!future.result())
            state.SkipWithError("no frame");
    }
}
BENCHMARK(BM_FrameGrab)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Reference: ffmpeg writing the frame at the same time as a PNG.
void BM_FfmpegFrame(benchmark::State& state) {
    Recording& r = recording();
    const QString frame = r.dir.filePath(QStringLiteral("frame.png"));
    // With -ss before -i, ffmpeg seeks in the input and does not decode from the start. From the
    // second run on frame.png exists, and -y lets it be overwritten without a question.
    runProcess(state, QStringLiteral("ffmpeg"),
               {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                QString::number(kGrabTime), QStringLiteral("-i"), r.movie, QStringLiteral("-frames:v"), QStringLiteral("1"),
                QStringLiteral("-f"), QStringLiteral("image2"), frame});
}
BENCHMARK(BM_FfmpegFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

} // namespace
