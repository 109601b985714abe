#include "media/player/MediaPlayer.h"

#include "media/MediaReader.h"
#include "media/player/AudioFeed.h"
#include "media/player/AudioOutput.h"
#include "media/player/AudioRing.h"
#include "media/player/PlayerClock.h"
#include "media/player/PlayerDecoder.h"
#include "platform/pulse/PulseContext.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

namespace vesk::media {
namespace {

// Seek times are whole 1/600 s, as the editor's seeks are written.
constexpr double kSeekTimescale = 600;
// Half a second of sound between the decoder and the device.
constexpr int kRingFrames = AudioFeed::kRate / 2;
// A frame, a crossing or the end counts as reached this close to it: the timer fires
// at the clock's nanosecond, and the arithmetic may leave the time a hair short.
constexpr double kTimeSlack = 1e-9;
// Fraction of an interval by which a time may miss a multiple and still count as on it.
constexpr double kIndexSlack = 1e-6;

double multipleIndex(double time, double interval) { return std::floor(time / interval + kIndexSlack); }

} // namespace

MediaPlayer::MediaPlayer(const QString& path, QObject* parent) : MediaPlayer(path, Options{}, parent) {}

MediaPlayer::MediaPlayer(const QString& path, const Options& options, QObject* parent) : IPlayer(parent) {
    m_steadyClock = options.clock ? options.clock : &SystemClock::shared();
    m_timers = options.timers ? options.timers : &SystemClock::shared();
    m_timer = m_timers->createTimer(this, [this] { update(); });
    open(path, options);
    if (!m_clock)
        m_clock = std::make_unique<PlayerClock>(*m_steadyClock, 0.0);
}

MediaPlayer::~MediaPlayer() {
    for (Observer& observer : m_observers)
        *observer.alive = false;
    // The sound thread first: it is the one that wakes the decoder.
    m_roomListener = nullptr;
    m_output.reset();
    m_decoder.reset();
}

void MediaPlayer::open(const QString& path, const Options& options) {
    MediaReader::Options readerOptions;
    readerOptions.maxWidth = options.maxFrameWidth;
    readerOptions.fastConversion = true;
    // A local file opens at once; one that hangs (a dead network mount) must not hold
    // the GUI thread for long.
    readerOptions.interrupt = MediaInterrupt::within(std::chrono::seconds(10));
    // The sound is opened beside the picture, on a thread of its own: each open reads the
    // movie's index, tens of milliseconds for a long recording, and neither needs the
    // other. Without a thread to spare it is opened here, after the picture.
    std::future<Result<std::unique_ptr<AudioFeed>>> soundOpening;
    if (options.sound == SoundOutput::defaultDevice) {
        const auto openSound = [path] { return AudioFeed::open(path); };
        try {
            soundOpening = std::async(std::launch::async, openSound);
        } catch (const std::system_error&) {
            soundOpening = std::async(std::launch::deferred, openSound);
        }
    }
    auto reader = MediaReader::open(path, readerOptions);
    if (!reader) {
        m_error = reader.error();
        return;
    }
    (*reader)->setInterrupt({});
    m_duration = (*reader)->durationSeconds().value_or(0.0);
    const MediaReader::TimeBase tick = (*reader)->videoTimeBase();
    if (tick.num > 0 && tick.den > 0) {
        m_tickNum = tick.num;
        m_tickDen = tick.den;
    }
    m_clock = std::make_unique<PlayerClock>(*m_steadyClock, m_duration);

    // The movie's sound is decoded into the ring from the start; the device it plays on
    // is opened only when playback first starts (openSoundOutput).
    PlayerDecoder::Sound sound;
    if (soundOpening.valid()) {
        auto feed = soundOpening.get();
        if (feed && *feed) {
            m_ring = std::make_unique<AudioRing>(kRingFrames, AudioFeed::kChannels);
            sound.feed = std::move(*feed);
            sound.ring = m_ring.get();
            m_soundOutputWanted = true;
        }
    }
    m_decoder = std::make_unique<PlayerDecoder>(std::move(*reader), std::move(sound), *m_clock, [this] {
        // Coalesced: one queued update picks up every frame that arrived meanwhile.
        if (!m_updatePosted.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_updatePosted = false;
                    update();
                },
                Qt::QueuedConnection);
    });
    m_roomListener = m_decoder.get();

