// The editing area on an X display: from CanvasContainerView::rebuildCanvas until the
// first frame of the new canvas, fitted into a 1920 x 1080 viewport, is on the X server
// (its paint, then a round trip), for a fresh 5K capture and for a 5K project with thirty
// layers. Beside them, in the same run, the plain-Qt way to show the same picture: a
// QLabel in a QScrollArea given the picture scaled to fit (smoothly), until its first
// frame is on the server.
//
// Every side starts from the decoded picture in memory, as a capture arrives from the
// grabber; making the model, and clearing the area again between iterations, are not
// timed. The counters median_ms and p95_ms are the median and the 95th percentile of the
// iterations (the time column is their mean).

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "support/EditorDocument.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

constexpr QSize kViewport(1920, 1080);
constexpr QSize k5K(5120, 2880);

// Waits until the X server has handled every request Qt sent (its pixels included).
void roundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Runs the event loop until `painted` holds, then waits for the server.
template <typename Painted>
void untilOnScreen(Painted painted) {
    while (!painted()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
    }
    roundTrip();
}

void collect() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    roundTrip();
}

class Steps {
public:
    void add(Clock::duration d) { m_ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    void report(benchmark::State& state) {
        if (m_ms.empty())
            return;
        std::sort(m_ms.begin(), m_ms.end());
        auto at = [&](double q) { return m_ms[std::min(m_ms.size() - 1, std::size_t(q * double(m_ms.size())))]; };
        state.counters["median_ms"] = at(0.5);
        state.counters["p95_ms"] = at(0.95);
    }

private:
    std::vector<double> m_ms;
};

void showWindow(QWidget& window) {
    window.resize(kViewport);
    window.move(0, 0);
    window.show();
    for (int i = 0; i < 40 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        roundTrip();
    }
    collect();
}

const QImage& capture() {
    static const QImage* image = new QImage(bench::screenshot(k5K.width(), k5K.height()));
    return *image;
}

// A window whose whole content is the container, made once and never destroyed (it must
// not outlive the application object, which goes first at exit).
struct ContainerWindow {
    QWidget window;
    CanvasContainerView* container = nullptr;
    ContainerWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        container = new CanvasContainerView;
        layout->addWidget(container);
        showWindow(window);
    }
};

ContainerWindow& containerWindow() {
    static ContainerWindow* w = new ContainerWindow;
    return *w;
}

// A fresh model per iteration, from its own copy of the picture, so that nothing one
// iteration cached serves the next.
void rebuildSteps(benchmark::State& state, bool withLayers) {
    ContainerWindow& w = containerWindow();
    Steps steps;
    for (auto _ : state) {
        auto vm = std::make_unique<EditorVM>(capture().copy());
        if (withLayers)
            vm->setLayers(bench::mixedLayers());
        collect();
        const auto start = Clock::now();
        w.container->rebuildCanvas(vm.get());
        untilOnScreen([&] { return w.container->canvas()->frameCount() > 0; });
        const auto took = Clock::now() - start;
        steps.add(took);
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        state.counters["magnification"] = w.container->magnification();
        w.container->rebuildCanvas(nullptr);
        collect();
    }
    steps.report(state);
}

void BM_RebuildCanvasFresh5KCapture(benchmark::State& state) { rebuildSteps(state, false); }
BENCHMARK(BM_RebuildCanvasFresh5KCapture)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RebuildCanvas5KProject30Layers(benchmark::State& state) { rebuildSteps(state, true); }
BENCHMARK(BM_RebuildCanvas5KProject30Layers)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline: the picture scaled to fit and shown in a QLabel inside a QScrollArea.
struct LabelWindow : QObject {
    QWidget window;
    QScrollArea* area = nullptr;
    QLabel* label = nullptr;
    int paints = 0;
    LabelWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea(&window);
        area->setFrameShape(QFrame::NoFrame);
        area->setAlignment(Qt::AlignCenter);
        label = new QLabel;
        area->setWidget(label);
        layout->addWidget(area);
        label->installEventFilter(this);
        showWindow(window);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_QLabelInScrollAreaBaseline(benchmark::State& state) {
    static LabelWindow* w = new LabelWindow;
    Steps steps;
    for (auto _ : state) {
        const QImage image = capture().copy();
        collect();
        w->paints = 0;
        const auto start = Clock::now();
        const QSize viewport = w->area->viewport()->size();
        const double fit = std::min(1.0, 0.95 * std::min(viewport.width() / double(image.width()),
                                                         viewport.height() / double(image.height())));
        const QImage scaled = image.scaled((QSizeF(image.size()) * fit).toSize(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
        w->label->setPixmap(QPixmap::fromImage(scaled));
        w->label->adjustSize();
        untilOnScreen([&] { return w->paints > 0; });
        const auto took = Clock::now() - start;
        steps.add(took);
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        w->label->clear();
        collect();
    }
    steps.report(state);
}
BENCHMARK(BM_QLabelInScrollAreaBaseline)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
