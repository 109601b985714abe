#pragma once

// What the recording benchmarks share: spawning a recorder measured (its CPU time, its
// peak memory, when each line of its output came), the counter client that draws the
// picture recorded, the wait for the sound server to deliver, and reading a recorded
// counter movie back (frames dropped and repeated, flashes and clicks).

#include "support/EventLoopSamples.h" // median

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QProcess;

namespace benchmark {
class State;
}

namespace vesk::pulse {
class PulseMonitorCapture;
}

namespace vesk::bench {

double nowMs();
double mean(const std::vector<double>& values); // NaN when empty

// `command` run on `cores` only ("0,1"), where the machine has the cores to spare; the
// command as it is otherwise.
QStringList pinnedTo(const char* cores, const QStringList& command);

// The start of every ffmpeg reference run here: quiet but for errors, overwriting its
// movie, grabbing `size` of the X display ($DISPLAY) from its top left at `fps`. The
// caller appends its further inputs, encoder options and movie.
QStringList ffmpegScreenGrab(const QSize& size, int fps);

struct ProcessRun {
    int status = -1;
    double cpuSeconds = 0; // every thread, user and system
    long maxRssKb = 0;
    QByteArray output;
    // Each line of the standard output with the milliseconds since the spawn it came at
    // (runTimed only).
    std::vector<std::pair<double, QByteArray>> lines;
};

// Runs `command` to its end, its standard output into `outputFile` and its standard
// input from `inputFile`.
ProcessRun runMeasured(const QStringList& command, const QString& outputFile,
                       const QString& inputFile = QStringLiteral("/dev/null"));
// Runs `command` to its end, reading its standard output as it comes.
ProcessRun runTimed(const QStringList& command);

// Busy threads, two on every core, while it lives (`on`): the load of a busy desktop.
class Burner {
public:
    explicit Burner(bool on);
    ~Burner();
    Burner(const Burner&) = delete;
    Burner& operator=(const Burner&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The load average of the last minute, as uptime shows it.
double loadAverage();

// The counter client drawing its frame number over `area` at `fps`, with a flash and a
// click each second, on the cores not measured; its clicks play into `sink` (the
// default sink when empty).
class CounterClient {
public:
    CounterClient(const QRect& area, int fps, const QString& sink = {});
    ~CounterClient();
    bool ready() const { return m_ready; }

private:
    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
};

// Waits until the sound server delivers what the default sink plays (it starts late on
// a fresh null sink), then lets it go on while the recording runs.
class SoundFlow {
public:
    SoundFlow();
    ~SoundFlow();
    bool waitFlowing();

private:
    std::unique_ptr<pulse::PulseMonitorCapture> m_capture;
    std::atomic<std::int64_t> m_frames{0};
};

// Whether the counter client is on the display and the sound flows, which a recording
// with sound needs before it starts; when not, `state` is skipped with the reason.
bool sourcesReady(benchmark::State& state, const CounterClient& client, SoundFlow& sound);

struct CounterMovie {
    int frames = 0;
    int undecodable = 0;
    int dropped = 0;
    int repeated = 0;
    std::vector<double> flashes; // movie times of the first frame of each flash
    int watchedShown = 0;        // frames with the watched colour at the watched point
    // Between the first and the last counter read, and the longest movie time between
    // two frames that show different counters.
    double countedSeconds = 0;
    double longestGapMs = 0;
};

// A pixel that should never show a colour (a window the recording keeps out).
struct WatchedPixel {
    QPoint at;
    QRgb colour = 0;
};

// Reads the counter drawn at the movie's top left, frame by frame: two grabs can stand
// closer together than any time step. `area` is the size of the client's picture.
CounterMovie readCounterMovie(const QString& path, const QSize& area, std::optional<WatchedPixel> watched = std::nullopt);

// Audio track `track` decoded (into `folder`): where its first sample and the end of its
// last stand on the movie's time line, and its click onsets.
struct SoundTrack {
    double start = NAN;
    double end = NAN;
    std::vector<double> clicks;
    std::vector<float> samples; // mono, 48 kHz, the first at `start`
};
SoundTrack soundTrack(const QString& path, const QString& folder, int track = 0);
// Only the click onsets.
std::vector<double> clickOnsets(const QString& path, const QString& folder, int track = 0);

// What tools see of a movie's picture track and of decoding it: where its first frame
// starts and its last ends, the rate ffprobe reports, the order of its decoding times,
// the spacing of its frames, and how many lines `ffmpeg -v error -i movie -f null -`
// prints.
struct PictureTimes {
    double start = NAN;
    double end = NAN;
    double frameRate = NAN;          // r_frame_rate as a number (90000 for "90000/1")
    int dtsNotIncreasing = 0;        // packets whose DTS is not above the one before
    double shortestIntervalMs = NAN; // between presentation times in order
    int shortIntervals = 0;          // intervals shorter than a frame at `fps`
    int decodeErrorLines = -1;
};
PictureTimes pictureTimes(const QString& path, int fps);

// Click minus flash for the flashes within [from, to) of the movie, in milliseconds.
std::vector<double> offsetsBetween(const std::vector<double>& flashes, const std::vector<double>& clicks, double from, double to);

} // namespace vesk::bench
