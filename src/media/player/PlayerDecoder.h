#pragma once

#include <QImage>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vesk::media {

class AudioFeed;
class AudioRing;
class MediaReader;
class PlayerClock;

// A decoded picture on its way to the screen.
struct PlayerFrame {
    QImage image; // null for a seek whose frame could not be decoded
    double time = 0;
    // The seek it belongs to; frames of older seeks are never shown.
    std::uint64_t generation = 0;
    // The frame a seek asked for (shown at once, whatever the time).
    bool seekResult = false;
};

// The player's decoding thread ("player.decode"): serves exact seeks through the
// reader, decodes the frames that follow into a short queue for the GUI thread, and
// keeps the sound ring filled, correcting the sound's drift against the player clock.
// A newer seek abandons an older one at its next packet. Every member but the thread's
// own loop is called on the GUI thread, except notifyRoom (any thread).
class PlayerDecoder {
public:
    static constexpr std::size_t kFrameCapacity = 4;

    struct Sound {
        std::unique_ptr<AudioFeed> feed;
        AudioRing* ring = nullptr;
    };

    // `framesReady` runs on the decoding thread whenever the queue got a frame.
    PlayerDecoder(std::unique_ptr<MediaReader> reader, Sound sound, const PlayerClock& clock,
                  std::function<void()> framesReady);
    // Stops the thread and waits for it.
    ~PlayerDecoder();
    PlayerDecoder(const PlayerDecoder&) = delete;
    PlayerDecoder& operator=(const PlayerDecoder&) = delete;

    // Finds the frame at `videoSeconds` (a time on the video stream's clock) for seek
    // `generation`; the sound restarts at `soundSeconds`.
    void seek(std::uint64_t generation, double videoSeconds, double soundSeconds);
    // The sound follows a new rate (above 0) from the current player time.
    void setSoundRate(float rate);
    // Whether the device is playing the ring, for the drift correction.
    void setSoundPlaying(bool playing);
    // Frames decoded from now on fit within `bound` (MediaReader::setFrameBound).
    void setFrameBound(QSize bound);

    // The first queued frame of `generation` (older ones are dropped), and taking it.
    std::optional<PlayerFrame> front(std::uint64_t generation);
    void pop();

    // The ring has room again.
    void notifyRoom();

private:
    void run(std::stop_token stop);
    struct SeekRequest {
        std::uint64_t generation = 0;
        double videoSeconds = 0;
        double soundSeconds = 0;
    };
    void serveSeek(const SeekRequest& request);
    void restartSound(double seconds);
    void correctDrift();
    void decodeNextFrame();
    void feedSound();
    void push(PlayerFrame frame);
    // Hands a new frame bound to the reader; the decoding thread's own.
    void applyFrameBound();
    // With m_mutex held.
    bool soundWanted() const;

    std::unique_ptr<MediaReader> m_reader;
    Sound m_sound;
    const PlayerClock& m_clock;
    std::function<void()> m_framesReady;

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    // Guarded by m_mutex.
    std::deque<PlayerFrame> m_frames;
    std::optional<SeekRequest> m_seekRequest;
    std::optional<float> m_rateRequest;
    std::optional<QSize> m_boundRequest;
    std::uint64_t m_generation = 0;
    bool m_videoEnded = false;
    bool m_soundEnded = false;

    std::atomic<bool> m_abandon{false};
    std::atomic<bool> m_soundPlaying{false};
    // The decoding thread's own.
    int m_failuresInARow = 0;
    // The latest drift readings, for their mean.
    static constexpr int kDriftSamples = 16;
    std::array<double, kDriftSamples> m_driftSamples{};
    int m_driftCount = 0;
    // Sound given by the feed that did not fit into the ring yet.
    std::vector<float> m_backlog;
    std::size_t m_backlogAt = 0;
    std::jthread m_thread;
};

} // namespace vesk::media
