/*
 * Gives the recording tests real counterparts to work with and ways to inspect the result: child
 * processes that draw a counter or record, a listener for the sound server, a library that names
 * movies, and readers that take finished movies apart. When a process or the listener fails to
 * start, the failure shows only in what is asked later, such as isReady(), waitUntilFlowing() or
 * an empty line, so a test has to check it. Their destructors end what is still running.
 */
#include "RecordingTestSupport.h"

#include "MovieFixtures.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/VideoStore.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseMonitorCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <mutex>
#include <cstring>
#include <unistd.h>

namespace vesk::test {

// Returns only once the client has printed its first line, has ended, or a limit has passed: 10 s
// to start, 20 s for the line. On any failure m_ready stays false and the window id 0.
CounterClient::CounterClient(const Options& options, const QString& sink) {
    const QRect r = options.rect;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!sink.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SINK"), sink);
        m_process.setProcessEnvironment(env);
    }
    const QString rect = QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    if (options.wayland)
        m_process.start(QStringLiteral(VESK_WAYLAND_COUNTER_CLIENT),
                        {QStringLiteral("--rect"), rect, QStringLiteral("--fps"), QString::number(options.fps)});
    else
        m_process.start(QStringLiteral(VESK_COUNTER_CLIENT),
                        {QStringLiteral("--rect"), rect, QStringLiteral("--fps"), QString::number(options.fps),
                         QStringLiteral("--flash-every"), QString::number(options.flashEvery), QStringLiteral("--audio"),
                         options.audio, QStringLiteral("--audio-ahead"), QString::number(options.audioAheadMs)});
    if (!m_process.waitForStarted(10000))
        return;
    waitUntil([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, std::chrono::seconds(20));
    const QByteArray line = m_process.readLine().trimmed();
    m_ready = line.startsWith("ready ");
    // The id follows the six characters of "ready ", so "ready 123" gives 123.
    if (m_ready && !options.wayland)
        m_windowId = line.mid(6).toUInt();
}

CounterClient::~CounterClient() { stop(); }

void CounterClient::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing its input comes first, leaving the client five seconds to end by itself before it is
    // killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Shared by the listener and the capture's callback, which holds its own reference, so a buffer
// that comes in late still finds the mutex and the times alive.
struct SystemAudioListener::State {
    std::mutex mutex;
    std::optional<std::chrono::nanoseconds> firstSteady; // host time since which buffers keep coming
    std::chrono::nanoseconds lastEnd{0};
};

SystemAudioListener::SystemAudioListener(const QByteArray& source) : m_state(std::make_shared<State>()) {
    auto context = pulse::PulseContext::connect(QStringLiteral("vesk-test-listener"));
    if (!context)
        return;
    m_capture = std::make_unique<pulse::PulseMonitorCapture>(*context, source);
    auto state = m_state;
    const auto started = m_capture->start([state](CapturedAudio buffer) {
        std::lock_guard lock(state->mutex);
        const auto start = buffer.hostTime;
        // A gap longer than a few buffers starts the count again.
        if (!state->firstSteady || start - state->lastEnd > std::chrono::milliseconds(100))
            state->firstSteady = start;
        // The frames are multiplied before the division; dividing first would cut anything under a
        // second to 0.
        state->lastEnd = start + std::chrono::nanoseconds(buffer.frames * 1'000'000'000 / AudioCaptureSource::kSampleRate);
    });
    if (!started)
        m_capture.reset();
}

SystemAudioListener::~SystemAudioListener() {
    if (m_capture)
        m_capture->stop();
}

bool SystemAudioListener::waitUntilFlowing(std::chrono::milliseconds limit) {
    if (!m_capture)
        return false;
    return waitUntil([&] {
        std::lock_guard lock(m_state->mutex);
        // Measures from the start of the unbroken run to the end of its newest buffer, so a gap in
        // the sound makes the wait begin again.
        return m_state->firstSteady && m_state->lastEnd - *m_state->firstSteady >= std::chrono::milliseconds(250);
    }, limit);
}

struct RecordingLibrary::Parts {
    // The order matters: the members below are built from the ones above them, and the folder is
    // removed only after the others are gone.
    QTemporaryDir settingsFolder;
    Defaults defaults;
    Cfg cfg;
    VideoStore store;
    Parts(const QString& saveFolder)
        : defaults(settingsFolder.filePath(QStringLiteral("defaults.json"))), cfg(defaults, saveFolder), store(cfg) {}
};

RecordingLibrary::RecordingLibrary(const QString& saveFolder) : m_parts(std::make_unique<Parts>(saveFolder)) {}
RecordingLibrary::~RecordingLibrary() = default;

ScreenRecordingSvc::Environment RecordingLibrary::environment() const {
    ScreenRecordingSvc::Environment env = ScreenRecordingSvc::sessionEnvironment();
    // The environment gets a bare pointer, so the library must outlive every recorder that uses
    // it.
    const VideoStore* store = &m_parts->store;
    env.makeRecordingURL = [store](const QDateTime& date) { return store->makeRecordingURL(date); };
    return env;
}

RecordingChild::RecordingChild(const QString& program, const QStringList& arguments, bool asNobody) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Only root may switch to another user, so under an ordinary account the child runs as that
    // account.
    if (asNobody && ::geteuid() == 0)
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), program} +
                          arguments);
    else
        process.start(program, arguments);
}

