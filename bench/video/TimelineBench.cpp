// The timeline editor on an X display, 1400 wide, over the 10-minute bench recording, with
// a loaded project (1,000 annotations, 300 trims, 300 speed regions, 200 chapters, 100
// muted ranges per audio track, 100 recording segments) beside the same timeline with 10
// regions per row (the plain baseline) in the same run. Each step is timed from its input
// until the X server holds the repainted pixels:
//  - an Alt+wheel zoom step and a plain wheel scroll step (at zoom 4);
//  - one step of a span drag, the pointer moved through XTEST;
//  - one region changed in the model, to its row rebuilt and painted;
//  - one playhead tick during playback.
// The counters median_ms and p95_ms are the median and the 95th percentile of 200 steps;
// spans_made counts spans created or destroyed by the zoom and scroll steps (goal: 0);
// cpu_ms is the GUI thread's own CPU time per step (the timeline's work, without the
// player's and the waveform's threads), which a loaded machine's wait for a core and for
// the X server does not blur.

#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "media/BenchRecordings.h"
#include "media/player/MediaPlayer.h"
#include "support/StepTimes.h"
#include "support/XTestInput.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/SpanView.h"
#include "video/view/timeline/TimelineEditorView.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>

#include <time.h>

namespace {

using namespace vesk;
using bench::roundTrip;

double guiThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The shared step timing, with the GUI thread's CPU time per step beside it.
template <typename Step, typename Prepare>
void timeSteps(benchmark::State& state, Step step, Prepare prepare) {
    const double before = guiThreadCpuMs();
    bench::timeSteps(state, step, prepare);
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = (guiThreadCpuMs() - before) / static_cast<double>(state.iterations());
}

constexpr int kSteps = 200;
constexpr QSize kTimeline(1400, 248);

struct SilentBeeper final : Beeper {
    void beep() override {}
};

void flushToScreen() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    roundTrip();
}

// Lets queued model deliveries run and paints.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    flushToScreen();
}

template <typename Region>
std::vector<Region> spread(int count, double duration, double length) {
    std::vector<Region> list;
    for (int i = 0; i < count; ++i) {
        Region r;
        r.startSec = duration * i / count;
        r.endSec = r.startSec + length;
        list.push_back(r);
    }
    return list;
}

struct Session {
    SilentBeeper beeper;
    std::unique_ptr<VideoEditorVM> model;
    QWidget window;
    TimelineEditorView* timeline = nullptr;
    bool ok = false;

    explicit Session(bool loaded) {
        const std::optional<QString> movie = bench::benchRecording(bench::BenchRecording::tenMinutesKeyEvery2s);
        if (!movie)
            return;
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        auto player = std::make_unique<media::MediaPlayer>(*movie, options);
        const double d = player->duration();
        model = std::make_unique<VideoEditorVM>(*movie, d, std::nullopt, std::move(player),
                                                VideoEditorServices{SystemClock::shared(), SystemClock::shared(), beeper});
        model->setHasAudioTrack(true);
        model->setHasSeparateAudioTracks(true);
        const auto n = [loaded](int count) { return loaded ? count : 10; };
        std::vector<AnnotationRegion> notes;
        for (int i = 0; i < n(1000); ++i) {
            AnnotationRegion a;
            a.kind = AnnotationKind::text;
            a.text = QStringLiteral("Note %1").arg(i);
            a.startSec = d * i / n(1000);
            a.endSec = a.startSec + 1.5;
            notes.push_back(a);
        }
        model->setAnnotationRegions(notes);
        model->setTrimRegions(spread<TrimRegion>(n(300), d, 0.5));
        model->setSpeedRegions(spread<SpeedRegion>(n(300), d, 0.8));
        std::vector<ChapterSegment> chapters = spread<ChapterSegment>(n(200), d, d / n(200));
        model->setChapterSegments(chapters);
        model->setSystemAudioMuteRegions(spread<TrackDisabledRegion>(n(100), d, 1));
        model->setMicMuteRegions(spread<TrackDisabledRegion>(n(100), d, 1));
        std::vector<RecordingSegment> segments = spread<RecordingSegment>(n(100), d, d / n(100));
        for (std::size_t i = 0; i < segments.size(); i += 3)
            segments[i].isEnabled = false;
        model->setRecordingSegments(segments);

        timeline = new TimelineEditorView(*model, &window);
        timeline->setGeometry(QRect(QPoint(0, 0), kTimeline));
        window.resize(kTimeline);
        window.move(0, 0);
        window.show();
        for (int i = 0; i < 400 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            roundTrip();
        }
        settle();
        ok = window.windowHandle() && window.windowHandle()->isExposed();
    }

