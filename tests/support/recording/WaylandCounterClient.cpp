// The counter client on a Wayland desktop: a full-screen window (a Wayland client cannot
// place itself, but full screen it lies on the output's pixels) that draws the counter
// picture of CounterPattern.h into the rectangle --rect of the output, and a plain dark
// surround everywhere else. Its frame number follows the monotonic clock at --fps, so a
// frame drawn late shows the tick it belongs to; each frame goes to the compositor whole,
// in one buffer.
//
//   vesk_wayland_counter_client --rect X,Y,W,H [--fps 60]
//
// It prints "ready <pid>" once the compositor has the first full-screen frame, then runs
// until its standard input closes or it is killed.

#include "CounterPattern.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <optional>
#include <unistd.h>

using namespace vesk::test;

namespace {

std::int64_t monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class CounterWindow final : public QRasterWindow {
public:
    CounterWindow(QRect rect, int fps) : m_rect(rect), m_fps(fps), m_start(monotonicNanos()) {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setSingleShot(true);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { nextTick(); });
    }

    void begin() { nextTick(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const std::int64_t frame = dueFrame();
        // After the first frame only the counter's rectangle changes (the window keeps
        // the rest), so the compositor has as little to do as the picture asks.
        if (!m_rect.contains(event->rect()))
            p.fillRect(QRect(QPoint(0, 0), size()), QColor::fromRgb(counter::kSurround));
        p.translate(m_rect.topLeft());
        const QSize window = m_rect.size();
        p.fillRect(QRect(QPoint(0, 0), window), QColor::fromRgb(counter::kBackground));
        for (int bit = 0; bit < counter::kBits; ++bit) {
            const bool one = (frame >> (counter::kBits - 1 - bit)) & 1;
            p.fillRect(counter::blockRect(bit), QColor::fromRgb(one ? counter::kBitOne : counter::kBitZero));
        }
        p.fillRect(counter::barRect(window, int(frame)), QColor::fromRgb(counter::kBar));
        // Ready once a frame of the output's size has gone out (after this paint's flush).
        if (!m_announced && screen() && size() == screen()->geometry().size()) {
            m_announced = true;
            QTimer::singleShot(0, this, [] {
                std::printf("ready %d\n", int(::getpid()));
                std::fflush(stdout);
            });
        }
    }

private:
    std::int64_t dueFrame() const { return (monotonicNanos() - m_start) * m_fps / 1'000'000'000; }

    void nextTick() {
        if (m_announced)
            update(m_rect);
        else
            update();
        const std::int64_t next = dueFrame() + 1;
        const std::int64_t wait = m_start + next * 1'000'000'000 / m_fps - monotonicNanos();
        m_tick.start(int(std::max<std::int64_t>(0, (wait + 999'999) / 1'000'000)));
    }

    QRect m_rect;
    int m_fps;
    std::int64_t m_start;
    QTimer m_tick;
    bool m_announced = false;
};

std::optional<QRect> parseRect(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    // No window decorations: the window's pixels are the output's.
    qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk-counter"));
    QRect rect(100, 100, 480, 240);
    int fps = 60;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rect") && parseRect(args[i + 1]))
            rect = *parseRect(args[i + 1]);
        else if (args[i] == QLatin1String("--fps"))
            fps = std::max(1, args[i + 1].toInt());
        else {
            std::fprintf(stderr, "usage: %s --rect X,Y,W,H [--fps N]\n", argv[0]);
            return 2;
        }
    }
    CounterWindow window(rect, fps);
    window.showFullScreen();
    window.begin();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return app.exec();
}