    // The first picture comes like that of any seek.
    m_generation = 1;
    m_seekPending = true;
    m_seekTarget = 0;
    m_clock->set(0, 0, true);
    m_decoder->seek(m_generation, snapToVideoClock(0), 0);
}

double MediaPlayer::duration() const { return m_duration; }

double MediaPlayer::currentTime() const { return m_clock->time(); }

void MediaPlayer::setRate(float requested) {
    const float rate = std::isfinite(requested) && requested > 0 ? requested : 0.0f;
    if (rate == m_rate)
        return;
    const std::uint64_t change = ++m_changes;
    const double time = currentTime();
    m_rate = rate;
    m_clock->set(time, rate, m_seekPending);
    if (rate > 0 && rate != m_soundRate && m_output) {
        // Sound queued at another tempo is dropped and starts again from here.
        m_output->flush();
        m_decoder->setSoundRate(rate);
        m_soundRate = rate;
    }
    applySoundState();
    emit rateChanged(rate);
    if (change != m_changes)
        return; // a receiver changed the player again and has reported that
    reportToAll(time);
    update();
}

void MediaPlayer::seekExact(double seconds) {
    if (!std::isfinite(seconds))
        return;
    ++m_changes;
    const double upper = std::max(m_duration, 0.0);
    double target = std::round(std::clamp(seconds, 0.0, upper) * kSeekTimescale) / kSeekTimescale;
    target = std::min(target, upper);
    if (m_decoder) {
        ++m_generation;
        m_seekPending = true;
        m_seekTarget = target;
        if (m_output)
            m_output->flush();
        m_decoder->seek(m_generation, snapToVideoClock(target), target);
    }
    m_clock->set(target, m_rate, m_seekPending);
    applySoundState();
    reportToAll(target);
    update();
}

void MediaPlayer::setPreferredFrameSize(QSize size) {
    if (m_decoder)
        m_decoder->setFrameBound(size.isEmpty() ? QSize() : size);
}

void MediaPlayer::setMuted(bool muted) {
    m_muted = muted;
    if (m_output)
        m_output->setVolume(m_muted ? 0.0f : m_volume);
}

void MediaPlayer::setVolume(float volume) {
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    if (m_output)
        m_output->setVolume(m_muted ? 0.0f : m_volume);
}

TimeObserverToken MediaPlayer::addPeriodicTimeObserver(double intervalSeconds, QObject* context, TimeCallback callback) {
    if (!std::isfinite(intervalSeconds) || intervalSeconds <= 0 || !context || !callback)
        return {};
    Observer observer;
    observer.id = m_nextObserverId++;
    observer.interval = intervalSeconds;
    observer.context = context;
    observer.callback = std::move(callback);
    observer.alive = std::make_shared<bool>(true);
    observer.lastIndex = multipleIndex(currentTime(), intervalSeconds);
    m_observers.push_back(std::move(observer));
    reschedule();
    return TimeObserverToken{m_observers.back().id};
}

void MediaPlayer::removeTimeObserver(TimeObserverToken token) {
    const auto it = std::find_if(m_observers.begin(), m_observers.end(), [&](const Observer& o) { return o.id == token.id; });
    if (it == m_observers.end())
        return;
    *it->alive = false;
    m_observers.erase(it);
}

void MediaPlayer::update() {
    presentFrames();
    if (m_clock->isMoving()) {
        const double time = currentTime();
        reportCrossings(time);
        if (time >= m_duration - kTimeSlack) {
            reachEnd();
            return;
        }
    }
    reschedule();
}

void MediaPlayer::presentFrames() {
    if (!m_decoder)
        return;
    bool changed = false;
    for (;;) {
        const auto frame = m_decoder->front(m_generation);
        if (!frame)
            break;
        if (frame->seekResult) {
            m_decoder->pop();
            m_seekPending = false;
            if (!frame->image.isNull()) {
                m_frame = frame->image;
                changed = true;
                ++m_statistics.framesShown;
            }
            // Playing on from the seek starts now, with its first frame on screen.
            m_clock->set(m_seekTarget, m_rate, false);
            applySoundState();
            continue;
        }
        if (m_seekPending)
            break;
        const double time = currentTime();
        if (frame->time > time + kTimeSlack)
            break;
        m_decoder->pop();
        const auto successor = m_decoder->front(m_generation);
        if (successor && !successor->seekResult && successor->time <= time + kTimeSlack) {
            ++m_statistics.framesDropped;
            continue;
        }
        m_frame = frame->image;
        changed = true;
        ++m_statistics.framesShown;
    }
    if (changed)
        emit frameChanged();
}

