// The video editor as a user sees it play and scrub, measured from the screen. A sampler on
// an X connection of its own grabs the strip of frame-number blocks of the picture on
// screen every 2 ms and notes when each new number first shows; every figure below is read
// from those notes, so what counts is what reached the X server, not what the code asked
// for.
//
// The editor: a 1600 x 1000 window with VideoEditorView over the 60 s 1080p60 bench
// recording, 200 chapters and 300 annotations, the timeline at zoom 4.
//  - BM_Playback/0: 30 s of playback with sound into the null sink; frames_presented
//    against expected_frames (1,800), p95_interval_ms between new frames, cpu_s.
//    BM_Playback/1 is the reference in the same run: QVideoWidget and QMediaPlayer (Qt's
//    FFmpeg backend) in a plain window of the preview's size, playing the same file.
//  - BM_Scrub: 200 XTEST moves along the progress bar with the button held, each to a
//    random time (the bar follows the timeline's zoom and scroll, so at zoom 4 the times
//    lie in the visible quarter of the recording); latency from the move to the first grab showing that time's frame
//    (median_ms, p95_ms); then one continuous 2 s drag, from its last move to the final
//    frame (drag_end_ms). BM_FfmpegSeek is the reference: `ffmpeg -ss T -i rec.mp4
//    -frames:v 1 -f null -` as whole processes for the same times (median_ms), and with
//    -ss 0 (start_ms) as its start-up floor.
// The main window:
//  - BM_MainWindowSwitch/1: the switch from an image entry to the 10-minute recording,
//    from the XTEST click on its thumbnail to the recording's first frame on screen;
//    BM_MainWindowSwitch/0, the reference, the switch between two image entries to the
//    other picture on screen. Median and 95th percentile of 20 switches each.
//  - BM_MainWindowSaveAs: a new user's Save As of a 60 s recording with a webcam movie,
//    annotations and chapters, through the movie's right-click menu and the save panel,
//    timed to the exported movie.

#include "app/model/MainWindowVM.h"
#include "app/view/MainWindow.h"
#include "app/view/MainWindowServices.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/VideoPageFactory.h"
#include "foundation/Beeper.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"
#include "library/VideoStore.h"
#include "library/view/ThumbnailStripView.h"
#include "media/BenchRecordings.h"
#include "media/ChildProcess.h"
#include "media/player/MediaPlayer.h"
#include "support/StepTimes.h"
#include "support/XTestInput.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoChapterProgressBar.h"
#include "video/view/VideoEditorView.h"
#include "video/view/VideoPlaybackBarView.h"
#include "video/view/VideoViewPageFactory.h"
#include "video/view/timeline/TimelineEditorView.h"

#include <QApplication>
#include <QAudioOutput>
#include <QDir>
#include <QMediaPlayer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <sys/resource.h>

namespace {

using namespace vesk;
using namespace std::chrono;
using bench::roundTrip;
using bench::StepClock;

constexpr QSize kWindow(1600, 1000);
constexpr int kFps = 60;
constexpr double kPlaySeconds = 30;
constexpr int kScrubMoves = 200;
constexpr int kSwitches = 20;
constexpr auto kSamplePeriod = milliseconds(2);
// The recordings' frame-number strip: 16 blocks of 32 pixels along the frame's top edge.
constexpr int kBits = 16;
constexpr int kBlock = 32;
constexpr QSize kFrame(1920, 1080);

struct SilentBeeper final : Beeper {
    void beep() override {}
};

double ms(StepClock::duration d) { return duration<double, std::milli>(d).count(); }

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
}

// Reads what a grab of a screen rectangle shows: a number, or -1 for nothing it knows.
// The pixels are the X server's 32-bit BGRX rows.
using Decoder = std::function<int(const std::uint8_t* pixels, int stride, QSize size)>;

QRgb pixelAt(const std::uint8_t* pixels, int stride, QSize size, double x, double y) {
    const int px = std::clamp(int(x), 0, size.width() - 1);
    const int py = std::clamp(int(y), 0, size.height() - 1);
    const std::uint8_t* p = pixels + py * stride + px * 4;
    return qRgb(p[2], p[1], p[0]);
}

// The frame number of a bench recording's frame shown at `scale` of its size, the grab
// starting at the frame's top-left corner. A block that is neither dark nor light, or a
// patch of the frame's sky under the strip that is not there, reads as nothing: a black
// placeholder would otherwise read as frame 0.
int frameNumber(const std::uint8_t* pixels, int stride, QSize size, double scale) {
    const QRgb sky = pixelAt(pixels, stride, size, 16 * scale, 48 * scale);
    if (!(qBlue(sky) > 80 && qBlue(sky) > qRed(sky) + 30))
        return -1;
    int index = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int gray = qGray(pixelAt(pixels, stride, size, (bit * kBlock + kBlock / 2) * scale, kBlock / 2 * scale));
        if (gray > 80 && gray < 175)
            return -1;
        if (gray >= 175)
            index |= 1 << bit;
    }
    return index;
}

