// The selection overlay on a 3840x2160 X display with two monitors, a window manager and 60
// client windows (scripts/bench runs it through tests/support/run-x11-test):
//   (a) present() until both overlays have painted, beside the colour picker's grab and
//       full-screen windows and beside `flameshot gui` until its full-screen window is mapped;
//   (b) one pointer move (hover update and repaint), beside a plain widget that only paints
//       the same frozen picture and a crosshair;
//   (c) locateSnapArea against a Qt application of 500 widgets on an accessibility bus: the
//       first search at a window (first_ms) and those that follow while hovering.
// Each reports the median of its samples as median_ms.
#include "capture/RegionOverlayWindow.h"
#include "capture/RegionSelectionWindow.h"
#include "capture/ScreenCaptureSvc.h"
#include "foundation/Defaults.h"
#include "platform/atspi/AccessibilityScrollLocator.h"
#include "platform/atspi/AtspiClient.h"
#include "support/EventLoopSamples.h"
#include "support/PrivateSessionBus.h"
#include "support/XcbTestClient.h"
#include "ui/ScreenColorPicker.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFuture>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Repetitions within a single benchmark iteration for the benchmarks that open windows. The two
// pointer benchmarks take a sample for each point of their path instead.
constexpr int kSamples = 15;

using vesk::bench::median;

double ms(Clock::duration d) { return vesk::bench::milliseconds(d); }

// The counters are the result to compare. The library's own time column spans a whole iteration,
// with the settling and closing between samples.
void report(benchmark::State& state, const std::vector<double>& samples) {
    state.counters["median_ms"] = median(samples);
    state.counters["samples"] = double(samples.size());
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) { return vesk::bench::spinUntil(done, limit); }

// A round trip on Qt's own connection: everything Qt sent has reached the server.
void syncX() {
    // Qt hands out this interface under its xcb platform plugin, so the benchmarks must run with
    // that plugin loaded.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    // The server handles the requests of one connection in order, so the reply to this cheap one
    // shows that the drawing sent before it has been handled. The reply is allocated by xcb and
    // freed here.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Called before the clock starts, so the wait stays out of the sample.
void settle(std::chrono::milliseconds quiet = 150ms) { vesk::bench::settle(quiet); }

// The desktop of every benchmark: 60 windows of another client over both monitors.
struct Desktop {
    vesk::test::XcbTestClient client;
    Desktop() {
        vesk::test::XcbTestClient::Options options;
        // The windows claim the parent's process id, which exists and differs from this one, so
        // code that compares process ids does not take them for the application's own.
        options.pid = std::uint32_t(getppid());
        for (int i = 0; i < 60; ++i) {
            const int col = i % 10, row = i / 10;
            // Ten columns by six rows. The steps are smaller than the windows, so neighbours
            // overlap by 145 pixels across and 80 down. The last one (i = 59) starts at 3415,1760
            // and runs past the right and bottom edges of a 3840x2160 display.
            const QRect rect(40 + col * 375, 60 + row * 340, 520, 420);
            // The remainders keep the channels between 40 and 239 and set neighbours apart: window
            // 0 is (40, 60, 80), window 1 is (77, 113, 151).
            const QRgb colour = qRgb(40 + (i * 37) % 200, 60 + (i * 53) % 180, 80 + (i * 71) % 160);
            client.show(rect, colour, QStringLiteral("Window %1").arg(i), options);
        }
    }
    // Built on the first call and kept until exit, so the benchmarks that call it run over the
    // same windows and the cost of making them is paid once, outside the samples.
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
};

// One temporary directory per process, removed at exit. It holds the selection's defaults and
// serves as flameshot's home, which keeps the user's own settings out of the runs.
QString sandbox() {
    static QTemporaryDir dir;
    return dir.path();
}

vesk::RegionSelectionWindow& selection() {
    // The window is given a pointer to these defaults, so they are static too. The window is made
    // with new and not deleted, so no destructor runs for it at exit.
    static vesk::Defaults defaults(sandbox() + QStringLiteral("/defaults.json"));
    static auto* window = [] {
        auto* w = new vesk::RegionSelectionWindow;
        w->setDefaults(&defaults);
        // No snap-area search takes part in the overlay figures; BM_LocateSnapArea500Widgets
        // measures that by itself.
        w->setSnapAreaScanner(nullptr);
        return w;
    }();
    return *window;
}

bool overlaysPainted(vesk::RegionSelectionWindow& s) {
    // Without this check the wait could end too soon: all_of is true for an empty list, so having
    // no overlays yet would count as all of them painted.
    if (s.overlays().size() != std::size_t(QGuiApplication::screens().size()))
        return false;
    return std::all_of(s.overlays().begin(), s.overlays().end(),
                       [](vesk::RegionOverlayWindow* o) { return o->view()->paintCount() > 0; });
}

void BM_OverlayPresentToBothPainted(benchmark::State& state) {
    Desktop::shared();
    vesk::RegionSelectionWindow& s = selection();
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            settle();
            // The result is of no use here, so the handler is empty. It and the flag are set
            // before the clock starts, which leaves present() and what follows it in the sample.
            s.completion = [](std::optional<vesk::RegionSelectionWindow::Result>) {};
            s.presenting = true;
            const auto start = Clock::now();
            s.present(true);
            if (!spinUntil([&] { return overlaysPainted(s); })) {
                // SkipWithError only marks the run as failed; the return is what leaves both
                // loops, and no median is reported.
                state.SkipWithError("the overlays did not paint");
                return;
            }
            // A paint count tells that Qt has drawn on its side. The round trip adds the server's
            // share before the clock is read.
            syncX();
            samples.push_back(ms(Clock::now() - start));
            // Closes the overlays after the sample is taken, so that the next pass presents them
            // afresh and the closing is not timed.
            s.finish(std::nullopt, false);
        }
    }
    report(state, samples);
}

