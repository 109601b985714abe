// The scroll stitcher on 1920x1080 frames of the test pages (tests/support/ScrollPage).
//
// BM_ProcessPair: one processing call of frame registration (the row signatures of the new
// frame, the duplicate test, the exact registration, the tolerant search where that finds
// nothing, and the append; the last frame's signatures kept as the session keeps them),
// median and p95, beside
// two plain baselines in the same run: BM_MatchTemplateReference, the gray rendering and
// cv::matchTemplate (TM_CCOEFF_NORMED) of the frame's central band (a 96-row window) over the previous gray
// frame, and BM_MemcpyFrameReference, one frame copied.
//
// BM_ScrollCorpus: every page of the corpus (tests/support/ScrollCorpus) scrolled to its end
// by a whole scroll session on a manual clock: the steps after which the stitched image ended
// exactly where the page stood, of all steps, and the pages that came out row for row. Beside
// it, on the same steps (each pair of frames that entered the image, with its true advance),
// two plain registrations: the best cv::matchTemplate score of the current frame's band in
// the previous frame, and the unique exact overlap of row hashes; and the time of one
// processing call (registerCapturedFrame, the distance asked being the true one) per frame
// beside that of the template match.
//
// BM_TallStitch: a text page stitched at 1920 wide to more than 50,000 rows, every frame
// registered, then exported with toImage(); it reports the rows reached, any refusal for
// memory, the peak growth of the resident set beside the output's own pixel bytes, and the
// export's time beside a memcpy of the same bytes.

#include "capture/scroll/stitch/FrameRegistrar.h"
#include "capture/scroll/stitch/RegistrationRules.h"
#include "capture/scroll/stitch/ScrollStitcher.h"

#include "ScrollCorpus.h"
#include "ScrollPage.h"
#include "support/PeakMemory.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace vesk;
using vesk::ScrollStitcher::CaptureOutcome;
using vesk::test::ScrollPage;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct FramePair {
    QImage previous, current;
    int advance = 0;
};

// Pairs a session would see: steps around 0.6 of the frame height at offsets spread over
// each page.
const std::vector<FramePair>& pairs(ScrollPage::Kind kind) {
    static std::map<ScrollPage::Kind, std::vector<FramePair>> cache;
    auto& list = cache[kind];
    if (list.empty()) {
        const ScrollPage page(kind, kWidth, 600);
        const int steps[] = {648, 600, 700, 540, 648, 620, 680, 560};
        int offset = 0;
        for (int step : steps) {
            if (offset + step > page.maxOffset(kHeight))
                offset = 0;
            list.push_back({page.renderViewport(offset, kHeight), page.renderViewport(offset + step, kHeight), step});
            offset += step + 333;
        }
    }
    return list;
}

double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

void reportSteps(benchmark::State& state, const std::vector<double>& ms) {
    if (ms.empty())
        return;
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
}

void BM_ProcessPair(benchmark::State& state) {
    const auto kind = static_cast<ScrollPage::Kind>(state.range(0));
    const std::vector<FramePair>& list = pairs(kind);
    std::vector<double> ms;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const FramePair& pair = list[next++ % list.size()];
        RegistrationInputs in;
        in.stitched = StitchedImage(pair.previous);
        in.lastFrame = pair.previous;
        // The session keeps the last frame's signatures from its own registration.
        in.lastSignatures = std::make_shared<const ScrollStitcher::RowSignatures>(ScrollStitcher::rowSignatures(pair.previous));
        // A session in its stride: the last step was the usual 0.6 of the frame.
        in.priorAdvance = in.overlapPrior = in.stationaryPrior = RegistrationRules::defaultAdvance(kHeight);
        in.maxOutputBytes = 536'870'912;
        state.ResumeTiming();
        const auto start = Clock::now();
        const CaptureProcessingResult result = registerCapturedFrame(in, pair.current);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (result.outcome != CaptureOutcome::appended || result.advanceRows != pair.advance) {
            state.SkipWithError("a pair did not register at its true advance");
            return;
        }
        benchmark::DoNotOptimize(result.stitchedImage.height());
    }
    reportSteps(state, ms);
}
BENCHMARK(BM_ProcessPair)
    ->Arg(static_cast<int>(ScrollPage::Kind::text))
    ->Arg(static_cast<int>(ScrollPage::Kind::grid))
    ->Arg(static_cast<int>(ScrollPage::Kind::sticky))
    ->ArgName("page(0=text,1=grid,2=sticky)")
    ->Unit(benchmark::kMillisecond);

