#pragma once

#include "foundation/SteadyClock.h"
#include "media/IPlayer.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk::media {

class AudioOutput;
class AudioRing;
class PlayerClock;
class PlayerDecoder;

// The movie player of the video editor, over the media layer: one decoding thread
// ("player.decode") that serves exact seeks and decodes ahead a few frames and about
// half a second of sound, one sound thread ("player.audio") that feeds the output
// device, and the player time on the clock it is given. The GUI thread only compares
// frame times with that clock and swaps in the newest due frame; a frame whose
// successor is already due is dropped, never shown late. The sound follows the clock.
//
// With a test clock and no sound output, everything it does is decided by the clock, the
// calls made to it and the arrival of each seek's frame, so tests advance time instead
// of waiting for it. A seek holds the time at its target until its frame arrives (from
// the decoding thread, through the event loop): a test that needs the time to move after
// a seek, or after opening, waits for frameChanged before it advances the clock.
class MediaPlayer final : public IPlayer {
    Q_OBJECT
public:
    enum class SoundOutput {
        // The system's default output device, opened at the first play (silent when
        // there is no sound server or device).
        defaultDevice,
        // No sound at all, and nothing decoded for it.
        none,
    };

    struct Options {
        // The clock of the player time and the timers on it; both default to the
        // system's (SystemClock::shared()). A test passes its ManualClock for both.
        SteadyClock* clock = nullptr;
        TimerFactory* timers = nullptr;
        SoundOutput sound = SoundOutput::defaultDevice;
        // Widest frame to show, in pixels; 0 shows frames at the movie's display size.
        // setPreferredFrameSize replaces it.
        int maxFrameWidth = 0;
    };

    // What playback did, for measurements.
    struct Statistics {
        std::int64_t framesShown = 0;
        std::int64_t framesDropped = 0;
    };

    // Opens the movie at once (a local file opens in milliseconds); a movie that cannot
    // be opened leaves a silent, empty player whose error() says why.
    explicit MediaPlayer(const QString& path, QObject* parent = nullptr);
    MediaPlayer(const QString& path, const Options& options, QObject* parent = nullptr);
    // Stops both threads and waits for them; no observer is called afterwards.
    ~MediaPlayer() override;

    double duration() const override;
    double currentTime() const override;
    float rate() const override { return m_rate; }
    void setRate(float rate) override;
    void seekExact(double seconds) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    void setAutomaticallyWaitsToMinimizeStalling(bool) override {}
    TimeObserverToken addPeriodicTimeObserver(double intervalSeconds, QObject* context, TimeCallback callback) override;
    void removeTimeObserver(TimeObserverToken token) override;
    QImage currentFrame() const override { return m_frame; }
    void setPreferredFrameSize(QSize size) override;
    std::optional<Error> error() const override { return m_error; }

    // Whether sound reaches an output device. The device is opened when playback first
    // starts, once the sound server has answered; false before that and on a machine
    // without sound.
    bool hasSoundOutput() const { return m_output != nullptr; }
    Statistics statistics() const { return m_statistics; }

private:
    struct Observer {
        std::uint64_t id = 0;
        double interval = 0;
        QPointer<QObject> context;
        TimeCallback callback;
        // Cleared on removal, so calls already queued are dropped.
        std::shared_ptr<bool> alive;
        // The multiple of the interval last reported.
        double lastIndex = 0;
    };

    void open(const QString& path, const Options& options);
    // Shows due frames, reports crossings, ends the item, and sets the timer for what
    // comes next. Runs on the timer, when frames arrive, and after every change.
    void update();
    void presentFrames();
    void reportCrossings(double time);
    void reportToAll(double time);
    void report(const Observer& observer, double time);
    void reachEnd();
    void reschedule();
    void applySoundState();
    void openSoundOutput();
    double snapToVideoClock(double seconds) const;

    SteadyClock* m_steadyClock = nullptr;
    TimerFactory* m_timers = nullptr;
    std::unique_ptr<PlayerClock> m_clock;
    std::unique_ptr<Timer> m_timer;
    std::optional<Error> m_error;
    double m_duration = 0;
    float m_rate = 0;
    bool m_muted = false;
    float m_volume = 1.0f;
    // The seek whose frame is awaited; the clock is held at its time until it shows.
    std::uint64_t m_generation = 0;
    bool m_seekPending = false;
    double m_seekTarget = 0;
    // The video stream's tick, for exact seek times.
    int m_tickNum = 1;
    int m_tickDen = 1;
    QImage m_frame;
    Statistics m_statistics;
    std::vector<Observer> m_observers;
    std::uint64_t m_nextObserverId = 1;
    // Counts changes of rate and time, so that a change made by a receiver of our own
    // signal is not overridden when the signal returns.
    std::uint64_t m_changes = 0;
    // The rate the sound was last decoded for.
    float m_soundRate = 1.0f;
    // The movie has sound and its device has not been tried yet.
    bool m_soundOutputWanted = false;
    std::atomic<bool> m_updatePosted{false};

    // Declared last: destroyed first, so the threads stop before the rest goes: the
    // sound thread (which wakes the decoder), then the decoding thread (which fills the
    // ring), then the ring they share.
    std::unique_ptr<AudioRing> m_ring;
    std::unique_ptr<PlayerDecoder> m_decoder;
    std::atomic<PlayerDecoder*> m_roomListener{nullptr};
    std::unique_ptr<AudioOutput> m_output;
};

} // namespace vesk::media
