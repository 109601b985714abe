// The logs page of the settings window beside the Qt work it cannot avoid:
// - a burst of 100 log lines written in one turn of the event loop while the logs tab shows
//   a full ring, until the page shows the newest line, beside 100 setPlainText calls of the
//   same 200 lines on a shown QPlainTextEdit;
// - opening the window on the logs tab until its first painted frame, beside showing a plain
//   QWidget holding a QPlainTextEdit with the same text.
// Run with --benchmark_repetitions and read the medians; the goal is at most twice each
// baseline.

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "settings/LogText.h"
#include "settings/view/AboutWindowController.h"
#include "settings/view/SettingsRootView.h"
#include "support/EventLoopSamples.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace vesk;
using namespace std::chrono_literals;

// Settings and state of a throw-away home, set before anything reads them.
void isolateHome() {
    // Both statics are set up on the first call and last until the program exits, so later calls
    // change nothing and every benchmark shares the same folder. The call has to come before
    // Cfg::shared(), or the real home could be read.
    static QTemporaryDir home;
    static const bool set = [] {
        // Each variable gets a path of its own, named after itself, such as <home>/XDG_STATE_HOME;
        // the folders are not created here.
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, home.path().toLocal8Bit() + '/' + variable);
        return true;
    }();
    (void)set;
}

// The file number is padded to three digits and wraps at 1000: 7 gives 007, and 1007 gives 007
// again.
QString lineText(int i) {
    return QStringLiteral("[CaptureMgr] Saved capture %1 to /home/user/Pictures/vesk/vesk-20261218-023000-%2.png (1920x1080)")
        .arg(i)
        .arg(i % 1000, 3, 10, QLatin1Char('0'));
}

std::vector<LogEntry> fullRing() {
    std::vector<LogEntry> ring;
    const QDateTime start = QDateTime::currentDateTime();
    // Entries lie one second apart and go through five levels in turn: entry 7 is stamped start
    // plus 7 s and has level 2.
    for (int i = 0; i < AppLogger::maxLogCount; ++i)
        ring.push_back({QUuid::createUuid(), start.addSecs(i), static_cast<LogLevel>(i % 5), lineText(i)});
    return ring;
}

// Becomes true when `target` receives its first paint event.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* target) : m_target(target) { target->installEventFilter(this); }
    bool painted = false;

protected:
    // The filter sees the event before the target does; returning false lets the paint go ahead as
    // usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_target && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    // Only compared, never dereferenced, so it may outlive the widget.
    QWidget* m_target;
};

// Waits until the window is really destroyed, so that the next show() starts from nothing. The
// QPointer turns null with the window, and at once satisfies the wait when there was none.
// Deferred deletions are sent by hand because plain event processing may leave them queued outside
// a running event loop.
void closeSettings() {
    QPointer<QWidget> window = AboutWindowController::shared().window();
    if (window)
        window->close();
    bench::spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !window;
    }, 5s);
}

void BM_LogBurstOnLogsPage(benchmark::State& state) {
    isolateHome();
    Cfg::shared();
    test::ManualClock clock;
    AboutWindowController& controller = AboutWindowController::shared();
    controller.setTimerFactory(clock);
    AppLogger::shared().setRecentLogs(fullRing());
    controller.show(SettingsTab::logs);
    bench::settle(300ms);
    // The number makes each burst's last line unique, so a line left from an earlier burst cannot
    // end the wait.
    int burst = 0;
    for (auto _ : state) {
        ++burst;
        const QString last = QStringLiteral("[Bench] burst %1 line 99").arg(burst);
        const auto start = bench::SampleClock::now();
        for (int i = 0; i < 99; ++i)
            AppLogger::log(QStringLiteral("[Bench] burst %1 line %2").arg(burst).arg(i));
        AppLogger::log(last);
        const bool current = bench::spinUntil(
            [&] {
                // Looked up again on each poll, as there may be no view yet. The newest line is
                // expected in the first block and matched by its end, whatever prefix the page
                // puts before it.
                QPlainTextEdit* view = controller.rootView()->logView();
                return view && view->document()->firstBlock().text().endsWith(last);
            },
            30s);
        // SetIterationTime() takes seconds: 12 ms is passed as 0.012.
        state.SetIterationTime(bench::milliseconds(bench::SampleClock::now() - start) / 1000.0);
        if (!current)
            state.SkipWithError("the logs page did not show the burst");
    }
    closeSettings();
}
BENCHMARK(BM_LogBurstOnLogsPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SetPlainTextBaseline(benchmark::State& state) {
    const QString text = logText(fullRing());
    QPlainTextEdit view;
    view.resize(920, 360);
    view.show();
    bench::settle(100ms);
    for (auto _ : state) {
        const auto start = bench::SampleClock::now();
        for (int i = 0; i < 100; ++i)
            view.setPlainText(text);
        // One pass after all the calls, so the repaints they ask for can be merged, as in the
        // burst.
        QCoreApplication::processEvents();
        state.SetIterationTime(bench::milliseconds(bench::SampleClock::now() - start) / 1000.0);
    }
}
BENCHMARK(BM_SetPlainTextBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShowLogsFirstFrame(benchmark::State& state) {
    isolateHome();
    Cfg::shared();
    test::ManualClock clock;
    AboutWindowController& controller = AboutWindowController::shared();
    controller.setTimerFactory(clock);
    AppLogger::shared().setRecentLogs(fullRing());
    for (auto _ : state) {
        std::unique_ptr<PaintWatch> watch;
        const auto start = bench::SampleClock::now();
        controller.show(SettingsTab::logs);
        // The view is looked up only after show(), so a paint delivered inside show() itself would
        // not count.
        watch = std::make_unique<PaintWatch>(controller.rootView()->logView()->viewport());
        const bool painted = bench::spinUntil([&] { return watch->painted; }, 30s);
        state.SetIterationTime(bench::milliseconds(bench::SampleClock::now() - start) / 1000.0);
        // The sample is already taken, so closing the window is not part of it.
        watch.reset();
        closeSettings();
        if (!painted)
            state.SkipWithError("the settings window did not paint");
    }
}
BENCHMARK(BM_ShowLogsFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ShowPlainWidgetBaseline(benchmark::State& state) {
    const QString text = logText(fullRing());
    for (auto _ : state) {
        // Building, filling and laying out the widgets is timed along with showing them; only the
        // text is prepared beforehand.
        const auto start = bench::SampleClock::now();
        auto window = std::make_unique<QWidget>();
        window->setFixedSize(960, 620);
        auto* layout = new QVBoxLayout(window.get());
        // Created without a parent: addWidget() hands it to the window, which deletes it in
        // window.reset().
        auto* view = new QPlainTextEdit;
        view->setReadOnly(true);
        view->setFixedHeight(360);
        view->setPlainText(text);
        layout->addWidget(view);
        PaintWatch watch(view->viewport());
        window->show();
        const bool painted = bench::spinUntil([&] { return watch.painted; }, 30s);
        state.SetIterationTime(bench::milliseconds(bench::SampleClock::now() - start) / 1000.0);
        window.reset();
        if (!painted)
            state.SkipWithError("the plain window did not paint");
    }
}
BENCHMARK(BM_ShowPlainWidgetBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
