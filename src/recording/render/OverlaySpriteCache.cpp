#include "recording/render/OverlaySpriteCache.h"

#include <bit>
#include <cassert>

namespace vesk {

OverlaySpriteCache::Key OverlaySpriteCache::key(std::uint32_t kind, std::initializer_list<double> values) {
    assert(values.size() <= Key{}.values.size());
    Key out;
    out.kind = kind;
    std::size_t i = 0;
    for (double v : values) {
        if (i == out.values.size())
            break;
        out.values[i++] = std::bit_cast<std::uint64_t>(v);
    }
    return out;
}

std::size_t OverlaySpriteCache::KeyHash::operator()(const Key& key) const {
    // FNV-1a over the words: the keys are few and short, any spread will do.
    std::uint64_t h = 1469598103934665603ull ^ key.kind;
    for (std::uint64_t v : key.values) {
        h ^= v;
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
}

const PositionedImage& OverlaySpriteCache::get(const Key& key, const std::function<PositionedImage()>& make) {
    if (auto found = m_sprites.find(key); found != m_sprites.end()) {
        ++m_hits;
        return found->second;
    }
    ++m_misses;
    PositionedImage sprite = make();
    const std::int64_t size = sprite.image.sizeInBytes();
    if (m_bytes + size > m_budget) {
        // Starting again empty keeps the bound without bookkeeping per picture; the
        // pictures still in use come back within a frame.
        m_sprites.clear();
        m_bytes = 0;
    }
    m_bytes += size;
    return m_sprites.emplace(key, std::move(sprite)).first->second;
}

const PositionedImage& OverlaySpriteCache::getLatest(const Key& key, const std::function<PositionedImage()>& make) {
    if (m_latestKey == key) {
        ++m_hits;
        return m_latest;
    }
    ++m_misses;
    m_latest = make();
    m_latestKey = key;
    return m_latest;
}

} // namespace vesk
