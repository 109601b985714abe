#pragma once

#include <QThread>

#include <functional>
#include <memory>

namespace vesk::media {

class AudioRing;
class AudioOutputWorker;

// The player's sound: a QAudioSink on the default output device, owned by a thread of
// its own ("player.audio") that pulls 48 kHz stereo float from the ring, so that a busy
// GUI thread never starves the device. When the ring runs dry the device gets silence.
// It tells the ring how much the device holds (AudioRing::deviceBuffered).
// Made, driven and destroyed on the GUI thread.
class AudioOutput {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    // None when the system has no output device or it refuses the format.
    // `onConsumed` runs on the sound thread each time frames left the ring.
    static std::unique_ptr<AudioOutput> open(AudioRing& ring, std::function<void()> onConsumed);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Playing or holding still (what the device holds is kept for the next start).
    void setActive(bool active);
    // Drops what the device holds; silent until active again.
    void flush();
    void setVolume(float volume);

private:
    AudioOutput() = default;

    QThread m_thread;
    AudioOutputWorker* m_worker = nullptr;
    bool m_active = false;
};

} // namespace vesk::media
