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

const PositionedImage& OverlaySpriteCache::store(const Key& key, PositionedImage sprite, Lifetime lifetime) {
    const std::int64_t size = sprite.image.sizeInBytes();
    if (m_bytes + size > m_budget) {
        // Starting again empty keeps the bound without bookkeeping per picture; the
        // pictures still in use come back within a frame.
        m_sprites.clear();
        m_bytes = 0;
    }
    m_bytes += size;
    return m_sprites.insert_or_assign(key, Entry{std::move(sprite), m_frame, lifetime}).first->second.sprite;
}

void OverlaySpriteCache::endFrame() {
    constexpr std::int64_t kKeptFrames = 120;
    ++m_frame;
    // A sweep every 60 frames is enough to keep the table to a few hundred pictures.
    if (m_frame % 60 != 0)
        return;
    for (auto it = m_sprites.begin(); it != m_sprites.end();) {
        if (it->second.lifetime == Lifetime::shortLived && m_frame - it->second.lastUse > kKeptFrames) {
            m_bytes -= it->second.sprite.image.sizeInBytes();
            it = m_sprites.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vesk
