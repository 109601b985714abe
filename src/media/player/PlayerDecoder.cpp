#include "media/player/PlayerDecoder.h"

#include "media/MediaReader.h"
#include "media/player/AudioFeed.h"
#include "media/player/AudioRing.h"
#include "media/player/PlayerClock.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>

namespace vesk::media {
namespace {

// The ring is topped up once this much room is free (about 40 ms).
constexpr int kSoundRoom = 2048;
// Sound this far from the clock is put right gradually; beyond kResyncDrift it jumps.
constexpr double kDriftTolerance = 0.020;
constexpr double kResyncDrift = 0.300;
// Consecutive read failures after which the rest of the movie counts as unreadable.
constexpr int kMaxFailures = 8;

} // namespace

PlayerDecoder::PlayerDecoder(std::unique_ptr<MediaReader> reader, Sound sound, const PlayerClock& clock,
                             std::function<void()> framesReady)
    : m_reader(std::move(reader)), m_sound(std::move(sound)), m_clock(clock), m_framesReady(std::move(framesReady)) {
    m_reader->setAbandonFlag(&m_abandon);
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

PlayerDecoder::~PlayerDecoder() {
    m_thread.request_stop();
    m_abandon = true; // a read in progress gives up at its next packet
    m_wake.notify_all();
    m_thread.join();
}

void PlayerDecoder::seek(std::uint64_t generation, double videoSeconds, double soundSeconds) {
    {
        std::lock_guard lock(m_mutex);
        m_seekRequest = SeekRequest{generation, videoSeconds, soundSeconds};
        m_abandon = true;
    }
    m_wake.notify_one();
}

void PlayerDecoder::setSoundRate(float rate) {
    if (!m_sound.feed)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_rateRequest = rate;
    }
    m_wake.notify_one();
}

void PlayerDecoder::setSoundPlaying(bool playing) { m_soundPlaying = playing; }

void PlayerDecoder::setFrameBound(QSize bound) {
    // Taken up before the next read; no wake-up needed, a paused player keeps its picture.
    std::lock_guard lock(m_mutex);
    m_boundRequest = bound;
}

void PlayerDecoder::applyFrameBound() {
    std::optional<QSize> bound;
    {
        std::lock_guard lock(m_mutex);
        bound = std::exchange(m_boundRequest, std::nullopt);
    }
    if (bound)
        m_reader->setFrameBound(*bound);
}

std::optional<PlayerFrame> PlayerDecoder::front(std::uint64_t generation) {
    std::lock_guard lock(m_mutex);
    while (!m_frames.empty() && m_frames.front().generation != generation)
        m_frames.pop_front();
    if (m_frames.empty())
        return std::nullopt;
    return m_frames.front();
}

void PlayerDecoder::pop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_frames.empty())
            m_frames.pop_front();
    }
    m_wake.notify_one();
}

void PlayerDecoder::notifyRoom() {
    // Taking the lock orders this wake-up after a wait that has just found no room.
    { std::lock_guard lock(m_mutex); }
    m_wake.notify_one();
}

bool PlayerDecoder::soundWanted() const {
    if (!m_sound.feed || (m_soundEnded && m_backlogAt >= m_backlog.size()))
        return false;
    return m_sound.ring->space() >= kSoundRoom;
}

void PlayerDecoder::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "player.decode");
    while (!stop.stop_requested()) {
        std::optional<SeekRequest> seek;
        std::optional<float> rate;
        bool wantVideo = false;
        bool wantSound = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, stop, [this] {
                return m_seekRequest || m_rateRequest || (m_frames.size() < kFrameCapacity && !m_videoEnded) || soundWanted();
            });
            if (stop.stop_requested())
                break;
            seek = std::exchange(m_seekRequest, std::nullopt);
            rate = std::exchange(m_rateRequest, std::nullopt);
            if (seek) {
                m_abandon = false;
                m_frames.clear();
                m_generation = seek->generation;
                m_videoEnded = false;
            }
            wantVideo = m_frames.size() < kFrameCapacity && !m_videoEnded;
            wantSound = soundWanted();
        }
        if (seek) {
            serveSeek(*seek);
            if (rate)
                m_sound.feed->setRate(*rate);
            continue;
        }
        if (rate) {
            // A new tempo starts from where the clock is; the sound queued at the old
            // one is dropped (the GUI thread flushed the device).
            m_sound.feed->setRate(*rate);
            restartSound(m_clock.time());
        }
        if (wantVideo)
            decodeNextFrame();
        if (wantSound)
            feedSound();
    }
}