// Counts the paint events of the colour picker's windows.
class PaintWatcher : public QObject {
public:
    // A set, so a second paint of the same window adds nothing and its size can be compared with
    // the number of windows.
    std::set<QObject*> painted;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted.insert(o);
        // Returning false passes the event on; true would swallow it and the window would not
        // paint.
        return false;
    }
};

void BM_ScreenColorPickerShown(benchmark::State& state) {
    Desktop::shared();
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            settle();
            vesk::ScreenColorPicker picker;
            PaintWatcher watcher;
            bool done = false;
            const auto start = Clock::now();
            picker.pick([&](std::optional<vesk::SRGBColor>) { done = true; });
            std::vector<QWidget*> windows;
            // The list holds the top-level widgets of the whole application, the selection's among
            // them if it ran before, so the picker's are told apart by object name.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(vesk::ScreenColorPicker::kWindowName)) {
                    windows.push_back(w);
                    w->installEventFilter(&watcher);
                }
            // Paint events arrive after the filter is installed: the windows map only in the
            // event loop.
            if (!spinUntil([&] { return watcher.painted.size() == windows.size() && !windows.empty(); })) {
                state.SkipWithError("the picker did not paint");
                return;
            }
            QCoreApplication::processEvents();
            syncX();
            samples.push_back(ms(Clock::now() - start));
            windows.front()->close();
            // The callback writes to the local `done` by reference, so it is given the chance to
            // run before this pass ends.
            spinUntil([&] { return done; });
        }
    }
    report(state, samples);
}

// Waits for a root child of at least `size` to be mapped; true when one was.
bool waitForMappedWindow(xcb_connection_t* c, const QSize& size, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The mask clears the top bit, which marks events that a client sent with SendEvent,
            // so both kinds are recognised.
            const bool map = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t w = map ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
            std::free(e);
            if (!map)
                continue;
            // The window may be gone by the time it is asked about. The reply is then null and the
            // window counts as too small.
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            const bool big = g && g->width >= size.width() && g->height >= size.height();
            std::free(g);
            if (big)
                return true;
        }
        // Sleeping between polls leaves the processor to the program being timed, at the price of
        // a sample that may come out a fraction of a millisecond late.
        std::this_thread::sleep_for(200us);
    }
    return false;
}

void BM_FlameshotGuiMapped(benchmark::State& state) {
    Desktop::shared();
    vesk::test::PrivateSessionBus bus;
    // A connection apart from Qt's, so that the events polled here are not taken from Qt's queue,
    // nor Qt's from this one.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Reports the mapping of the root's direct children, including a frame that a window manager
    // puts around a window. Several clients may select this mask at once, so it does not clash
    // with the window manager.
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("HOME"), sandbox());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox() + QStringLiteral("/config"));
    // Flameshot chooses its platform plugin by itself instead of inheriting the one set for this
    // process.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            settle();
            // Throws away events left from the previous pass; an old map event could otherwise end
            // the next wait before flameshot has shown anything.
            while (xcb_generic_event_t* e = xcb_poll_for_event(c))
                std::free(e);
            QProcess flameshot;
            flameshot.setProcessEnvironment(env);
            const auto start = Clock::now();
            flameshot.start(QStringLiteral("flameshot"), {QStringLiteral("gui")});
            // The size is that of the whole root, so a window covering just one of the two
            // monitors does not end the wait. The sample includes starting the process.
            if (!waitForMappedWindow(c, QSize(screen->width_in_pixels, screen->height_in_pixels), 10s)) {
                state.SkipWithError("flameshot mapped no full-screen window");
                return;
            }
            samples.push_back(ms(Clock::now() - start));
            flameshot.terminate();
            // The process must be gone before the next pass, or its window would lie over the
            // desktop while a new one starts; hence the kill after three seconds.
            if (!flameshot.waitForFinished(3000)) {
                flameshot.kill();
                flameshot.waitForFinished(3000);
            }
        }
    }
    xcb_disconnect(c);
    report(state, samples);
}

