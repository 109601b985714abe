/*
 * Runs recorders and their helpers as child processes, then reads figures back out of the movies
 * they wrote. A command goes through Argv into posix_spawnp, and reap takes exit status, CPU time
 * and peak memory from the kernel, so every command is measured alike. Before a run, sourcesReady
 * checks that the counter client is up and sound flows; a Burner adds load for as long as it
 * lives. Afterwards readCounterMovie decodes the pictures, soundTrack and pictureTimes ask ffmpeg
 * and ffprobe, and offsetsBetween pairs flashes with clicks, both in seconds on the movie's time
 * line.
 */
#include "RecordingBenchSupport.h"

#include "CounterPattern.h"

#include "media/MediaReader.h"
#include "platform/AudioCaptureSource.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseMonitorCapture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

// Handed to posix_spawnp so that a child sees the same DISPLAY and PULSE_SERVER as this process.
extern char** environ;

namespace vesk::bench {

// Monotonic, so a change of the wall clock during a run cannot bend a duration. Only differences
// between two calls mean anything.
double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// NaN for no values: a figure that could not be measured then shows as such instead of as a
// perfect 0, and stays NaN through later subtractions.
double mean(const std::vector<double>& values) {
    return values.empty() ? NAN : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// With fewer than four cores online the command comes back unpinned, for recorder and client
// alike, as there would be too few cores to keep them apart. taskset replaces itself with the
// command, so the pid waited for is still that of the program measured.
QStringList pinnedTo(const char* cores, const QStringList& command) {
    if (sysconf(_SC_NPROCESSORS_ONLN) < 4)
        return command;
    return QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), QString::fromLatin1(cores)} + command;
}

// Ends with the input, so callers append a further input or the output options and the movie's
// path. Options before -i describe the grab, and -y lets a later iteration overwrite the same
// movie.
QStringList ffmpegScreenGrab(const QSize& size, int fps) {
    return {QStringLiteral("ffmpeg"),      QStringLiteral("-y"),
            QStringLiteral("-loglevel"),   QStringLiteral("error"),
            QStringLiteral("-f"),          QStringLiteral("x11grab"),
            QStringLiteral("-framerate"),  QString::number(fps),
            QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
            QStringLiteral("-i"),          qEnvironmentVariable("DISPLAY")};
}

namespace {

// argv for posix_spawnp, alive as long as the object.
class Argv {
public:
    // Fills m_storage completely before taking pointers into it; the strings must stay untouched
    // afterwards, since m_pointers refers to their bytes.
    explicit Argv(const QStringList& command) {
        for (const QString& a : command)
            m_storage.push_back(a.toLocal8Bit());
        for (QByteArray& a : m_storage)
            m_pointers.push_back(a.data());
        // argv has to end with a null pointer; posix_spawnp finds the end of the list by it.
        m_pointers.push_back(nullptr);
    }
    char* const* get() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

// Waits for `pid` and fills in what the kernel says of it. The event loop is not needed
// meanwhile: the processes measured are on their own.
void reap(pid_t pid, ProcessRun& run) {
    int status = 0;
    rusage usage{};
    // A signal may interrupt the wait; giving up then would lose the figures and leave the child
    // unreaped.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gets -1, so a test for status != 0 catches
    // that case too.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    // Kilobytes on Linux. It is the peak of one process, not a sum over a process and its
    // children.
    run.maxRssKb = usage.ru_maxrss;
}

} // namespace

// Sends stdout to a file instead of a pipe, so this process just sleeps in wait4 and takes no CPU
// from the recorder while it runs. The output is read once the child is gone.
ProcessRun runMeasured(const QStringList& command, const QString& outputFile, const QString& inputFile) {
    ProcessRun run;
    Argv argv(command);
    const QByteArray out = QFile::encodeName(outputFile);
    const QByteArray in = QFile::encodeName(inputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC because iterations share one output file: the lines of a longer earlier run must not
    // show behind those of this one.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.constData(), O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv.get()[0], &actions, nullptr, argv.get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    reap(pid, run);
    QFile file(outputFile);
    if (file.open(QIODevice::ReadOnly))
        run.output = file.readAll();
    return run;
}

// Reads stdout through a pipe as it comes and stamps each line with the milliseconds since the
// spawn, which runMeasured cannot tell.
ProcessRun runTimed(const QStringList& command) {
    ProcessRun run;
    Argv argv(command);
    int pipeFds[2];
    // Close-on-exec keeps the two original descriptors out of the child. The copy dup2 makes on
    // stdout does not inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // Taken before the spawn, so creating and loading the process counts as part of the start.
    const double spawnedAt = nowMs();
    const int spawned = posix_spawnp(&pid, argv.get()[0], &actions, nullptr, argv.get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the read loop: while it is open, read would never
    // report the end of the output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return run;
    }
    QByteArray pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // One time for the whole chunk: lines that arrive together share it. If "star" comes at 80
        // ms and "ted 5" with its newline at 90 ms, the line counts as come at 90.
        const double at = nowMs() - spawnedAt;
        pending.append(chunk, n);
        // Takes whole lines only; an unfinished one waits in pending for the next chunk.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            run.lines.emplace_back(at, pending.left(end));
    }
    close(pipeFds[0]);
    // Only after the pipe is drained: a child blocked on a full pipe would never exit.
    reap(pid, run);
    // Joined again so that callers can search the output as they do after runMeasured.
    for (const auto& [at, line] : run.lines)
        run.output += line + '\n';
    return run;
}

// Two threads per online core, so 16 on 8 cores. They belong to this process, so their CPU time
// does not enter the child's figures. They hold `this`, so the object has to stay where it is
// until they are joined.
Burner::Burner(bool on) {
    if (!on)
        return;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < 2 * cores; ++i)
        m_threads.emplace_back([this] {
            // Each step needs the one before, and unsigned overflow simply wraps. The relaxed load
            // is enough because the flag guards no other data.
            std::uint64_t x = 1;
            while (!m_stop.load(std::memory_order_relaxed))
                x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            // Uses the result, so that the compiler cannot drop the arithmetic.
            benchmark::DoNotOptimize(x);
        });
}

