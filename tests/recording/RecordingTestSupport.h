#pragma once

#include "foundation/Error.h"
#include "media/MediaReader.h"
#include "recording/ScreenRecordingSvc.h"

#include "support/WaitUntil.h"

#include <QDateTime>
#include <QFuture>
#include <QProcess>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::test {

// The counter client (tests/support/recording) as a process of its own, for one test.
class CounterClient {
public:
    struct Options {
        QRect rect{100, 100, 480, 240};
        int fps = 60;
        int flashEvery = 0;
        QString audio = QStringLiteral("none");
        // The Wayland client instead: full screen, the picture at `rect` of the output
        // (no flash, no sound).
        bool wayland = false;
        // How far ahead of what is heard its sound is kept (a media player keeps seconds).
        int audioAheadMs = 30;
    };
    // `sink`: the sound server's sink it plays into; empty: the default one.
    explicit CounterClient(const Options& options, const QString& sink = {});
    ~CounterClient();
    // The window shows its first frame (and its sound plays).
    bool isReady() const { return m_ready; }
    // The X window; 0 on Wayland.
    std::uint32_t windowId() const { return m_windowId; }
    // Ends the client; its window goes.
    void stop();

private:
    QProcess m_process;
    bool m_ready = false;
    std::uint32_t m_windowId = 0;
};

// Listens to the default output while it lives. A sound server starts delivering what
// its null sink plays only a while after the first listener connects (up to a second);
// tests that judge recorded sound wait for that here first.
class SystemAudioListener {
public:
    // `source`: the sound server's source to listen to (a microphone), else the
    // default output's monitor.
    explicit SystemAudioListener(const QByteArray& source = "@DEFAULT_MONITOR@");
    ~SystemAudioListener();
    // Waits until sound has arrived steadily for a quarter of a second.
    bool waitUntilFlowing(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<AudioCaptureSource> m_capture;
};

// The capture library over a save folder of the test's, with settings of its own (not
// the shared ones): it names recordings as the application does.
class RecordingLibrary {
public:
    explicit RecordingLibrary(const QString& saveFolder);
    ~RecordingLibrary();
    // A recorder's environment on this test's X display and sound server, naming its
    // movies through this library.
    ScreenRecordingSvc::Environment environment() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// The recording child of the failure tests (tests/recording/RecordingChild.cpp, built
// at VESK_RECORDING_CHILD by the tests that use it) on this display, its errors into
// ours; killed when the object goes. `asNobody`: as the unprivileged user, for whom
// permissions count.
class RecordingChild {
public:
    RecordingChild(const QString& program, const QStringList& arguments, bool asNobody = false);
    ~RecordingChild();
    RecordingChild(const RecordingChild&) = delete;
    RecordingChild& operator=(const RecordingChild&) = delete;
    // The next line the child prints, within `limit`; empty when none came.
    QString line(std::chrono::milliseconds limit = std::chrono::seconds(30));
    QProcess process;
};

// The future's value, once finished (the event loop runs meanwhile).
template <typename T>
std::optional<T> await(QFuture<T> future, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (!waitUntil([&] { return future.isFinished(); }, limit))
        return std::nullopt;
    return future.result();
}

// Every frame of the movie with its time, in order.
std::vector<media::VideoFrame> readFrames(const QString& path);

// One audio track decoded to mono float samples at 48 kHz; `startSeconds` is where
// the first sample stands on the movie's timeline.
struct DecodedAudio {
    std::vector<float> samples;
    double startSeconds = 0;
    static constexpr int kRate = 48000;
};
std::optional<DecodedAudio> decodeAudio(const QString& path, int track = 0);

// Shared-memory segments this process created that still exist.
int liveSharedMemorySegments();

// The files in `folder`, by name.
QStringList filesIn(const QString& folder);

} // namespace vesk::test