void BM_MatchTemplateReference(benchmark::State& state) {
    const std::vector<FramePair>& list = pairs(ScrollPage::Kind::text);
    const ScrollStitcher::Band b = ScrollStitcher::band(kWidth, kHeight, 0.3);
    std::vector<double> ms;
    std::size_t next = 0;
    int found = 0, searched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const FramePair& pair = list[next++ % list.size()];
        const GrayFrame previous = grayFrame(pair.previous);
        state.ResumeTiming();
        const auto start = Clock::now();
        const GrayFrame current = grayFrame(pair.current);
        // The band's columns over the search's template window (96 rows from the band's
        // top) as the template, over the previous frame's same columns at every row.
        const cv::Mat previousMat(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(previous.pixels.data()));
        const cv::Mat currentMat(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(current.pixels.data()));
        const cv::Mat templ = currentMat(cv::Rect(b.inset, b.top, b.innerWidth, 96));
        const cv::Mat search = previousMat(cv::Rect(b.inset, 0, b.innerWidth, kHeight));
        cv::Mat scores;
        cv::matchTemplate(search, templ, scores, cv::TM_CCOEFF_NORMED);
        cv::Point best;
        cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &best);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        found += best.y - b.top == pair.advance ? 1 : 0;
        ++searched;
    }
    reportSteps(state, ms);
    // A plain correlation has no idea of uniqueness or of blank bands: how often its best
    // score was the true advance.
    state.counters["true_advance_share"] = searched > 0 ? double(found) / searched : 0;
}
BENCHMARK(BM_MatchTemplateReference)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrameReference(benchmark::State& state) {
    const QImage frame = pairs(ScrollPage::Kind::text).front().current;
    std::vector<uchar> target(static_cast<std::size_t>(frame.sizeInBytes()));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(target.data(), frame.constBits(), target.size());
        benchmark::ClobberMemory();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportSteps(state, ms);
}
BENCHMARK(BM_MemcpyFrameReference)->Unit(benchmark::kMillisecond);

// The advance cv::matchTemplate (TM_CCOEFF_NORMED) gives the band's first 96 rows of the
// current frame over the previous one.
int templateAdvance(const GrayFrame& previous, const GrayFrame& current) {
    const ScrollStitcher::Band b = ScrollStitcher::band(current.width, current.height, 0.3);
    const int window = std::min(96, b.bandHeight);
    const cv::Mat previousMat(previous.height, previous.width, CV_8UC1, const_cast<std::uint8_t*>(previous.pixels.data()));
    const cv::Mat currentMat(current.height, current.width, CV_8UC1, const_cast<std::uint8_t*>(current.pixels.data()));
    cv::Mat scores;
    cv::matchTemplate(previousMat(cv::Rect(b.inset, 0, b.innerWidth, previous.height)),
                      currentMat(cv::Rect(b.inset, b.top, b.innerWidth, window)), scores, cv::TM_CCOEFF_NORMED);
    cv::Point best;
    cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &best);
    return best.y - b.top;
}