void PlayerDecoder::serveSeek(const SeekRequest& request) {
    applyFrameBound();
    auto frame = m_reader->frameAt(request.videoSeconds);
    if (!frame && m_abandon)
        return; // a newer seek is waiting
    m_failuresInARow = 0;
    restartSound(request.soundSeconds);
    PlayerFrame result;
    result.generation = request.generation;
    result.seekResult = true;
    result.time = request.videoSeconds;
    if (frame) {
        result.image = frame->image;
        result.time = frame->time;
    }
    push(std::move(result));
}

void PlayerDecoder::restartSound(double seconds) {
    if (!m_sound.feed)
        return;
    m_sound.ring->clear();
    m_sound.feed->seek(seconds);
    m_backlog.clear();
    m_backlogAt = 0;
    m_driftCount = 0;
    std::lock_guard lock(m_mutex);
    m_soundEnded = false;
}

void PlayerDecoder::decodeNextFrame() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
    }
    applyFrameBound();
    auto next = m_reader->nextFrame();
    if (!next) {
        if (m_abandon)
            return;
        // A damaged picture is skipped; a file that keeps failing has ended for us.
        if (++m_failuresInARow >= kMaxFailures) {
            std::lock_guard lock(m_mutex);
            m_videoEnded = true;
        }
        return;
    }
    m_failuresInARow = 0;
    if (!*next) {
        std::lock_guard lock(m_mutex);
        m_videoEnded = true;
        return;
    }
    push(PlayerFrame{std::move((*next)->image), (*next)->time, generation, false});
}

void PlayerDecoder::push(PlayerFrame frame) {
    {
        std::lock_guard lock(m_mutex);
        // A seek asked for since this frame was begun makes it worthless.
        if (m_seekRequest || frame.generation != m_generation)
            return;
        m_frames.push_back(std::move(frame));
    }
    if (m_framesReady)
        m_framesReady();
}

void PlayerDecoder::feedSound() {
    if (m_backlogAt >= m_backlog.size()) {
        correctDrift();
        const std::span<const float> next = m_sound.feed->next();
        if (next.empty()) {
            std::lock_guard lock(m_mutex);
            m_soundEnded = true;
            return;
        }
        m_backlog.assign(next.begin(), next.end());
        m_backlogAt = 0;
    }
    const int channels = AudioFeed::kChannels;
    const int frames = static_cast<int>((m_backlog.size() - m_backlogAt) / channels);
    const int written = m_sound.ring->write(m_backlog.data() + m_backlogAt, frames);
    m_backlogAt += static_cast<std::size_t>(written) * channels;
}

void PlayerDecoder::correctDrift() {
    if (!m_soundPlaying || !m_clock.isMoving()) {
        m_driftCount = 0;
        return;
    }
    const double rate = m_sound.feed->rate();
    const double queuedFrames = static_cast<double>(m_sound.ring->fill()) + m_sound.ring->deviceBuffered();
    const double heard = m_sound.feed->position() - queuedFrames * rate / AudioFeed::kRate;
    const double drift = heard - m_clock.time();
    if (std::abs(drift) > kResyncDrift) {
        // Too far to bend: start again where the clock will be when this is heard.
        restartSound(m_clock.time() + m_sound.ring->deviceBuffered() * rate / AudioFeed::kRate);
        return;
    }
    // One reading jitters by a device period; act on the mean of the recent ones, and
    // only once there are enough of them after a start.
    m_driftSamples[m_driftCount % kDriftSamples] = drift;
    if (++m_driftCount < kDriftSamples)
        return;
    double mean = 0;
    for (double sample : m_driftSamples)
        mean += sample / kDriftSamples;
    if (std::abs(mean) <= kDriftTolerance)
        return;
    // Ahead of the clock: stretch the next piece; behind: shorten it. At most 1 %,
    // which bends the pitch by less than anyone hears.
    const int limit = AudioFeed::kBlock / 100;
    const int frames = std::clamp(static_cast<int>(std::lround(mean * AudioFeed::kRate / rate)), -limit, limit);
    m_sound.feed->compensate(frames, AudioFeed::kBlock);
}

} // namespace vesk::media
