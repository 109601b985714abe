#include "media/player/AudioOutput.h"

#include "media/player/AudioRing.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <cstring>

namespace vesk::media {
namespace {
// What the device is asked to hold: small enough that a pause is heard at once, large
// enough for a loaded machine and for several of the sink's 20 ms periods.
constexpr qint64 kDeviceBufferUs = 150'000;
} // namespace

// What the device reads: the ring, then silence when it is empty.
class AudioRingDevice final : public QIODevice {
public:
    AudioRingDevice(AudioRing& ring, std::function<void()> onConsumed) : m_ring(ring), m_onConsumed(std::move(onConsumed)) {}
    bool isSequential() const override { return true; }
    // Frames handed to the device since the last reset.
    std::int64_t pulled() const { return m_pulled; }
    void resetPulled() { m_pulled = 0; }
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int frameBytes = m_ring.channels() * static_cast<int>(sizeof(float));
        const int frames = static_cast<int>(maxSize / frameBytes);
        const int read = m_ring.read(reinterpret_cast<float*>(data), frames);
        if (read < frames)
            std::memset(data + static_cast<qint64>(read) * frameBytes, 0, static_cast<std::size_t>(frames - read) * frameBytes);
        m_pulled += frames;
        if (read > 0 && m_onConsumed)
            m_onConsumed();
        return static_cast<qint64>(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioRing& m_ring;
    std::function<void()> m_onConsumed;
    std::int64_t m_pulled = 0;
};

// Lives on the sound thread; every member runs there.
class AudioOutputWorker final : public QObject {
public:
    AudioOutputWorker(AudioRing& ring, std::function<void()> onConsumed)
        : m_ring(ring), m_onConsumed(std::move(onConsumed)) {}

    bool init() {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(AudioOutput::kSampleRate);
        format.setChannelCount(AudioOutput::kChannels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format))
            return false;
        m_sink = new QAudioSink(device, format, this);
        m_bufferBytes = format.bytesForDuration(kDeviceBufferUs);
        m_device = new AudioRingDevice(m_ring, m_onConsumed);
        m_device->setParent(this);
        // Unbuffered: QIODevice would otherwise read ahead and keep sound across a seek.
        m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_poll = new QTimer(this);
        m_poll->setTimerType(Qt::PreciseTimer);
        m_poll->setInterval(10);
        connect(m_poll, &QTimer::timeout, this, [this] { publishBuffered(); });
        return true;
    }

    void setActive(bool active) {
        if (active) {
            if (!m_started) {
                m_sink->setVolume(m_volume);
                // Asked for at every start: the sink keeps what the server granted last
                // time, which shrinks with each reopening until it holds less than one
                // of its own periods and never starts.
                m_sink->setBufferSize(m_bufferBytes);
                m_device->resetPulled();
                m_sink->start(m_device);
                m_started = true;
                m_poll->start();
            } else if (m_sink->state() == QAudio::SuspendedState) {
                m_sink->resume();
            }
        } else if (m_started && m_sink->state() != QAudio::SuspendedState) {
            m_sink->suspend();
        }
    }

    void flush() {
        if (!m_started || !m_sink)
            return;
        m_sink->stop();
        m_started = false;
        m_poll->stop();
        m_ring.setDeviceBuffered(0);
    }

    void setVolume(float volume) {
        m_volume = volume;
        if (m_sink)
            m_sink->setVolume(volume);
    }

    // Everything this thread made goes before the thread ends.
    void shutdown() {
        flush();
        delete m_sink;
        m_sink = nullptr;
        delete m_poll;
        m_poll = nullptr;
        delete m_device;
        m_device = nullptr;
    }

private:
    void publishBuffered() {
        if (!m_started)
            return;
        // Handed to the device and not yet heard: the sink's processed time already
        // allows for the server's latency.
        const std::int64_t heard = m_sink->processedUSecs() * AudioOutput::kSampleRate / 1'000'000;
        m_ring.setDeviceBuffered(static_cast<int>(std::max<std::int64_t>(0, m_device->pulled() - heard)));
    }

    AudioRing& m_ring;
    std::function<void()> m_onConsumed;
    AudioRingDevice* m_device = nullptr;
    QAudioSink* m_sink = nullptr;
    QTimer* m_poll = nullptr;
    bool m_started = false;
    qsizetype m_bufferBytes = 0;
    float m_volume = 1.0f;
};

std::unique_ptr<AudioOutput> AudioOutput::open(AudioRing& ring, std::function<void()> onConsumed) {
    std::unique_ptr<AudioOutput> output(new AudioOutput);
    output->m_thread.setObjectName(QStringLiteral("player.audio"));
    output->m_worker = new AudioOutputWorker(ring, std::move(onConsumed));
    output->m_worker->moveToThread(&output->m_thread);
    output->m_thread.start();
    bool ready = false;
    QMetaObject::invokeMethod(output->m_worker, [&] { ready = output->m_worker->init(); }, Qt::BlockingQueuedConnection);
    if (!ready)
        return nullptr; // the destructor stops the thread
    return output;
}

AudioOutput::~AudioOutput() {
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    delete m_worker;
}

void AudioOutput::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, active] { worker->setActive(active); }, Qt::QueuedConnection);
}

void AudioOutput::flush() {
    m_active = false;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->flush(); }, Qt::QueuedConnection);
}

void AudioOutput::setVolume(float volume) {
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, volume] { worker->setVolume(volume); }, Qt::QueuedConnection);
}

} // namespace vesk::media
