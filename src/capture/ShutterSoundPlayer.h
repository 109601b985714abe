#pragma once

#include <QString>

#include <memory>

namespace vesk {

class Beeper;
class SteadyClock;

// One loaded sound, played from its beginning.
class ShutterSound {
public:
    virtual ~ShutterSound() = default;
    // Stops the sound if it is playing and plays it from the start; false when it cannot
    // play (it failed to load, or there is no audio output).
    virtual bool restart() = 0;
};

// The camera-shutter sound that acknowledges a still capture: at most once within a given
// interval, with the desktop's bell when the sound cannot play. The coordinator plays it
// when it delivers a capture (interval 1.5 s); the selection overlay plays it at the
// moment a selection is committed (playCommit), which stamps the same time, so the user
// hears one shutter per capture. GUI thread only.
class ShutterSoundPlayer {
public:
    // Our own sound among the application's resources.
    static constexpr const char* kSoundResource = ":/sounds/Shutter.wav";

    // `sound` may be null (nothing could be loaded): every play then beeps.
    ShutterSoundPlayer(std::unique_ptr<ShutterSound> sound, const SteadyClock& clock, Beeper& beeper);
    ~ShutterSoundPlayer();

    // Our sound through the default audio output and the application's bell, on the
    // system clock; made on first use. The audio output is looked for at the first play,
    // not before: a start asks nothing of the sound server.
    static ShutterSoundPlayer& shared();
    // The sound at `resource` through Qt Multimedia, at full volume, loaded at its first
    // play when a sound server answers; null when there is no such file.
    static std::unique_ptr<ShutterSound> loadSound(const QString& resource = QString::fromLatin1(kSoundResource));

    // Sounds unless the last play (or attempt) is `minimumInterval` seconds ago or less.
    // The time is stamped before the attempt, so a failed attempt counts as well.
    void play(double minimumInterval);
    // The overlay's commit: stamps the time and sounds now, whatever the interval.
    void playCommit();

    // Seconds on the player's clock; minus infinity before the first play.
    double lastPlayUptime() const { return m_lastPlayUptime; }
    void setLastPlayUptime(double uptime) { m_lastPlayUptime = uptime; }
    ShutterSound* sound() const { return m_sound.get(); }

private:
    void makeSound();

    std::unique_ptr<ShutterSound> m_sound;
    const SteadyClock& m_clock;
    Beeper& m_beeper;
    double m_lastPlayUptime;
};

} // namespace vesk