    std::set<const SpanItem*> allSpans() const {
        std::set<const SpanItem*> out;
        for (RowKind kind : RowKinds::allCases())
            for (const auto& s : timeline->row(kind)->spanContainer()->spans())
                out.insert(s.get());
        return out;
    }

    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF local(700, 100);
        QWheelEvent event(local, timeline->mapToGlobal(local), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(timeline, &event);
        flushToScreen();
    }
};

const char* label(bool loaded) { return loaded ? "loaded" : "10 per row"; }

void BM_WheelZoomStep(benchmark::State& state) {
    Session s(state.range(0) != 0);
    if (!s.ok)
        return state.SkipWithError("no display or recording");
    const std::set<const SpanItem*> before = s.allSpans();
    int i = 0;
    timeSteps(state, [&] { s.wheel(QPoint(0, (i++ / 10) % 2 == 0 ? 120 : -120), Qt::AltModifier); }, [] {});
    state.counters["spans_made"] = s.allSpans() == before ? 0 : 1;
    state.SetLabel(label(state.range(0) != 0));
}
BENCHMARK(BM_WheelZoomStep)->Arg(0)->Arg(1)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    Session s(state.range(0) != 0);
    if (!s.ok)
        return state.SkipWithError("no display or recording");
    s.timeline->setZoom(4, 0);
    s.timeline->setScrollX(1000);
    settle();
    const std::set<const SpanItem*> before = s.allSpans();
    int i = 0;
    timeSteps(state, [&] { s.wheel(QPoint(0, (i++ / 20) % 2 == 0 ? -120 : 120), {}); }, [] {});
    state.counters["spans_made"] = s.allSpans() == before ? 0 : 1;
    state.SetLabel(label(state.range(0) != 0));
}
BENCHMARK(BM_ScrollStep)->Arg(0)->Arg(1)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SpanDragStep(benchmark::State& state) {
    Session s(state.range(0) != 0);
    if (!s.ok)
        return state.SkipWithError("no display or recording");
    // The first trim span, pressed in its body and dragged sideways by XTEST.
    DragThroughView* trims = s.timeline->row(RowKind::trim)->spanContainer();
    const auto* span = dynamic_cast<const SpanView*>(trims->spans().front().get());
    const QPointF start = trims->mapToGlobal(span->frame().center());
    test::XTestInput input;
    input.moveTo(start);
    input.press();
    input.sync();
    for (int i = 0; i < 50 && !trims->draggedSpan(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int i = 0;
    timeSteps(state, [&] {
        const QRectF was = span->frame();
        input.moveTo(start + QPointF(10 + 3 * (i++ % 40), 0));
        input.sync();
        for (int k = 0; k < 2000 && span->frame() == was; ++k)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        flushToScreen();
    }, [] {});
    input.release();
    input.sync();
    settle();
    state.SetLabel(label(state.range(0) != 0));
}
BENCHMARK(BM_SpanDragStep)->Arg(0)->Arg(1)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RegionChangeToRow(benchmark::State& state) {
    Session s(state.range(0) != 0);
    if (!s.ok)
        return state.SkipWithError("no display or recording");
    int i = 0;
    timeSteps(state, [&] {
        std::vector<TrimRegion> list = s.model->trimRegions();
        list[list.size() / 2].endSec += (i++ % 2 == 0) ? 0.25 : -0.25;
        s.model->setTrimRegions(std::move(list));
        settle();
    }, [] {});
    state.SetLabel(label(state.range(0) != 0));
}
BENCHMARK(BM_RegionChangeToRow)->Arg(0)->Arg(1)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlayheadTick(benchmark::State& state) {
    Session s(state.range(0) != 0);
    if (!s.ok)
        return state.SkipWithError("no display or recording");
    double t = 30;
    timeSteps(state, [&] {
        t += VideoEditorVM::kPlayheadInterval;
        s.model->setPlayheadPosition(t);
        flushToScreen();
    }, [] {});
    state.SetLabel(label(state.range(0) != 0));
}
BENCHMARK(BM_PlayheadTick)->Arg(0)->Arg(1)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