// Pointer positions over the windows and the desktop of the left monitor.
std::vector<QPointF> pointerPath(const QRectF& screen) {
    std::vector<QPointF> path;
    for (int i = 0; i < 400; ++i)
        path.emplace_back(40 + std::fmod(i * 37.0, screen.width() - 80), 40 + std::fmod(i * 53.0, screen.height() - 80));
    return path;
}

// Where the time of the moves went: handling the event, painting and flushing what it asked
// for, and the server's round trip.
struct MoveParts {
    double event = 0, paint = 0, sync = 0;
    int moves = 0;
    // These are means over the moves while median_ms is a median, so the three need not add up to
    // it. At least one move must have been timed.
    void report(benchmark::State& state) const {
        state.counters["event_ms"] = event / moves;
        state.counters["paint_ms"] = paint / moves;
        state.counters["sync_ms"] = sync / moves;
    }
};

// One move: the event, the repaint it asks for, and the server's round trip.
double timedMove(QWidget* target, QWidget* window, const QPointF& local, MoveParts& parts) {
    const auto start = Clock::now();
    // No button is held, so this is a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Delivered straight to the widget, past the server and Qt's event queue, so the handler has
    // finished when the call returns.
    QCoreApplication::sendEvent(target, &move);
    const auto handled = Clock::now();
    // QWidget::update() posts its request to the top-level widget, so `window` must be that one
    // and not the child that got the move. Sending it now puts the repaint inside the sample.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    const auto painted = Clock::now();
    syncX();
    const auto end = Clock::now();
    parts.event += ms(handled - start);
    parts.paint += ms(painted - handled);
    parts.sync += ms(end - painted);
    ++parts.moves;
    return ms(end - start);
}

void BM_OverlayPointerMove(benchmark::State& state) {
    Desktop::shared();
    vesk::RegionSelectionWindow& s = selection();
    settle();
    s.completion = [](std::optional<vesk::RegionSelectionWindow::Result>) {};
    s.presenting = true;
    s.present(true);
    // Waits for the first full paint, which would otherwise be charged to the first move.
    spinUntil([&] { return overlaysPainted(s); });
    vesk::RegionOverlayWindow* overlay = s.overlays().front();
    const std::vector<QPointF> path = pointerPath(QRectF(overlay->geometry()));
    std::vector<double> samples;
    MoveParts parts;
    for (auto _ : state)
        for (const QPointF& p : path)
            samples.push_back(timedMove(overlay->view(), overlay, p, parts));
    s.finish(std::nullopt, false);
    report(state, samples);
    parts.report(state);
}

// The baseline: the frozen picture and a crosshair, the whole widget painted on every move.
class PlainOverlay : public QWidget {
public:
    PlainOverlay(QScreen* screen, QImage picture)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint), m_picture(std::move(picture)) {
        // The picture covers the whole widget, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt drops moves made with no button held, and the baseline would
        // repaint nothing.
        setMouseTracking(true);
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    int paints = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        m_pointer = e->position();
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), m_picture);
        p.setPen(QColor(255, 255, 255, 180));
        p.drawLine(QPointF(0, m_pointer.y()), QPointF(width(), m_pointer.y()));
        p.drawLine(QPointF(m_pointer.x(), 0), QPointF(m_pointer.x(), height()));
        ++paints;
    }

private:
    QImage m_picture;
    QPointF m_pointer;
};

void BM_PlainWidgetPointerMove(benchmark::State& state) {
    Desktop::shared();
    QScreen* screen = QGuiApplication::screens().front();
    // The screen is grabbed before the widget is shown, so the picture holds the desktop and not
    // the widget.
    PlainOverlay plain(screen, screen->grabWindow(0).toImage());
    plain.show();
    spinUntil([&] { return plain.paints > 0; });
    const std::vector<QPointF> path = pointerPath(QRectF(plain.geometry()));
    std::vector<double> samples;
    MoveParts parts;
    for (auto _ : state)
        for (const QPointF& p : path)
            samples.push_back(timedMove(&plain, &plain, p, parts));
    report(state, samples);
    parts.report(state);
}

