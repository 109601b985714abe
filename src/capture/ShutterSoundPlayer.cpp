#include "capture/ShutterSoundPlayer.h"

#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "platform/pulse/PulseContext.h"
#include "ui/SystemBeeper.h"

#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <limits>

namespace vesk {
namespace {

// Qt Multimedia's player of short uncompressed sounds, made at the first play and kept
// loaded from then on. Qt's audio backend is woken only then, and only once a sound server
// has answered us: a machine without sound gets the bell, and nothing said on stderr.
class SoundEffectShutter final : public ShutterSound {
public:
    explicit SoundEffectShutter(QUrl source) : m_source(std::move(source)) {}

    bool restart() override {
        if (!m_effect) {
            if (!pulse::PulseContext::connect(QStringLiteral("Vesk")))
                return false;
            m_effect = std::make_unique<QSoundEffect>();
            m_effect->setSource(m_source);
            m_effect->setVolume(1.0);
        }
        // Without an output device or with a file it could not decode, play() would stay
        // silent without saying so. A play asked while the file still loads starts once
        // it is loaded.
        if (m_effect->status() == QSoundEffect::Error || QMediaDevices::audioOutputs().isEmpty())
            return false;
        m_effect->stop();
        m_effect->play();
        return true;
    }

private:
    QUrl m_source;
    std::unique_ptr<QSoundEffect> m_effect;
};

// The application's bell as it is installed at the moment of the beep.
class ApplicationBell final : public Beeper {
public:
    void beep() override { appBeeper().beep(); }
};

} // namespace

ShutterSoundPlayer::ShutterSoundPlayer(std::unique_ptr<ShutterSound> sound, const SteadyClock& clock, Beeper& beeper)
    : m_sound(std::move(sound)), m_clock(clock), m_beeper(beeper),
      m_lastPlayUptime(-std::numeric_limits<double>::infinity()) {}

ShutterSoundPlayer::~ShutterSoundPlayer() = default;

ShutterSoundPlayer& ShutterSoundPlayer::shared() {
    // Lives to the end of the process with the coordinator that plays it.
    static ApplicationBell bell;
    static auto* player = new ShutterSoundPlayer(loadSound(), SystemClock::shared(), bell);
    return *player;
}

std::unique_ptr<ShutterSound> ShutterSoundPlayer::loadSound(const QString& resource) {
    if (!QFile::exists(resource))
        return nullptr;
    const QUrl url = resource.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + resource) : QUrl::fromLocalFile(resource);
    return std::make_unique<SoundEffectShutter>(url);
}

void ShutterSoundPlayer::play(double minimumInterval) {
    if (!(m_clock.nowSeconds() - m_lastPlayUptime > minimumInterval))
        return;
    playCommit();
}

void ShutterSoundPlayer::playCommit() {
    m_lastPlayUptime = m_clock.nowSeconds();
    makeSound();
}

void ShutterSoundPlayer::makeSound() {
    if (m_sound && m_sound->restart())
        return;
    m_beeper.beep();
}

} // namespace vesk