RecordingChild::~RecordingChild() {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString RecordingChild::line(std::chrono::milliseconds limit) {
    // A child that has ended ends the wait too; lines it printed before that can still be read,
    // one per call.
    waitUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, limit);
    return QString::fromUtf8(process.readLine()).trimmed();
}

std::vector<media::VideoFrame> readFrames(const QString& path) {
    std::vector<media::VideoFrame> frames;
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return frames;
    // Frame by frame, not by stepping the time: two grabs of a loaded machine can stand
    // closer together than any step.
    while (true) {
        auto frame = (*reader)->nextFrame();
        // A read error ends the list just as the movie's end does, so a damaged movie yields the
        // frames read up to then.
        if (!frame || !*frame)
            return frames;
        frames.push_back(std::move(**frame));
    }
}

std::optional<DecodedAudio> decodeAudio(const QString& path, int track) {
    auto probe = runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a:%1").arg(track), QStringLiteral("-show_entries"),
                             QStringLiteral("stream=start_time"), QStringLiteral("-of"), QStringLiteral("json")},
                            path);
    if (!probe)
        return std::nullopt;
    const QJsonArray streams = QJsonDocument::fromJson(probe->toUtf8()).object()[QStringLiteral("streams")].toArray();
    if (streams.isEmpty())
        return std::nullopt;
    DecodedAudio audio;
    // ffprobe writes the time as text in its JSON; a missing or unreadable value becomes 0.
    audio.startSeconds = streams.at(0).toObject()[QStringLiteral("start_time")].toString().toDouble();
    QTemporaryFile raw;
    if (!raw.open())
        return std::nullopt;
    // Only the name is needed: ffmpeg writes the file, and it is removed when raw goes out of
    // scope.
    raw.close();
    if (!runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track), QStringLiteral("-ac"),
                    QStringLiteral("1"), QStringLiteral("-ar"), QString::number(DecodedAudio::kRate), QStringLiteral("-f"),
                    QStringLiteral("f32le"), raw.fileName()}))
        return std::nullopt;
    QFile file(raw.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Whole samples only: 4099 bytes would give 1024 floats and leave 3 bytes out.
    audio.samples.resize(std::size_t(bytes.size()) / sizeof(float));
    if (!audio.samples.empty())
        std::memcpy(audio.samples.data(), bytes.constData(), audio.samples.size() * sizeof(float));
    return audio;
}

int liveSharedMemorySegments() {
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QString pid = QString::number(::getpid());
    int count = 0;
    table.readLine(); // header
    while (!table.atEnd()) {
        // simplified() folds the padding between the columns, so the creator's pid is at index 4;
        // segments this process merely attached to are not counted.
        const QStringList fields = QString::fromLatin1(table.readLine()).simplified().split(QLatin1Char(' '));
        // key shmid perms size cpid lpid nattch ...
        if (fields.size() > 4 && fields[4] == pid)
            ++count;
    }
    return count;
}

QStringList filesIn(const QString& folder) {
    // Hidden files are listed too, so a leftover temporary file with a leading dot shows up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace vesk::test