void BM_LocateSnapArea500Widgets(benchmark::State& state) {
    vesk::test::PrivateSessionBus bus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess launcher;
    QProcessEnvironment launcherEnv = env;
    // Keeps the settings in memory, so that enabling accessibility below does not change the
    // user's stored settings.
    launcherEnv.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    launcher.setProcessEnvironment(launcherEnv);
    launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    QDBusConnection session = bus.connect(QStringLiteral("bench-session"));
    // Repeated because the launcher needs time to take its name on the bus; a call made before
    // that returns an error and is tried again.
    spinUntil([&] {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // The value is wrapped in QDBusVariant because Set takes a variant; a bare bool would give
        // the message another signature.
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
        return session.call(set, QDBus::Block, 500).type() == QDBusMessage::ReplyMessage;
    });
    // Makes the Qt application offer its accessibility tree without a screen reader asking. The
    // launcher's environment was copied earlier and does not have it.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VESK_ACCESSIBLE_TEST_APP), {QStringLiteral("--at"), QStringLiteral("2000,100"), QStringLiteral("--widgets"), QStringLiteral("500")});
    spinUntil([&] { return app.canReadLine(); });

    std::optional<vesk::ShareableWindow> window;
    // The window may appear later than the application's first line of output, so the list is
    // fetched anew until one carries its process id.
    spinUntil([&] {
        auto list = vesk::ScreenCaptureSvc::listShareableWindows();
        spinUntil([&] { return list.isFinished(); });
        for (const vesk::ShareableWindow& w : list.result())
            if (w.info.pid == app.processId())
                window = w;
        return window.has_value();
    });
    const vesk::atspi::AccessibleWindowHint hint{app.processId(), window ? window->info.title : QString(),
                                                 window ? window->frame : QRectF(), window ? window->clientFrame : QRectF()};
    vesk::atspi::AtspiClient client(session);
    vesk::atspi::AccessibilityScrollLocator locator(client);
    // Points over the buttons, the text, the table and the list.
    std::vector<QPointF> points;
    // Offsets from 2000,100, where the application is placed. Even i give y from 130 to 729, odd i
    // from 800 to 1079, so successive points jump between the upper and lower parts: i = 0 is
    // (2030, 130), i = 1 is (2127, 831).
    for (int i = 0; i < 40; ++i)
        points.emplace_back(2000 + 30 + (i * 97) % 840, 100 + (i % 2 ? 700 + (i * 31) % 280 : 30 + (i * 43) % 600));
    // Ready once the application is on the bus; then the first search of a fresh locator
    // (it finds the application's window) and the searches that follow while hovering.
    spinUntil([&] { return locator.locateSnapArea(app.processId(), points.front(), hint, vesk::atspi::Deadline(2s)).has_value(); }, 15s);
    std::vector<double> first;
    for (const QPointF& p : points) {
        // A new locator for each point, so that nothing one learned helps the next. The client is
        // shared, so its connection is not part of the cost.
        vesk::atspi::AccessibilityScrollLocator fresh(client);
        const auto start = Clock::now();
        fresh.locateSnapArea(app.processId(), p, hint, vesk::atspi::Deadline(2s));
        first.push_back(ms(Clock::now() - start));
    }
    state.counters["first_ms"] = median(first);
    std::vector<double> samples;
    int found = 0;
    for (auto _ : state)
        for (const QPointF& p : points) {
            const auto start = Clock::now();
            // Counts the searches that gave an area, at most 40 here. A low count means that the
            // median mostly timed misses.
            found += locator.locateSnapArea(app.processId(), p, hint, vesk::atspi::Deadline(2s)).has_value();
            samples.push_back(ms(Clock::now() - start));
        }
    state.counters["found"] = found;
    report(state, samples);
    for (QProcess* p : {&app, &launcher}) {
        p->terminate();
        if (!p->waitForFinished(3000))
            p->kill();
    }
}

} // namespace

// One iteration, as the bodies collect their own samples; otherwise the library would choose the
// count and repeat the whole series.
BENCHMARK(BM_OverlayPresentToBothPainted)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenColorPickerShown)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlameshotGuiMapped)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayPointerMove)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWidgetPointerMove)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateSnapArea500Widgets)->Iterations(1)->Unit(benchmark::kMillisecond);
