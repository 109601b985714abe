// The video editor model on a long, busy project (an hour's movie with 2,000 trims, 500
// recording segments and 5,000 annotations): one playback tick, which finds the removed
// range around the playhead from the trims and disabled segments every time; the dirty
// test asked before the editor is left; and one autosave write on the GUI thread. Each
// beside the plain work it cannot avoid: sorting the same ranges, copying the same lists,
// and writing the same bytes atomically.

#include "documents/VeskVideoDocument.h"
#include "foundation/AtomicFile.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "media/player/MediaPlayer.h"
#include "video/model/VideoEditorVM.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

using namespace vesk;

constexpr double kDuration = 3600;
constexpr int kRepetitions = 9; // medians of nine runs

struct SilentBeeper final : Beeper {
    void beep() override {}
};

struct Project {
    QTemporaryDir dir;
    SilentBeeper beeper;
    std::unique_ptr<VideoEditorVM> model;
    // A playhead outside every removed range, where playing goes on.
    double keptTime = 0;

    Project() {
        // The movie player of a file that is not there: a real player, silent and empty,
        // so the tick's own work is what is measured.
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        auto player = std::make_unique<media::MediaPlayer>(dir.filePath(QStringLiteral("none.mp4")), options);
        model = std::make_unique<VideoEditorVM>(dir.filePath(QStringLiteral("Long.mp4")), kDuration, std::nullopt,
                                                std::move(player),
                                                VideoEditorServices{SystemClock::shared(), SystemClock::shared(), beeper});
        model->setProjectFiles({dir.filePath(QStringLiteral("Long.vesk-video")), std::nullopt, QString()});

        std::mt19937 random(13);
        std::uniform_real_distribution<double> anywhere(0, kDuration);
        std::uniform_real_distribution<double> length(0.2, 1.5);
        std::vector<TrimRegion> trims;
        for (int i = 0; i < 2000; ++i) {
            const double start = anywhere(random);
            trims.push_back(TrimRegion{QUuid::createUuid(), start, start + length(random)});
        }
        std::vector<RecordingSegment> segments;
        for (int i = 0; i < 500; ++i)
            segments.push_back(RecordingSegment{QUuid::createUuid(), i * kDuration / 500, (i + 1) * kDuration / 500,
                                                i % 5 != 3, std::nullopt});
        std::vector<AnnotationRegion> annotations(5000);
        for (std::size_t i = 0; i < annotations.size(); ++i) {
            AnnotationRegion& a = annotations[i];
            a.startSec = anywhere(random);
            a.endSec = a.startSec + 5;
            a.kind = i % 2 ? AnnotationKind::text : AnnotationKind::arrow;
            a.rect = QRectF(0.1, 0.2, 0.3, 0.1);
            a.text = QStringLiteral("Step %1: open the settings").arg(i);
            a.fontSize = 32;
        }
        model->setTrimRegions(std::move(trims));
        model->setRecordingSegments(std::move(segments));
        model->setAnnotationRegions(std::move(annotations));
        model->cancelPendingAutosave();
        model->setIsPlaybackPlaying(true);
        for (keptTime = 100; model->removedRangeContaining(keptTime); keptTime += 0.5) {
        }
    }
};

Project& project() {
    static Project p;
    return p;
}

void BM_PlaybackTick(benchmark::State& state) {
    Project& p = project();
    for (auto _ : state)
        p.model->playbackTick(p.keptTime);
    if (p.model->playheadPosition() != p.keptTime)
        state.SkipWithError("the tick jumped");
}
BENCHMARK(BM_PlaybackTick)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Reference: the same 2,500 ranges (trims and segments) copied and stably sorted by start.
void BM_StableSortOfTheSameRanges(benchmark::State& state) {
    Project& p = project();
    std::vector<TrimRegion> ranges = p.model->trimRegions();
    for (const RecordingSegment& s : p.model->recordingSegments())
        ranges.push_back(TrimRegion{s.id, s.startSec, s.endSec});
    for (auto _ : state) {
        std::vector<TrimRegion> copy = ranges;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const TrimRegion& a, const TrimRegion& b) { return a.startSec < b.startSec; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StableSortOfTheSameRanges)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_DirtyTest(benchmark::State& state) {
    Project& p = project();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.model->hasUnsavedEdits());
}
BENCHMARK(BM_DirtyTest)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Reference: copying the lists the snapshot holds.
void BM_CopyOfTheSameLists(benchmark::State& state) {
    Project& p = project();
    for (auto _ : state) {
        std::vector<TrimRegion> trims = p.model->trimRegions();
        std::vector<RecordingSegment> segments = p.model->recordingSegments();
        std::vector<AnnotationRegion> annotations = p.model->annotationRegions();
        benchmark::DoNotOptimize(trims.data());
        benchmark::DoNotOptimize(segments.data());
        benchmark::DoNotOptimize(annotations.data());
    }
}
BENCHMARK(BM_CopyOfTheSameLists)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_AutosaveWrite(benchmark::State& state) {
    Project& p = project();
    for (auto _ : state) {
        p.model->scheduleAutosave();
        p.model->flushAutosave();
    }
    if (p.model->hasUnsavedEdits())
        state.SkipWithError("the autosave failed");
    state.counters["bytes"] = double(p.model->projectDocument().encoded()->size());
}
BENCHMARK(BM_AutosaveWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Reference: the same bytes written atomically.
void BM_AtomicWriteOfTheSameBytes(benchmark::State& state) {
    Project& p = project();
    const QByteArray bytes = *p.model->projectDocument().encoded();
    const QString path = p.dir.filePath(QStringLiteral("Reference.vesk-video"));
    for (auto _ : state)
        if (!writeFileAtomically(path, bytes))
            state.SkipWithError("the write failed");
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_AtomicWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

} // namespace
