// Sensitive-text and interface-object detection on the three drawn screenshots of the
// labelled corpus (1920 × 1080, two columns of DejaVu Sans lines), each beside the
// recognition alone on the same images in the same run: the recognition is what both
// detectors share, so it is their reference. Reports the time per screenshot of each, the
// ratio of each detector to the recognition, and the end-to-end recall of the structured
// kinds (a labelled item counts when its drawn ink lies inside a hit of its kind).
#include "analysis/OcrSvc.h"
#include "analysis/PIIDetector.h"
#include "analysis/VisionSimplifyAnalyzer.h"

#include "DrawnScreens.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <map>

namespace vesk {
namespace {

const std::vector<test::CorpusScreen>& screens() {
    static const std::vector<test::CorpusScreen> drawn = test::drawCorpusScreens(test::loadPiiCorpus(VESK_PII_CORPUS));
    return drawn;
}

double& recognitionSeconds() {
    static double seconds = 0;
    return seconds;
}

void warmUp() {
    static bool warm = false;
    if (warm)
        return;
    // Engines load their models once per process; no figure should carry that.
    OcrSvc::shared()._recognize(screens()[0].image).waitForFinished();
    warm = true;
}

void BM_RecognitionAlone(benchmark::State& state) {
    warmUp();
    double seconds = 0;
    int runs = 0;
    for (auto _ : state) {
        for (const test::CorpusScreen& screen : screens()) {
            QElapsedTimer clock;
            clock.start();
            const OcrResult result = OcrSvc::shared()._recognize(screen.image).result();
            seconds += clock.nsecsElapsed() / 1e9;
            ++runs;
            benchmark::DoNotOptimize(result.text.size());
        }
    }
    recognitionSeconds() = seconds / runs;
    state.counters["ms_per_screen"] = recognitionSeconds() * 1000;
}

void BM_PIIDetector(benchmark::State& state) {
    warmUp();
    const TesseractSettings settings = OcrSvc::currentSettings();
    double seconds = 0;
    int runs = 0;
    std::map<DetectedPII::Kind, std::pair<int, int>> recall; // found, labelled
    for (auto _ : state) {
        for (const test::CorpusScreen& screen : screens()) {
            QElapsedTimer clock;
            clock.start();
            const Result<std::vector<DetectedPII>> hits = PIIDetector().detectNow(screen.image, settings);
            seconds += clock.nsecsElapsed() / 1e9;
            ++runs;
            if (!hits) {
                state.SkipWithError("detection failed");
                return;
            }
            for (const test::CorpusLine& line : screen.lines)
                for (const test::LabelledSpan& span : line.spans) {
                    if (span.kind == DetectedPII::Kind::name)
                        continue;
                    const QRectF ink = QRectF(span.inkBox.adjusted(1, 1, -1, -1));
                    const bool found = std::any_of(hits->begin(), hits->end(), [&](const DetectedPII& hit) {
                        return hit.kind == span.kind && hit.boundingBox.contains(ink);
                    });
                    recall[span.kind].first += found ? 1 : 0;
                    ++recall[span.kind].second;
                }
        }
    }
    const double perScreen = seconds / runs;
    state.counters["ms_per_screen"] = perScreen * 1000;
    if (recognitionSeconds() > 0)
        state.counters["x_recognition"] = perScreen / recognitionSeconds();
    int found = 0, labelled = 0;
    for (const auto& [kind, counts] : recall) {
        state.counters["recall_" + DetectedPIIKinds::toRaw(kind).toStdString()] = double(counts.first) / counts.second;
        found += counts.first;
        labelled += counts.second;
    }
    state.counters["recall_structured"] = labelled ? double(found) / labelled : 0;
}

void BM_VisionSimplifyAnalyzer(benchmark::State& state) {
    warmUp();
    const TesseractSettings settings = OcrSvc::currentSettings();
    double seconds = 0;
    int runs = 0;
    std::size_t objects = 0;
    for (auto _ : state) {
        for (const test::CorpusScreen& screen : screens()) {
            QElapsedTimer clock;
            clock.start();
            const Result<std::vector<DetectedSimplifyObject>> found =
                VisionSimplifyAnalyzer().analyzeNow(screen.image, settings);
            seconds += clock.nsecsElapsed() / 1e9;
            ++runs;
            if (!found) {
                state.SkipWithError("analysis failed");
                return;
            }
            objects += found->size();
        }
    }
    const double perScreen = seconds / runs;
    state.counters["ms_per_screen"] = perScreen * 1000;
    state.counters["objects_per_screen"] = double(objects) / runs;
    if (recognitionSeconds() > 0)
        state.counters["x_recognition"] = perScreen / recognitionSeconds();
}

// The reference first, so the ratios have it.
BENCHMARK(BM_RecognitionAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PIIDetector)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_VisionSimplifyAnalyzer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
} // namespace vesk