Burner::~Burner() {
    // Set before the first join, or that join would wait forever.
    m_stop = true;
    for (std::thread& t : m_threads)
        t.join();
}

double loadAverage() {
    double load[1] = {NAN};
    return getloadavg(load, 1) == 1 ? load[0] : NAN;
}

// Starts the client and blocks until its first line or for 20 seconds. --flash-every gets the
// frame rate itself, which makes one flash a second at 30 fps as at 60.
CounterClient::CounterClient(const QRect& area, int fps, const QString& sink) : m_process(std::make_unique<QProcess>()) {
    const QStringList command = pinnedTo("2-7", {QStringLiteral(VESK_COUNTER_CLIENT), QStringLiteral("--rect"),
                                                 QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()),
                                                 QStringLiteral("--fps"), QString::number(fps), QStringLiteral("--flash-every"),
                                                 QString::number(fps), QStringLiteral("--flash-frames"), QStringLiteral("3"),
                                                 QStringLiteral("--audio"), QStringLiteral("clicks")});
    if (!sink.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // libpulse takes its default sink from PULSE_SINK, so the clicks go to the chosen sink
        // without changing the server's default.
        env.insert(QStringLiteral("PULSE_SINK"), sink);
        m_process->setProcessEnvironment(env);
    }
    m_process->start(command.front(), command.mid(1));
    m_process->waitForStarted();
    m_process->waitForReadyRead(20000);
    // A client that failed to start or stayed silent yields an empty line here, so m_ready becomes
    // false.
    m_ready = m_process->readLine().startsWith("ready");
}

CounterClient::~CounterClient() {
    // Closing its stdin gives the client the chance to end by itself; after five seconds it is
    // killed. The last wait reaps it before the QProcess is destroyed.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process->waitForFinished();
}

SoundFlow::SoundFlow() {
    auto context = pulse::PulseContext::connect(QStringLiteral("vesk-bench"));
    if (!context)
        return;
    m_capture = std::make_unique<pulse::PulseMonitorCapture>(*context);
    // After a failed start the capture is dropped, so a non-null m_capture means one that runs;
    // waitFlowing and the destructor rely on that.
    if (!m_capture->start([this](CapturedAudio buffer) { m_frames += buffer.frames; }))
        m_capture.reset();
}

SoundFlow::~SoundFlow() {
    if (m_capture)
        m_capture->stop();
}

bool sourcesReady(benchmark::State& state, const CounterClient& client, SoundFlow& sound) {
    // The client is asked first: if it is not up, the wait for sound, which can take ten seconds,
    // is skipped.
    if (client.ready() && sound.waitFlowing())
        return true;
    state.SkipWithError("no counter client or no sound");
    return false;
}

bool SoundFlow::waitFlowing() {
    if (!m_capture)
        return false;
    // Up to 100 looks of 100 ms. At 48 kHz a steady stream brings about 4800 frames in each, so
    // 4000 leaves room for uneven delivery.
    for (int i = 0; i < 100; ++i) {
        const std::int64_t before = m_frames;
        QThread::msleep(100);
        if (m_frames - before >= 4000)
            return true;
    }
    return false;
}