void BM_ScrollCorpus(benchmark::State& state) {
    for (auto _ : state) {
        int steps = 0, exactSteps = 0, pages = 0, exactPages = 0, incompletePages = 0, silentlyWrong = 0;
        int pairs = 0, templateExact = 0, rowHashExact = 0, oursExact = 0;
        std::vector<double> oursMs, templateMs;
        for (const test::CorpusPage& page : test::scrollCorpus()) {
            const test::CorpusRun run = test::runCorpusPage(page);
            ++pages;
            steps += run.steps;
            exactSteps += run.exactSteps;
            const bool exact = run.result && run.firstDifferentRow == -1;
            exactPages += exact ? 1 : 0;
            incompletePages += run.result && run.result->isIncomplete ? 1 : 0;
            silentlyWrong += run.result && !exact && !run.result->isIncomplete ? 1 : 0;
            std::printf("  %-46s exact steps %3d / %3d  %s%s\n", page.name, run.exactSteps, run.steps,
                        exact ? "row for row" : "differs", run.result && run.result->isIncomplete ? ", incomplete" : "");
            for (std::size_t i = 1; i < run.registered.size(); ++i) {
                const QImage& previous = run.registered[i - 1];
                const QImage& current = run.registered[i];
                const int advance = test::SimulatedScrollTarget::offsetOf(current) -
                                    test::SimulatedScrollTarget::offsetOf(previous);
                if (advance <= 0)
                    continue;
                ++pairs;
                const GrayFrame pg = grayFrame(previous);
                auto start = Clock::now();
                const GrayFrame cg = grayFrame(current);
                templateExact += templateAdvance(pg, cg) == advance ? 1 : 0;
                templateMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                const int overlap = ScrollStitcher::detail::exactTailOverlap(previous, current);
                rowHashExact += overlap > 0 && current.height() - overlap == advance ? 1 : 0;

                RegistrationInputs in;
                in.stitched = StitchedImage(previous);
                in.lastFrame = previous;
                in.lastSignatures =
                    std::make_shared<const ScrollStitcher::RowSignatures>(ScrollStitcher::rowSignatures(previous));
                in.expectedAdvance = i > 1 ? advance : 0;
                in.priorAdvance = in.overlapPrior = in.stationaryPrior = RegistrationRules::defaultAdvance(current.height());
                in.maxOutputBytes = 536'870'912;
                start = Clock::now();
                const CaptureProcessingResult result = registerCapturedFrame(in, current);
                oursMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                oursExact += result.outcome == CaptureOutcome::appended && result.advanceRows == advance ? 1 : 0;
            }
        }
        state.counters["steps"] = steps;
        state.counters["exact_steps"] = exactSteps;
        state.counters["pages"] = pages;
        state.counters["pages_row_for_row"] = exactPages;
        state.counters["pages_incomplete"] = incompletePages;
        state.counters["pages_wrong_without_a_word"] = silentlyWrong;
        state.counters["pairs"] = pairs;
        state.counters["pairs_exact_ours"] = oursExact;
        state.counters["pairs_exact_template"] = templateExact;
        state.counters["pairs_exact_row_hash"] = rowHashExact;
        if (!oursMs.empty()) {
            state.counters["ours_median_ms"] = percentile(oursMs, 0.5);
            state.counters["ours_p95_ms"] = percentile(oursMs, 0.95);
            state.counters["template_median_ms"] = percentile(templateMs, 0.5);
        }
    }
}
BENCHMARK(BM_ScrollCorpus)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TallStitch(benchmark::State& state) {
    // 2,500 lines of text: about 51,600 rows.
    const ScrollPage page(ScrollPage::Kind::text, kWidth, 2500);
    const int step = RegistrationRules::defaultAdvance(kHeight);
    for (auto _ : state) {
        int rows = 0, frames = 0, refusals = 0, failures = 0;
        double exportMs = 0, outputMB = 0;
        const double peakMB = bench::peakGrowthMB([&] {
            RegistrationInputs in;
            in.maxOutputBytes = 536'870'912;
            int offset = 0;
            for (;;) {
                const QImage frame = page.renderViewport(offset, kHeight);
                const CaptureProcessingResult result = registerCapturedFrame(in, frame);
                if (result.outcome == CaptureOutcome::limitExceeded)
                    ++refusals;
                else if (result.outcome != CaptureOutcome::appended)
                    ++failures;
                else
                    ++frames;
                in.stitched = result.stitchedImage;
                in.lastFrame = result.lastFrame;
                if (result.advanceRows)
                    in.priorAdvance = in.overlapPrior = in.stationaryPrior = *result.advanceRows;
                if (offset == page.maxOffset(kHeight) || refusals > 0)
                    break;
                offset = std::min(offset + step, page.maxOffset(kHeight));
            }
            rows = in.stitched.height() + in.stitched.footerRows();
            outputMB = 4.0 * kWidth * rows / (1024.0 * 1024.0);
            StitchedImage stitched = std::move(in.stitched);
            in = RegistrationInputs();
            const auto start = Clock::now();
            const QImage image = std::move(stitched).toImage();
            exportMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            benchmark::DoNotOptimize(image.constScanLine(image.height() - 1)[0]);
        });
        state.counters["rows"] = rows;
        state.counters["frames"] = frames;
        state.counters["limitExceeded"] = refusals;
        state.counters["otherOutcomes"] = failures;
        state.counters["output_MB"] = outputMB;
        state.counters["peak_MB"] = peakMB;
        state.counters["peak_over_output"] = peakMB / outputMB;
        state.counters["toImage_ms"] = exportMs;

        // The reference: the same bytes in one memcpy into fresh memory.
        const std::size_t bytes = static_cast<std::size_t>(4) * kWidth * static_cast<std::size_t>(rows);
        std::unique_ptr<uchar[]> source(new uchar[bytes]);
        std::memset(source.get(), 1, bytes);
        std::unique_ptr<uchar[]> target(new uchar[bytes]);
        const auto start = Clock::now();
        std::memcpy(target.get(), source.get(), bytes);
        benchmark::ClobberMemory();
        state.counters["memcpy_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
}
BENCHMARK(BM_TallStitch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