// The strip of a picture shown in `picture` (global logical = X pixels here): the grab's
// rectangle and its decoder.
std::pair<QRect, Decoder> frameStrip(const QRect& picture) {
    const double scale = double(picture.width()) / kFrame.width();
    const QRect grab(picture.topLeft(), QSize(int(std::ceil(kBits * kBlock * scale)) + 1, int(std::ceil(50 * scale)) + 1));
    return {grab, [scale](const std::uint8_t* p, int stride, QSize size) { return frameNumber(p, stride, size, scale); }};
}

// Grabs a rectangle of the screen every 2 ms on its own connection and thread, and notes
// each change of what it reads there.
// One turn of the event loop that sleeps until an event comes, a millisecond at most (a
// timer wakes it): a loop of processEvents calls that return at once would keep a whole
// core of the two the benchmark is pinned to from the threads it measures.
void pumpEvents() {
    static QTimer* const tick = [] {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(1);
        timer->start();
        return timer;
    }();
    (void)tick;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

class FrameSampler {
public:
    struct Change {
        StepClock::time_point at;
        int value;
    };

    FrameSampler() {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_thread = std::thread([this] { run(); });
    }
    ~FrameSampler() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_conn);
    }
    bool ok() const { return m_thread.joinable(); }

    void watch(const QRect& rect, Decoder decoder) {
        std::lock_guard lock(m_mutex);
        m_rect = rect;
        m_decoder = std::move(decoder);
        m_last = -2;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_changes.clear();
    }
    std::vector<Change> changes() const {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    // The first change since `since` whose value passes `accept`.
    std::optional<StepClock::time_point> firstSince(StepClock::time_point since, const std::function<bool(int)>& accept) const {
        std::lock_guard lock(m_mutex);
        for (const Change& c : m_changes)
            if (c.at >= since && accept(c.value))
                return c.at;
        return std::nullopt;
    }
    int current() const {
        std::lock_guard lock(m_mutex);
        return m_last;
    }
    // The sampler thread's own processor time, to leave out of the measured process's.
    double cpuSeconds() const { return m_cpuNs.load() / 1e9; }

    // Runs the event loop until a change since `since` passes `accept`; its time, or none
    // after `limit`.
    std::optional<StepClock::time_point> waitFor(StepClock::time_point since, const std::function<bool(int)>& accept,
                                                 StepClock::duration limit = seconds(10)) const {
        const auto deadline = StepClock::now() + limit;
        while (StepClock::now() < deadline) {
            if (auto at = firstSince(since, accept))
                return at;
            pumpEvents();
        }
        return firstSince(since, accept);
    }

private:
    void run() {
        auto next = StepClock::now();
        while (!m_stop) {
            QRect rect;
            Decoder decoder;
            {
                std::lock_guard lock(m_mutex);
                rect = m_rect;
                decoder = m_decoder;
            }
            if (decoder && !rect.isEmpty()) {
                xcb_get_image_reply_t* reply = xcb_get_image_reply(
                    m_conn,
                    xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                                  std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
                    nullptr);
                const auto at = StepClock::now();
                if (reply) {
                    const int value = reply->depth >= 24 ? decoder(xcb_get_image_data(reply), rect.width() * 4, rect.size()) : -1;
                    std::free(reply);
                    std::lock_guard lock(m_mutex);
                    if (value != m_last && m_decoder) {
                        m_last = value;
                        m_changes.push_back({at, value});
                    }
                }
            }
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            m_cpuNs = std::int64_t(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
            next += kSamplePeriod;
            const auto now = StepClock::now();
            if (next < now)
                next = now;
            std::this_thread::sleep_until(next);
        }
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<std::int64_t> m_cpuNs = 0;
    mutable std::mutex m_mutex;
    QRect m_rect;
    Decoder m_decoder;
    int m_last = -2;
    std::vector<Change> m_changes;
};

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    roundTrip();
}

bool showAndWait(QWidget& window) {
    window.move(0, 0);
    window.show();
    const auto deadline = StepClock::now() + seconds(30);
    while (StepClock::now() < deadline && !(window.windowHandle() && window.windowHandle()->isExposed())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        roundTrip();
    }
    settle();
    return window.windowHandle() && window.windowHandle()->isExposed();
}

void runFor(StepClock::duration d) {
    const auto end = StepClock::now() + d;
    while (StepClock::now() < end)
        pumpEvents();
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

// The players the application opens recordings with.
media::PlayerFactory appPlayers() {
    return [](const QString& path) -> std::unique_ptr<media::IPlayer> { return std::make_unique<media::MediaPlayer>(path); };
}

QRect globalRect(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

// The editor window over the 60 s recording with its loaded project.
struct EditorSession {
    SilentBeeper beeper;
    std::unique_ptr<VideoEditorVM> model;
    std::unique_ptr<VideoEditorView> view;
    QString movie;
    bool ok = false;

    explicit EditorSession(bool sound) {
        const std::optional<QString> path = bench::benchRecording(bench::BenchRecording::minuteAt60fps);
        if (!path)
            return;
        movie = *path;
        media::MediaPlayer::Options options;
        options.sound = sound ? media::MediaPlayer::SoundOutput::defaultDevice : media::MediaPlayer::SoundOutput::none;
        auto player = std::make_unique<media::MediaPlayer>(movie, options);
        const double d = player->duration();
        model = std::make_unique<VideoEditorVM>(movie, d, std::nullopt, std::move(player),
                                                VideoEditorServices{SystemClock::shared(), SystemClock::shared(), beeper});
        model->setHasAudioTrack(true);
        model->setHasSeparateAudioTracks(true);
        std::vector<AnnotationRegion> notes;
        for (int i = 0; i < 300; ++i) {
            AnnotationRegion a;
            a.kind = AnnotationKind::text;
            a.text = QStringLiteral("Note %1").arg(i);
            // In the middle of the picture, clear of the frame-number strip.
            a.rect = QRectF(0.4, 0.45, 0.3, 0.1);
            a.fontSize = 36;
            a.startSec = d * i / 300;
            a.endSec = a.startSec + 1.5;
            notes.push_back(a);
        }
        model->setAnnotationRegions(notes);
        model->setChapterSegments(spread<ChapterSegment>(200, d, d / 200));
        view = std::make_unique<VideoEditorView>(*model);
        view->resize(kWindow);
        if (!showAndWait(*view))
            return;
        view->timelineView()->setZoom(4, 0);
        settle();
        runFor(milliseconds(300));
        ok = !view->playerView()->size().isEmpty();
    }

    QRect picture() const { return globalRect(*view->playerView()); }
    void savePicture(const QString& name) const {
        if (QScreen* screen = view->screen())
            screen->grabWindow(0).save(QDir::temp().filePath(name));
    }
};

// What the sampler saw of a playback: the new frames in the `seconds` from the first one.
struct PlaybackFigures {
    int framesPresented = 0;
    double p95IntervalMs = NAN;
    double maxIntervalMs = NAN;
};

PlaybackFigures playbackFigures(const std::vector<FrameSampler::Change>& changes, StepClock::time_point since) {
    PlaybackFigures figures;
    std::vector<double> intervals;
    std::optional<StepClock::time_point> first;
    std::optional<StepClock::time_point> previous;
    for (const auto& c : changes) {
        if (c.at < since || c.value < 0)
            continue;
        if (!first)
            first = c.at;
        if (c.at > *first + duration<double>(kPlaySeconds))
            break;
        ++figures.framesPresented;
        if (previous)
            intervals.push_back(ms(c.at - *previous));
        previous = c.at;
    }
    figures.p95IntervalMs = quantile(intervals, 0.95);
    figures.maxIntervalMs = intervals.empty() ? NAN : *std::max_element(intervals.begin(), intervals.end());
    return figures;
}

void BM_Playback(benchmark::State& state) {
    const bool reference = state.range(0) != 0;
    FrameSampler sampler;
    if (!sampler.ok())
        return state.SkipWithError("no display");
    for (auto _ : state) {
        PlaybackFigures figures;
        double cpu = 0;
        if (!reference) {
            EditorSession s(true);
            if (!s.ok)
                return state.SkipWithError("no display or recording");
            auto [rect, decoder] = frameStrip(s.picture());
            sampler.watch(rect, decoder);
            runFor(milliseconds(200));
            sampler.clear();
            const double cpuBefore = processCpuSeconds() - sampler.cpuSeconds();
            const auto start = StepClock::now();
            s.model->togglePlayback();
            runFor(duration_cast<StepClock::duration>(duration<double>(kPlaySeconds + 1)));
            s.savePicture(QStringLiteral("vesk-bench-editor-playback.png"));
            s.model->setIsPlaybackPlaying(false);
            cpu = processCpuSeconds() - sampler.cpuSeconds() - cpuBefore;
            figures = playbackFigures(sampler.changes(), start);
            // The picture's rectangle and the frames the player gives for it: a frame of
            // another size is resampled on every paint.
            state.counters["preview_w"] = s.picture().width();
            state.counters["preview_h"] = s.picture().height();
            state.counters["frame_w"] = s.model->player().currentFrame().width();
            state.counters["frame_h"] = s.model->player().currentFrame().height();
        } else {
            const std::optional<QString> movie = bench::benchRecording(bench::BenchRecording::minuteAt60fps);
            if (!movie)
                return state.SkipWithError("no recording");
            // The editor's preview area: the window less the playback bar and the timeline.
            const QSize preview(kWindow.width(),
                                kWindow.height() - VideoEditorView::kPlaybackBarHeight - VideoEditorView::kTimelineHeight);
            QWidget window;
            window.resize(preview);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* video = new QVideoWidget(&window);
            layout->addWidget(video);
            QMediaPlayer player;
            QAudioOutput audio;
            player.setAudioOutput(&audio);
            player.setVideoOutput(video);
            player.setSource(QUrl::fromLocalFile(*movie));
            if (!showAndWait(window))
                return state.SkipWithError("no display");
            const auto loadDeadline = StepClock::now() + seconds(10);
            while (player.mediaStatus() != QMediaPlayer::LoadedMedia && StepClock::now() < loadDeadline)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const QSize fitted = kFrame.scaled(video->size(), Qt::KeepAspectRatio);
            const QRect picture(video->mapToGlobal(QPoint((video->width() - fitted.width()) / 2, (video->height() - fitted.height()) / 2)),
                                fitted);
            auto [rect, decoder] = frameStrip(picture);
            sampler.watch(rect, decoder);
            sampler.clear();
            const double cpuBefore = processCpuSeconds() - sampler.cpuSeconds();
            const auto start = StepClock::now();
            player.play();
            runFor(duration_cast<StepClock::duration>(duration<double>(kPlaySeconds + 1)));
            if (QScreen* screen = window.screen())
                screen->grabWindow(0).save(QDir::temp().filePath(QStringLiteral("vesk-bench-qvideowidget-playback.png")));
            player.stop();
            cpu = processCpuSeconds() - sampler.cpuSeconds() - cpuBefore;
            figures = playbackFigures(sampler.changes(), start);
            state.counters["preview_w"] = picture.width();
        }
        sampler.watch({}, {});
        state.counters["frames_presented"] = figures.framesPresented;
        state.counters["expected_frames"] = kPlaySeconds * kFps;
        state.counters["p95_interval_ms"] = figures.p95IntervalMs;
        state.counters["max_interval_ms"] = figures.maxIntervalMs;
        state.counters["cpu_s"] = cpu;
    }
    state.SetLabel(reference ? "QVideoWidget reference" : "VideoEditorView");
}
BENCHMARK(BM_Playback)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The times of the scrubbing moves, shared by the editor's run and ffmpeg's.
std::vector<double>& scrubTimes() {
    static std::vector<double> times;
    return times;
}

void BM_Scrub(benchmark::State& state) {
    FrameSampler sampler;
    if (!sampler.ok())
        return state.SkipWithError("no display");
    EditorSession s(false);
    if (!s.ok)
        return state.SkipWithError("no display or recording");
    VideoChapterProgressBar* bar = s.view->playbackBar()->progressBar();
    const double duration = s.model->duration();
    // What the bar seeks to for a press at local x: its own mapping through the timeline's
    // zoom and scroll.
    const QRectF track = bar->trackRect();
    const auto timeAt = [&](int x) {
        const double contentWidth = std::max(track.width(), bar->timelineContentWidth().value_or(track.width()));
        const double along = std::clamp(x + bar->timelineScrollX() - track.left(), 0.0, contentWidth);
        return timelineTime(along, duration, contentWidth);
    };
    const auto frameAt = [&](double t) { return std::min(int(std::floor(t * kFps + 1e-6)), int(duration * kFps) - 1); };
    const auto shows = [](int expected) { return [expected](int value) { return value >= 0 && std::abs(value - expected) <= 1; }; };
    const int y = int(bar->barRect(false).center().y());
    const auto globalAt = [&](int x) { return QPointF(bar->mapToGlobal(QPoint(x, y))); };

    auto [rect, decoder] = frameStrip(s.picture());
    sampler.watch(rect, decoder);
    test::XTestInput input;
    std::mt19937 random(52);
    std::uniform_int_distribution<int> along(int(std::ceil(track.left())) + 1, int(std::floor(track.right())) - 1);

    input.moveTo(globalAt(along(random)));
    input.press();
    input.sync();
    const auto pressDeadline = StepClock::now() + seconds(5);
    while (!bar->isDragging() && StepClock::now() < pressDeadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!bar->isDragging())
        return state.SkipWithError("the progress bar took no press");
    runFor(milliseconds(300));

    std::vector<double> latencies;
    int missed = 0;
    scrubTimes().clear();
    for (auto _ : state) {
        for (int i = 0; i < kScrubMoves; ++i) {
            const int x = along(random);
            const double t = timeAt(x);
            scrubTimes().push_back(t);
            const int expected = frameAt(t);
            const auto start = StepClock::now();
            input.moveTo(globalAt(x));
            if (auto at = sampler.waitFor(start, shows(expected), seconds(5)))
                latencies.push_back(ms(*at - start));
            else
                ++missed;
            // The next move starts from a quiet screen.
            runFor(milliseconds(30));
        }
        // One continuous drag across the bar in 2 s, a move every 16 ms.
        const int from = int(std::ceil(track.left())) + 2;
        const int to = int(std::floor(track.right())) - 2;
        constexpr int kDragMoves = 125;
        int x = from;
        for (int i = 1; i <= kDragMoves; ++i) {
            x = from + (to - from) * i / kDragMoves;
            const auto next = StepClock::now() + milliseconds(16);
            input.moveTo(globalAt(x));
            while (StepClock::now() < next)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        // The last move again, timed: the pointer is already there, so move one pixel back
        // and then to it.
        input.moveTo(globalAt(x - 40));
        runFor(milliseconds(300));
        const auto lastMove = StepClock::now();
        input.moveTo(globalAt(x));
        const auto end = sampler.waitFor(lastMove, shows(frameAt(timeAt(x))), seconds(5));
        state.counters["drag_end_ms"] = end ? ms(*end - lastMove) : NAN;
        state.SetIterationTime(1);
    }
    input.release();
    input.sync();
    settle();
    sampler.watch({}, {});
    state.counters["median_ms"] = quantile(latencies, 0.5);
    state.counters["p95_ms"] = quantile(latencies, 0.95);
    state.counters["missed"] = missed;
    state.counters["preview_w"] = s.picture().width();
    state.counters["preview_h"] = s.picture().height();
    state.counters["frame_w"] = s.model->player().currentFrame().width();
    state.counters["frame_h"] = s.model->player().currentFrame().height();
    state.SetLabel("VideoEditorView");
}
BENCHMARK(BM_Scrub)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FfmpegSeek(benchmark::State& state) {
    const std::optional<QString> movie = bench::benchRecording(bench::BenchRecording::minuteAt60fps);
    if (!movie)
        return state.SkipWithError("no recording");
    std::vector<double> times = scrubTimes();
    if (times.empty()) {
        std::mt19937 random(52);
        std::uniform_real_distribution<double> anywhere(0, 59);
        for (int i = 0; i < kScrubMoves; ++i)
            times.push_back(anywhere(random));
    }
    const auto run = [&](double t) -> std::optional<double> {
        const auto cost = bench::runProcess(QStringLiteral("ffmpeg"),
                                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(t, 'f', 4),
                                             QStringLiteral("-i"), *movie, QStringLiteral("-frames:v"), QStringLiteral("1"),
                                             QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        if (!cost)
            return std::nullopt;
        return cost->wallSeconds * 1000;
    };
    for (auto _ : state) {
        std::vector<double> seeks;
        std::vector<double> starts;
        for (double t : times)
            if (auto took = run(t))
                seeks.push_back(*took);
        for (int i = 0; i < 20; ++i)
            if (auto took = run(0))
                starts.push_back(*took);
        if (seeks.empty())
            return state.SkipWithError("ffmpeg did not run");
        state.counters["median_ms"] = quantile(seeks, 0.5);
        state.counters["p95_ms"] = quantile(seeks, 0.95);
        state.counters["start_ms"] = quantile(starts, 0.5);
        state.SetIterationTime(1);
    }
    state.SetLabel("ffmpeg reference");
}
BENCHMARK(BM_FfmpegSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main window over a library of two pictures and the 10-minute recording, with
// settings of its own.
struct MainWindowSession {
    QTemporaryDir root;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Cfg> cfg;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<VideoStore> videos;
    std::unique_ptr<ThumbnailCache> thumbnails;
    SilentBeeper beeper;
    std::unique_ptr<MainWindowVM> vm;
    std::unique_ptr<MainWindow> window;
    bool ok = false;

    // Two pictures of one colour each, neither dark nor light, so that no frame number
    // reads from them.
    static constexpr QRgb kFirst = qRgb(200, 100, 50);
    static constexpr QRgb kSecond = qRgb(60, 160, 200);

    MainWindowSession() {
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = root.filePath(QStringLiteral("library"));
        QDir().mkpath(folder);
        const std::optional<QString> source = bench::benchRecording(bench::BenchRecording::tenMinutesKeyEvery2s);
        if (!source)
            return;
        const QString movie = folder + QStringLiteral("/rec.mp4");
        if (!QFile::link(*source, movie) && !QFile::copy(*source, movie))
            return;
        Cfg::shared().setSaveDirectory(folder);
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
        cfg = std::make_unique<Cfg>(*defaults, folder);
        const auto entry = [&](int n, const QString& file) {
            HistoryEntry e;
            e.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
            e.filename = file;
            e.thumbnailName = e.id + QStringLiteral(".jpg");
            e.mode = QStringLiteral("area");
            e.createdAt = QDateTime::currentDateTimeUtc().addSecs(-n);
            e.widthPx = kFrame.width();
            e.heightPx = kFrame.height();
            return e;
        };
        for (const auto& [name, colour] : {std::pair{QStringLiteral("first.png"), kFirst}, std::pair{QStringLiteral("second.png"), kSecond}}) {
            QImage picture(kFrame, QImage::Format_RGB32);
            picture.fill(colour);
            picture.save(folder + u'/' + name, "png");
        }
        HistoryEntry recording = entry(1, movie);
        recording.mode = QStringLiteral("record");
        recording.mediaType = QStringLiteral("video");
        recording.durationSec = 600;
        store = std::make_unique<HistoryStore>(*cfg);
        // Newest first: the first picture opens at start.
        store->setEntries({entry(0, QStringLiteral("first.png")), recording, entry(2, QStringLiteral("second.png"))});
        store->persist();
        videos = std::make_unique<VideoStore>(*cfg);
        thumbnails = std::make_unique<ThumbnailCache>(*store, *videos);
        vm = std::make_unique<MainWindowVM>(
            MainWindowVM::Services{*store, *cfg, *videos, SystemClock::shared(), SystemClock::shared(), beeper, appPlayers()});
        installVideoPageFactory(std::make_shared<VideoViewPageFactory>());
        window = std::make_unique<MainWindow>(*vm, MainWindowServices{*cfg, *defaults, *store, *thumbnails, [](const CaptureRequest&) {}, SystemClock::shared()});
        window->show(QRect(QPoint(0, 0), kWindow));
        if (!window->window() || !showAndWait(*window->window()))
            return;
        runFor(milliseconds(500));
        ok = true;
    }
    ~MainWindowSession() {
        window.reset();
        vm.reset();
        installVideoPageFactory(nullptr);
    }

    CanvasContainerView& container() const { return *window->canvasContainer(); }
    QPointF thumbnail(int row) const {
        ThumbnailStripView* strip = window->thumbnailStrip();
        return QPointF(strip->viewport()->mapToGlobal(strip->itemRect(row).center()));
    }
    // The colour in the middle of the pages: 1 for the first picture, 2 for the second.
    std::pair<QRect, Decoder> pictureProbe() const {
        const QRect pages = container().pagesGeometry();
        const QPoint centre = container().mapToGlobal(pages.center());
        return {QRect(centre, QSize(4, 4)), [](const std::uint8_t* p, int stride, QSize size) {
                    const QRgb c = pixelAt(p, stride, size, 1, 1);
                    const auto near = [c](QRgb want) {
                        return std::abs(qRed(c) - qRed(want)) + std::abs(qGreen(c) - qGreen(want)) + std::abs(qBlue(c) - qBlue(want)) < 24;
                    };
                    return near(kFirst) ? 1 : near(kSecond) ? 2 : 0;
                }};
    }
};

void BM_MainWindowSwitch(benchmark::State& state) {
    const bool toRecording = state.range(0) != 0;
    FrameSampler sampler;
    if (!sampler.ok())
        return state.SkipWithError("no display");
    MainWindowSession s;
    if (!s.ok)
        return state.SkipWithError("no display or recording");
    test::XTestInput input;
    const auto is = [](int want) { return [want](int v) { return v == want; }; };
    const auto anyFrame = [](int v) { return v >= 0; };

    // Back to the first picture, waited for on screen.
    const auto backToFirst = [&]() -> bool {
        auto [rect, decoder] = s.pictureProbe();
        sampler.watch(rect, decoder);
        const auto start = StepClock::now();
        input.click(s.thumbnail(0));
        const bool back = sampler.waitFor(start, is(1)).has_value();
        runFor(milliseconds(300));
        return back;
    };

    // Where the recording's picture lies in the editor page: learnt from one switch that
    // is not counted (the page is laid out the same way each time).
    std::optional<std::pair<QRect, Decoder>> strip;
    if (toRecording) {
        input.click(s.thumbnail(1));
        const auto deadline = StepClock::now() + seconds(30);
        while (StepClock::now() < deadline) {
            pumpEvents();
            auto* editor = qobject_cast<VideoEditorView*>(s.container().videoEditorView());
            if (editor && editor->previewLayoutResult() && editor->isVisible() && !editor->playerView()->size().isEmpty()) {
                runFor(milliseconds(500));
                strip = frameStrip(globalRect(*editor->playerView()));
                break;
            }
        }
        if (!strip)
            return state.SkipWithError("the recording never opened");
        sampler.watch(strip->first, strip->second);
        if (!sampler.waitFor(StepClock::now() - seconds(1), anyFrame))
            return state.SkipWithError("no frame of the recording read on screen");
        if (QScreen* screen = s.window->window()->screen())
            screen->grabWindow(0).save(QDir::temp().filePath(QStringLiteral("vesk-bench-main-window-recording.png")));
    }
    if (!backToFirst())
        return state.SkipWithError("the first picture never came back");

    std::vector<double> switches;
    int missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSwitches; ++i) {
            if (toRecording)
                sampler.watch(strip->first, strip->second);
            else {
                auto [rect, decoder] = s.pictureProbe();
                sampler.watch(rect, decoder);
            }
            runFor(milliseconds(100));
            const auto start = StepClock::now();
            input.click(s.thumbnail(toRecording ? 1 : 2));
            const auto at = toRecording ? sampler.waitFor(start, anyFrame, seconds(20)) : sampler.waitFor(start, is(2), seconds(20));
            if (at)
                switches.push_back(ms(*at - start));
            else
                ++missed;
            runFor(milliseconds(200));
            if (!backToFirst())
                return state.SkipWithError("the first picture never came back");
        }
        state.SetIterationTime(1);
    }
    sampler.watch({}, {});
    state.counters["median_ms"] = quantile(switches, 0.5);
    state.counters["p95_ms"] = quantile(switches, 0.95);
    state.counters["missed"] = missed;
    state.SetLabel(toRecording ? "image -> 10-min recording" : "image -> image reference");
}
BENCHMARK(BM_MainWindowSwitch)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);


// A new user's Save As of a 60 s recording with a webcam movie, annotations and chapters,
// from the main window: a right click on the movie, "Save As...", a name typed into the
// save panel and Return, until the export has written the movie. total_s runs from the
// right click, export_s from the Return. One run: it is a walk, not a statistic.
void BM_MainWindowSaveAs(benchmark::State& state) {
    QTemporaryDir root;
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = root.filePath(QStringLiteral("library"));
    const QString exports = root.filePath(QStringLiteral("exports"));
    QDir().mkpath(folder);
    QDir().mkpath(exports);
    const std::optional<QString> source = bench::benchRecording(bench::BenchRecording::minuteAt60fps);
    if (!source)
        return state.SkipWithError("no recording");
    const QString movie = folder + QStringLiteral("/rec.mp4");
    if (!QFile::link(*source, movie) && !QFile::copy(*source, movie))
        return state.SkipWithError("cannot place the recording");
    // The webcam movie beside it, as the recorder names it: 60 s of 640 x 480 at 30 fps.
    if (!bench::runProcess(QStringLiteral("ffmpeg"),
                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                            QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x480:rate=30:duration=60"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), folder + QStringLiteral("/rec.webcam.mp4")}))
        return state.SkipWithError("ffmpeg could not write the webcam movie");
    Cfg::shared().setSaveDirectory(folder);
    Defaults defaults(root.filePath(QStringLiteral("defaults.json")));
    Cfg cfg(defaults, folder);
    HistoryEntry entry;
    entry.id = QStringLiteral("00000000-0000-4000-8000-000000000042");
    entry.filename = movie;
    entry.thumbnailName = entry.id + QStringLiteral(".jpg");
    entry.mode = QStringLiteral("record");
    entry.mediaType = QStringLiteral("video");
    entry.durationSec = 60;
    entry.webcamFileName = QStringLiteral("rec.webcam.mp4");
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.widthPx = kFrame.width();
    entry.heightPx = kFrame.height();
    HistoryStore store(cfg);
    store.setEntries({entry});
    store.persist();
    VideoStore videos(cfg);
    ThumbnailCache thumbnails(store, videos);
    SilentBeeper beeper;
    MainWindowVM vm(MainWindowVM::Services{store, cfg, videos, SystemClock::shared(), SystemClock::shared(), beeper, appPlayers()});
    installVideoPageFactory(std::make_shared<VideoViewPageFactory>());
    struct Uninstall {
        ~Uninstall() { installVideoPageFactory(nullptr); }
    } uninstall;
    MainWindow window(vm, MainWindowServices{cfg, defaults, store, thumbnails, [](const CaptureRequest&) {}, SystemClock::shared()});
    window.show(QRect(QPoint(0, 0), kWindow));
    if (!window.window() || !showAndWait(*window.window()))
        return state.SkipWithError("no display");
    VideoEditorView* editor = nullptr;
    const auto openDeadline = StepClock::now() + seconds(30);
    while (StepClock::now() < openDeadline && !(editor && editor->webcamOverlay() && editor->previewLayoutResult())) {
        pumpEvents();
        editor = qobject_cast<VideoEditorView*>(window.canvasContainer()->videoEditorView());
    }
    const std::shared_ptr<VideoEditorVM> video = videoEditorOf(vm.editorMode());
    if (!editor || !video || !editor->webcamOverlay())
        return state.SkipWithError("the recording with its webcam never opened");
    // What the user made earlier: annotations and chapters.
    std::vector<AnnotationRegion> notes;
    for (int i = 0; i < 30; ++i) {
        AnnotationRegion a;
        a.kind = AnnotationKind::text;
        a.text = QStringLiteral("Step %1").arg(i + 1);
        a.rect = QRectF(0.4, 0.45, 0.3, 0.1);
        a.fontSize = 36;
        a.startSec = 2.0 * i;
        a.endSec = a.startSec + 1.8;
        notes.push_back(a);
    }
    video->setAnnotationRegions(notes);
    video->setChapterSegments(spread<ChapterSegment>(6, 60, 10));
    runFor(seconds(1));

    test::XTestInput input;
    const auto waitFor = [](const std::function<bool()>& done, StepClock::duration limit) {
        const auto deadline = StepClock::now() + limit;
        while (!done() && StepClock::now() < deadline)
            pumpEvents();
        return done();
    };
    for (auto _ : state) {
        // The menu runs a loop of its own until it closes: its item is clicked from a
        // timer that runs in that loop, once the menu is on screen.
        bool noSaveAs = false;
        bool clicked = false;
        QTimer chooser;
        chooser.setInterval(20);
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
                return;
            chooser.stop();
            QAction* saveAs = nullptr;
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QStringLiteral("Save As")))
                    saveAs = action;
            if (!saveAs) {
                noSaveAs = true;
                menu->close();
                return;
            }
            input.click(QPointF(menu->mapToGlobal(menu->actionGeometry(saveAs).center())));
            clicked = true;
        });
        chooser.start();
        const auto start = StepClock::now();
        input.click(QPointF(editor->playerView()->mapToGlobal(editor->playerView()->rect().center())), Qt::RightButton);
        if (!waitFor([&] { return clicked || noSaveAs; }, seconds(20)))
            return state.SkipWithError("no menu on a right click on the movie");
        if (noSaveAs)
            return state.SkipWithError("the movie's menu has no Save As");
        QFileDialog* panel = nullptr;
        if (!waitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->isActiveWindow())
                        panel = d;
                return panel != nullptr;
            }, seconds(20)))
            return state.SkipWithError("no save panel");
        runFor(milliseconds(300));
        input.key(XK_a, Qt::ControlModifier);
        input.type(exports + QStringLiteral("/trial"));
        const auto typed = StepClock::now();
        input.key(XK_Return);
        const QString destination = exports + QStringLiteral("/trial.mp4");
        if (!waitFor([&] { return vm.userSavedURL() == destination; }, minutes(10)))
            return state.SkipWithError("the export did not finish within 10 minutes");
        const auto end = StepClock::now();
        if (QScreen* screen = window.window()->screen())
            screen->grabWindow(0).save(QDir::temp().filePath(QStringLiteral("vesk-bench-save-as-done.png")));
        state.counters["total_s"] = duration<double>(end - start).count();
        state.counters["export_s"] = duration<double>(end - typed).count();
        state.counters["movie_MB"] = double(QFileInfo(destination).size()) / 1e6;
        state.SetIterationTime(duration<double>(end - start).count());
    }
    state.SetLabel("60 s, webcam, 30 annotations, 6 chapters");
}
BENCHMARK(BM_MainWindowSaveAs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