void MediaPlayer::report(const Observer& observer, double time) {
    QMetaObject::invokeMethod(
        observer.context.data(),
        [alive = observer.alive, callback = observer.callback, time] {
            if (*alive)
                callback(time);
        },
        Qt::QueuedConnection);
}

void MediaPlayer::reportCrossings(double time) {
    std::erase_if(m_observers, [](const Observer& o) { return o.context.isNull(); });
    for (Observer& observer : m_observers) {
        const double index = multipleIndex(time, observer.interval);
        if (index > observer.lastIndex) {
            observer.lastIndex = index;
            report(observer, time);
        }
    }
}

void MediaPlayer::reportToAll(double time) {
    std::erase_if(m_observers, [](const Observer& o) { return o.context.isNull(); });
    for (Observer& observer : m_observers) {
        observer.lastIndex = multipleIndex(time, observer.interval);
        report(observer, time);
    }
}

void MediaPlayer::reachEnd() {
    const std::uint64_t change = ++m_changes;
    m_rate = 0;
    m_clock->set(m_duration, 0, false);
    applySoundState();
    emit playedToEnd();
    if (change != m_changes)
        return;
    emit rateChanged(0);
    if (change != m_changes)
        return;
    reportToAll(m_duration);
    reschedule();
}

void MediaPlayer::reschedule() {
    if (!m_clock->isMoving()) {
        m_timer->stop();
        return;
    }
    const double time = currentTime();
    double next = m_duration;
    // A hair before the next multiple, where multipleIndex already counts it: the
    // product may land a rounding error past it.
    for (const Observer& observer : m_observers)
        next = std::min(next, (observer.lastIndex + 1 - kIndexSlack / 2) * observer.interval);
    if (m_decoder)
        if (const auto frame = m_decoder->front(m_generation); frame && !frame->seekResult)
            next = std::min(next, frame->time);
    const auto host = m_clock->hostTimeOf(std::max(next, time));
    m_timer->start(host ? *host - m_steadyClock->now() : std::chrono::nanoseconds(0));
}

void MediaPlayer::applySoundState() {
    const bool playing = m_rate > 0 && !m_seekPending && currentTime() < m_duration;
    if (playing && m_soundOutputWanted)
        openSoundOutput();
    if (!m_output)
        return;
    m_output->setActive(playing);
    m_decoder->setSoundPlaying(playing);
}

void MediaPlayer::openSoundOutput() {
    // Tried once. Qt's audio backend is woken only once a sound server has answered us:
    // on a machine without sound it would say so on stderr, and the movie plays silent
    // anyway.
    m_soundOutputWanted = false;
    if (!pulse::PulseContext::connect(QStringLiteral("Vesk")))
        return;
    m_output = AudioOutput::open(*m_ring, [this] {
        if (PlayerDecoder* decoder = m_roomListener.load())
            decoder->notifyRoom();
    });
    if (!m_output)
        return;
    m_output->setVolume(m_muted ? 0.0f : m_volume);
    // The ring holds sound decoded at the tempo of the start; a rate chosen before the
    // device was there takes over from here.
    if (m_rate > 0 && m_rate != m_soundRate) {
        m_decoder->setSoundRate(m_rate);
        m_soundRate = m_rate;
    }
}

double MediaPlayer::snapToVideoClock(double seconds) const {
    // The last tick of the stream's clock not after `seconds`, as the reader computes
    // frame times, so that a frame exactly at the target counts as not after it.
    const double tick = m_tickNum / static_cast<double>(m_tickDen);
    const double ticks = std::floor(seconds / tick + kIndexSlack);
    return ticks * tick;
}

} // namespace vesk::media

#include "moc_MediaPlayer.cpp"
