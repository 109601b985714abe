#pragma once

#include "foundation/Error.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vesk::media {

// Names one periodic time observer of a player. A plain value: the player owns the
// observer, the holder of the token only uses it to remove it. A token that was never
// issued, was already removed or belongs to a destroyed player is harmless to remove.
struct TimeObserverToken {
    std::uint64_t id = 0;
    bool isValid() const { return id != 0; }
    bool operator==(const TimeObserverToken&) const = default;
};

// A player of one movie file, as the video editor drives it: one clock of player time
// that moves at `rate()`, exact seeks, periodic callbacks of that time, the picture at
// the current time and the sound of every audio track of the movie mixed together.
//
// Threads: a player lives on the GUI thread and every function is called there. Its
// signals are emitted on that thread. Observer callbacks run on the GUI thread too, but
// always later, from the event loop (queued to their context object), never from inside
// a call into the player; so a callback may call the player freely.
//
// Time: player time is in seconds of the movie, 0 ... duration(). It moves only while
// the rate is above 0; a seek sets it to the requested time at once, whatever frame is
// shown, and the time then stands there, even while playing, until the frame at the
// target can be shown (frameChanged), so that picture and sound start together. Opening
// counts as a seek to 0. Everything a player does with time (observer calls, the end of the item,
// which frame is due) is measured on the clock it was given when it was made, so a test
// clock makes it deterministic.
class IPlayer : public QObject {
    Q_OBJECT
public:
    // Receives the player time in seconds.
    using TimeCallback = std::function<void(double seconds)>;

    explicit IPlayer(QObject* parent = nullptr) : QObject(parent) {}
    ~IPlayer() override = default;

    // Length of the movie in seconds; 0 when it could not be opened.
    virtual double duration() const = 0;
    // The player time in seconds. Right after seekExact it is the requested time
    // (rounded to 1/600 s), also before the frame there is shown.
    virtual double currentTime() const = 0;

    // 0 is paused, 1 is normal speed. Setting a negative or non-finite rate sets 0.
    // rateChanged is emitted (synchronously, from setRate) when the rate changes.
    virtual float rate() const = 0;
    virtual void setRate(float rate) = 0;
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }

    // Moves the player time to `seconds`, rounded to 1/600 s and clamped to
    // 0 ... duration(), and shows the last frame whose time is not after it: zero
    // tolerance on both sides. A playing player goes on playing from there. A newer seek
    // replaces one still in progress; only the newest one's frame is shown. A non-finite
    // time is refused and leaves the player as it was.
    virtual void seekExact(double seconds) = 0;

    // Muting silences the sound and nothing else: time moves on as before.
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;
    // Loudness of the sound, 0 ... 1 (other values are clamped).
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    // Waiting for the network to minimise stalling means nothing for a local movie: kept
    // so that callers can say what they want; it changes nothing.
    virtual void setAutomaticallyWaitsToMinimizeStalling(bool waits) = 0;

    // Calls `callback` with the player time each time that time crosses a multiple of
    // `intervalSeconds` while playing, and once after every seek and every change of the
    // rate. Calls that fall due while the GUI thread is busy are merged into one. The
    // callback is dropped with `context` (which must live on the GUI thread): nothing is
    // called after the context is destroyed, after the token is removed or after the
    // player is destroyed. An interval that is not a positive finite number, or a null
    // context, adds nothing and returns an invalid token.
    virtual TimeObserverToken addPeriodicTimeObserver(double intervalSeconds, QObject* context, TimeCallback callback) = 0;
    virtual void removeTimeObserver(TimeObserverToken token) = 0;

    // The picture shown now: QImage::Format_RGB32, upright, at the movie's display size
    // or the preferred size.
    // Null until the first frame has been decoded, and for a movie that cannot be opened.
    virtual QImage currentFrame() const = 0;
    // Asks for pictures that fit within `size` (device pixels, aspect kept, never larger
    // than the movie), so that a view showing them small copies instead of scaling each
    // one on the GUI thread. Frames decoded from then on come at that size; the picture
    // shown keeps its size until the next one. An empty size asks for the movie's size.
    virtual void setPreferredFrameSize(QSize size) = 0;

    // Why the movie could not be opened. Such a player stays usable: silent, without
    // pictures, duration 0, and every call still works.
    virtual std::optional<Error> error() const = 0;

signals:
    // The rate changed (also when the player stops itself at the end).
    void rateChanged(float rate);
    // Player time reached the end while playing. Emitted once per arrival; the rate then
    // becomes 0.
    void playedToEnd();
    // currentFrame() changed.
    void frameChanged();
};

// Opens a player of the movie at a path. Whoever owns the editor model decides which
// player and which clock it gets; the model itself only sees this.
using PlayerFactory = std::function<std::unique_ptr<IPlayer>(const QString& path)>;

} // namespace vesk::media