// Walks the movie frame by frame and compares the counter drawn in each with the last one that
// could be read. The counter is looked for at the picture's top-left corner, so the client has to
// stand there in the recorded area.
CounterMovie readCounterMovie(const QString& path, const QSize& area, std::optional<WatchedPixel> watched) {
    CounterMovie movie;
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return movie;
    std::optional<int> previous;
    double changedAt = 0, firstAt = 0;
    bool previousFlash = false;
    int errorsInARow = 0;
    while (true) {
        auto next = (*reader)->nextFrame();
        if (!next) {
            ++movie.undecodable;
            if (++errorsInARow > 100)
                break; // the file is unreadable from here on
            continue;
        }
        errorsInARow = 0;
        // A successful read without a frame is the end of the movie, unlike the failed read above.
        if (!*next)
            break;
        const media::VideoFrame* frame = &**next;
        ++movie.frames;
        const std::optional<int> counter = test::counter::decode(frame->image, QPoint(0, 0));
        const bool flash = test::counter::isFlash(frame->image, QPoint(0, 0), area);
        if (watched && frame->image.rect().contains(watched->at)) {
            // Within what the encoder's 4:2:0 does to a flat colour.
            const QRgb seen = frame->image.pixel(watched->at);
            // Per channel: where the watched colour has 255, a seen 216 still matches and 215 does
            // not.
            const auto near = [](int a, int b) { return std::abs(a - b) < 40; };
            movie.watchedShown += near(qRed(seen), qRed(watched->colour)) && near(qGreen(seen), qGreen(watched->colour)) &&
                                  near(qBlue(seen), qBlue(watched->colour));
        }
        // Only the first frame of a flash counts, so one lasting three frames gives one time.
        if (flash && !previousFlash)
            movie.flashes.push_back(frame->time);
        previousFlash = flash;
        if (!counter) {
            ++movie.undecodable;
            continue;
        }
        if (previous) {
            // From 10 to 13 the step is 3 and two counters were dropped; from 10 to 10 the frame
            // is a repeat. std::max keeps a counter that goes backwards from lowering the count.
            const int step = *counter - *previous;
            movie.repeated += step == 0;
            movie.dropped += std::max(0, step - 1);
            if (step != 0) {
                movie.longestGapMs = std::max(movie.longestGapMs, (frame->time - changedAt) * 1000);
                changedAt = frame->time;
            }
        } else {
            // The first readable counter starts both clocks, so what comes before it enters
            // neither the longest gap nor countedSeconds.
            changedAt = firstAt = frame->time;
        }
        movie.countedSeconds = frame->time - firstAt;
        previous = counter;
    }
    return movie;
}

namespace {

// Where a track's first sample and the end of its last stand on the movie's time line,
// as its edit list places them. ffmpeg 5.1 applies the edit list of a fragmented movie as
// a shift of the whole track rather than a cut, so the AAC encoder's priming that the
// list hides comes out before 0 there: what stands before 0 is never played.
std::pair<double, double> trackSpan(const QString& path, const QString& stream) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), stream,
                                           QStringLiteral("-show_entries"), QStringLiteral("stream=start_time,duration"), QStringLiteral("-of"),
                                           QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(60000);
    // One line such as "0.5,60": the start, then the duration, in seconds. Fewer than two fields
    // mean there is no usable track, and both ends become NaN.
    const QList<QByteArray> fields = probe.readAll().trimmed().split(',');
    if (fields.size() < 2)
        return {NAN, NAN};
    const double start = fields[0].toDouble();
    return {start, start + fields[1].toDouble()};
}

} // namespace

SoundTrack soundTrack(const QString& path, const QString& folder, int track) {
    SoundTrack sound;
    const QString stream = QStringLiteral("a:%1").arg(track);
    // The raw samples decoded below carry no times; this start is what places them on the movie's
    // time line.
    const auto [start, end] = trackSpan(path, stream);
    const QString raw = folder + QStringLiteral("/audio.raw");
    // Otherwise a failed decode would leave the samples of an earlier movie to be read as this
    // one's.
    QFile::remove(raw);
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:") + stream, QStringLiteral("-ac"), QStringLiteral("1"),
                                            QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"), raw});
    decode.waitForFinished(120000);
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return sound;
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    // The order of the arguments matters: a NaN start compares false and is returned as it is,
    // whereas std::max(0.0, start) would turn it into 0.
    sound.start = std::max(start, 0.0);
    sound.end = end;
    // A click is a loud sample after at least 50 ms of quiet.
    std::size_t quiet = 0;
    // Has to run before the samples ahead of 0 are erased, as i counts from the track's own start:
    // with a start of -0.021, sample 49008 stands at 1.021 - 0.021 = 1.0 s.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.3f) {
            // 2400 samples are 50 ms at 48 kHz. The quiet asked for makes one click of all the
            // loud samples in a burst, and since the count starts at 0, sound within the first 50
            // ms is no click.
            if (quiet >= 2400)
                sound.clicks.push_back(start + double(i) / 48000);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    // What stands before 0 is never played.
    if (start < 0)
        samples.erase(samples.begin(), samples.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(-start * 48000), std::ptrdiff_t(samples.size())));
    // The first sample kept now stands at sound.start.
    sound.samples = std::move(samples);
    return sound;
}

