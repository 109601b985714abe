// The counter client: an X client for the recording tests and benchmark. It shows a
// window that draws its frame number as binary blocks and a moving bar at a fixed rate
// (each frame drawn off screen and shown with one copy, so no grab sees half a frame),
// and can flash the window white and play a click into the default sound output at the
// same monotonic instants, or play a steady tone.
//
//   vesk_counter_client --rect X,Y,W,H [--fps 60] [--flash-every N] [--flash-frames N]
//                       [--audio none|clicks|sine:HZ] [--audio-ahead MS]
//
// --audio-ahead: how far ahead of what is heard the sound stream is kept (30 ms unless
// told); a media player keeps seconds.
//
// It prints "ready <window id>" once the window shows its first frame (and the sound
// plays), then runs until its standard input closes or it is killed.

#include "CounterPattern.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vesk::test;

namespace {

using Nanos = std::int64_t;

Nanos monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntil(Nanos deadline) {
    timespec ts{time_t(deadline / 1'000'000'000), long(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

struct Options {
    QRect rect{100, 100, 480, 240};
    int fps = 60;
    int flashEvery = 0; // frames; 0: never
    int flashFrames = 3; // how long a flash shows, so that slower recordings see it too
    QString audio = QStringLiteral("none");
    // How far ahead of what is heard the sound is kept, in milliseconds.
    int audioAheadMs = 30;
};

std::atomic<bool> g_running{true};

// The sound thread: a steady stream to the default sink, silence with a short click at
// each flash instant, or a tone. Sample k of the stream plays at the time the stream's
// latency says, measured before every write.
void playSound(const Options& options, Nanos start, std::atomic<bool>& ready) {
    constexpr int kRate = 48000;
    constexpr int kChunk = 240; // 5 ms
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(kRate / 1000 * options.audioAheadMs * sizeof(float));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "vesk-counter-client", PA_STREAM_PLAYBACK, nullptr, "counter", &spec, nullptr,
                                      &attr, &error);
    if (!stream) {
        std::fprintf(stderr, "counter client: no sound: %s\n", pa_strerror(error));
        ready = true;
        return;
    }
    const bool clicks = options.audio == QLatin1String("clicks");
    double frequency = 0;
    if (options.audio.startsWith(QLatin1String("sine:")))
        frequency = options.audio.mid(5).toDouble();
    const Nanos period = options.flashEvery > 0 ? Nanos(options.flashEvery) * 1'000'000'000 / options.fps : 0;
    std::int64_t written = 0;
    std::int64_t clickAt = -1; // sample index of the next click's onset
    int nextClick = 1;
    std::vector<float> chunk(kChunk);
    bool first = true;
    while (g_running) {
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        const Nanos now = monotonicNow();
        // Sample `written` plays at now + latency.
        if (clicks && period > 0 && clickAt < written) {
            const Nanos instant = start + Nanos(nextClick) * period;
            const Nanos playsAt = now + Nanos(latency) * 1000;
            if (instant - playsAt < 200'000'000) {
                clickAt = written + std::max<std::int64_t>(0, (instant - playsAt) * kRate / 1'000'000'000);
                ++nextClick;
            }
        }
        for (int i = 0; i < kChunk; ++i) {
            const std::int64_t k = written + i;
            float v = 0;
            if (frequency > 0)
                v = float(0.5 * std::sin(2 * M_PI * frequency * double(k) / kRate));
            else if (clicks && clickAt >= 0 && k >= clickAt && k < clickAt + 96)
                v = ((k - clickAt) / 12) % 2 ? -0.8f : 0.8f; // 2 ms at 2 kHz
            chunk[std::size_t(i)] = v;
        }
        if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
            break;
        written += kChunk;
        if (first) {
            first = false;
            ready = true;
        }
    }
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString key = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (key == QLatin1String("--rect")) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() != 4)
                return std::nullopt;
            options.rect = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
        } else if (key == QLatin1String("--fps")) {
            options.fps = std::max(1, value.toInt());
        } else if (key == QLatin1String("--flash-every")) {
            options.flashEvery = value.toInt();
        } else if (key == QLatin1String("--flash-frames")) {
            options.flashFrames = std::max(1, value.toInt());
        } else if (key == QLatin1String("--audio")) {
            options.audio = value;
        } else if (key == QLatin1String("--audio-ahead")) {
            options.audioAheadMs = std::clamp(value.toInt(), 5, 10000);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

void fill(xcb_connection_t* c, xcb_drawable_t d, xcb_gcontext_t gc, QRgb colour, const QRect& r) {
    const std::uint32_t value = colour & 0xffffffu;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &value);
    const xcb_rectangle_t rect{std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()), std::uint16_t(r.height())};
    xcb_poly_fill_rectangle(c, d, gc, 1, &rect);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: %s --rect X,Y,W,H [--fps N] [--flash-every N] [--flash-frames N] [--audio none|clicks|sine:HZ] "
                     "[--audio-ahead MS]\n",
                     argv[0]);
        return 2;
    }
    const Options options = *parsed;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QRect r = options.rect;
    const QSize size = r.size();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {counter::kBackground & 0xffffffu, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(r.x()), std::int16_t(r.y()),
                      std::uint16_t(r.width()), std::uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "Vesk counter";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, r.x(), r.y());
    xcb_icccm_size_hints_set_size(&hints, 1, r.width(), r.height());
    xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_STATIC);
    xcb_icccm_set_wm_normal_hints(c, window, &hints);
    xcb_map_window(c, window);
    xcb_flush(c);
    // Shown once the server says it is mapped.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped)
            break;
    }

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, window, std::uint16_t(size.width()), std::uint16_t(size.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc, pixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    const Nanos start = monotonicNow() + 100'000'000;
    std::atomic<bool> soundReady{options.audio == QLatin1String("none")};
    std::thread sound;
    if (!soundReady)
        sound = std::thread([&] { playSound(options, start, soundReady); });
    std::thread stdinWatch([] {
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        g_running = false;
    });
    stdinWatch.detach();

    bool announced = false;
    for (std::int64_t frame = 0; g_running; ++frame) {
        const Nanos deadline = start + frame * 1'000'000'000 / options.fps;
        sleepUntil(deadline);
        // A late frame shows the number of the tick it belongs to now.
        const std::int64_t due = (monotonicNow() - start) * options.fps / 1'000'000'000;
        if (due > frame)
            frame = due;
        const bool flash = options.flashEvery > 0 && frame >= options.flashEvery && frame % options.flashEvery < options.flashFrames;
        fill(c, pixmap, gc, flash ? 0xffffffffu : counter::kBackground, QRect(QPoint(0, 0), size));
        for (int bit = 0; bit < counter::kBits; ++bit) {
            const bool one = (frame >> (counter::kBits - 1 - bit)) & 1;
            fill(c, pixmap, gc, one ? counter::kBitOne : counter::kBitZero, counter::blockRect(bit));
        }
        fill(c, pixmap, gc, counter::kBar, counter::barRect(size, int(frame)));
        xcb_copy_area(c, pixmap, window, gc, 0, 0, 0, 0, std::uint16_t(size.width()), std::uint16_t(size.height()));
        xcb_flush(c);
        if (!announced && soundReady) {
            xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
            std::free(sync);
            std::printf("ready %u\n", window);
            std::fflush(stdout);
            announced = true;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            std::free(event);
        if (xcb_connection_has_error(c))
            break;
    }
    g_running = false;
    if (sound.joinable())
        sound.join();
    xcb_disconnect(c);
    return 0;
}
