#pragma once

#include "recording/render/CursorRenderers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace vesk {

// The small pictures the overlays are built from (a halo, one ripple ring, one segment
// of the trail, the rounded webcam picture), kept between frames so that a recording
// rasterises each shape once and afterwards only blits it. Antialiased drawing costs
// Qt's rasteriser tens of microseconds per shape, and on larger shapes it hands the span
// filling to its thread pool; a blit of the same pixels costs a few microseconds on the
// calling thread.
//
// A picture is stored under everything that decides its pixels (the key), so a stored
// picture is always the one a fresh drawing would give; there is nothing to invalidate.
// The cache only bounds its memory: a picture stored as short-lived is let go once it has
// not been used for 120 frames (a trail segment is used for half a second, then never
// again, while the halo's and the ripples' steps come back with every click), and past
// the byte budget the cache starts again empty.
//
// Not thread-safe: one cache per drawing thread.
class OverlaySpriteCache {
public:
    // What a sprite's pixels depend on: its kind and up to twelve numbers, compared bit for
    // bit (so -0.0 and 0.0 are different keys, which only costs a second drawing).
    struct Key {
        std::uint32_t kind = 0;
        std::array<std::uint64_t, 12> values{};

        bool operator==(const Key&) const = default;
    };
    static Key key(std::uint32_t kind, std::initializer_list<double> values);

    explicit OverlaySpriteCache(std::int64_t byteBudget = 24 * 1024 * 1024) : m_budget(byteBudget) {}

    // The sprite stored under `key`, made by `make()` (a PositionedImage) when there is none.
    enum class Lifetime { kept, shortLived };
    template <class Make>
    const PositionedImage& get(const Key& key, Make&& make, Lifetime lifetime = Lifetime::kept) {
        if (auto found = m_sprites.find(key); found != m_sprites.end()) {
            ++m_hits;
            found->second.lastUse = m_frame;
            return found->second.sprite;
        }
        ++m_misses;
        return store(key, make(), lifetime);
    }

    // The same for a picture that lives only until the next one (the webcam picture, new
    // with each camera frame): kept in a slot of its own, replaced by the next key, so it
    // never pushes the long-lived sprites out.
    template <class Make>
    const PositionedImage& getLatest(const Key& key, Make&& make) {
        if (m_latestKey == key) {
            ++m_hits;
            return m_latest;
        }
        ++m_misses;
        m_latest = make();
        m_latestKey = key;
        return m_latest;
    }

    // Called once per frame drawn: counts the frames by which unused pictures age.
    void endFrame();

    std::int64_t bytes() const { return m_bytes; }
    std::int64_t hits() const { return m_hits; }
    std::int64_t misses() const { return m_misses; }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        PositionedImage sprite;
        std::int64_t lastUse = 0;
        Lifetime lifetime = Lifetime::kept;
    };
    const PositionedImage& store(const Key& key, PositionedImage sprite, Lifetime lifetime);

    std::unordered_map<Key, Entry, KeyHash> m_sprites;
    std::int64_t m_frame = 0;
    std::optional<Key> m_latestKey;
    PositionedImage m_latest;
    std::int64_t m_budget;
    std::int64_t m_bytes = 0;
    std::int64_t m_hits = 0;
    std::int64_t m_misses = 0;
};

} // namespace vesk