std::vector<double> clickOnsets(const QString& path, const QString& folder, int track) {
    return soundTrack(path, folder, track).clicks;
}

// Checks the packet times as ffprobe lists them, then decodes the whole movie with ffmpeg to count
// its complaints, so it can take long for a 4K minute.
PictureTimes pictureTimes(const QString& path, int fps) {
    PictureTimes times;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                           QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                           QStringLiteral("stream=r_frame_rate:packet=pts_time,dts_time"),
                                           QStringLiteral("-of"), QStringLiteral("json"), path});
    probe.waitForFinished(120000);
    const QJsonObject top = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonArray streams = top[QStringLiteral("streams")].toArray();
    if (!streams.isEmpty()) {
        // A fraction such as "30000/1001", which is 29.97. A denominator of 0 leaves frameRate as
        // it was.
        const QStringList rate = streams.at(0).toObject()[QStringLiteral("r_frame_rate")].toString().split(QLatin1Char('/'));
        if (rate.size() == 2 && rate[1].toDouble() > 0)
            times.frameRate = rate[0].toDouble() / rate[1].toDouble();
    }
    const auto [start, end] = trackSpan(path, QStringLiteral("v:0"));
    times.start = std::max(start, 0.0);
    times.end = end;
    std::vector<double> presented;
    std::optional<double> previousDts;
    for (const QJsonValue& value : top[QStringLiteral("packets")].toArray()) {
        const QJsonObject packet = value.toObject();
        const double pts = packet[QStringLiteral("pts_time")].toString().toDouble();
        const double dts = packet[QStringLiteral("dts_time")].toString().toDouble();
        // Compared in the order of the file, where decode times must rise strictly; an equal one
        // counts too.
        if (previousDts && dts <= *previousDts)
            ++times.dtsNotIncreasing;
        previousDts = dts;
        presented.push_back(pts);
    }
    // With B-frames, packets are stored in decode order, so intervals between shown pictures exist
    // only after sorting.
    std::ranges::sort(presented);
    // ffprobe prints times to the microsecond: an interval a frame long, rounded there,
    // is not a short one.
    const double frame = 1.0 / fps;
    for (std::size_t i = 1; i < presented.size(); ++i) {
        const double interval = presented[i] - presented[i - 1];
        // The first interval replaces the NaN outright, because std::min(NaN, x) would stay NaN.
        times.shortestIntervalMs = std::isnan(times.shortestIntervalMs) ? interval * 1000 : std::min(times.shortestIntervalMs, interval * 1000);
        // With 0.1 ms of tolerance, the limit at 60 fps is about 16.57 ms: 16.5 is short, 16.6 is
        // not.
        times.shortIntervals += interval < frame - 0.0001;
    }
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    // A decode that crashes or outlasts ten minutes sets no count, so it cannot pass for a movie
    // with 0 error lines.
    if (decode.waitForFinished(600000) && decode.exitStatus() == QProcess::NormalExit) {
        const QByteArray said = decode.readAllStandardError();
        // A last line without a newline counts as well; no output at all gives 0.
        times.decodeErrorLines = int(said.count('\n')) + (said.isEmpty() || said.endsWith('\n') ? 0 : 1);
    }
    return times;
}

// Gives, for each flash in [from, to), the milliseconds to its nearest click, positive when the
// sound is later: a flash at 2.000 and a click at 2.035 give 35.
std::vector<double> offsetsBetween(const std::vector<double>& flashes, const std::vector<double>& clicks, double from, double to) {
    std::vector<double> offsets;
    for (double flash : flashes) {
        if (flash < from || flash >= to)
            continue;
        const auto nearest = std::ranges::min_element(clicks, {}, [&](double c) { return std::abs(c - flash); });
        // The end check comes first, as there may be no clicks to dereference. With flashes a
        // second apart, half a second keeps a flash whose click is missing from pairing with its
        // neighbour's; it is left out instead.
        if (nearest != clicks.end() && std::abs(*nearest - flash) < 0.5)
            offsets.push_back((*nearest - flash) * 1000);
    }
    return offsets;
}

} // namespace vesk::bench
