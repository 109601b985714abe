#pragma once

#include "foundation/Error.h"
#include "export/gif/GifWriter.h"

#include <QRgb>

#include <cstdint>
#include <vector>

namespace vesk {

// How often each colour is seen, weighted: for an animation, a colour counts once for
// every frame it stays on screen. Colours are opaque 0xffRRGGBB values.
class GifColorHistogram {
public:
    GifColorHistogram();
    void add(QRgb colour, std::int64_t weight);
    // Colours with a positive weight.
    std::size_t size() const { return m_used; }
    template <typename Fn>
    void forEach(Fn fn) const {
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] != kEmpty && m_weights[i] > 0)
                fn(m_keys[i], m_weights[i]);
    }

private:
    static constexpr QRgb kEmpty = 0;
    void grow();
    std::vector<QRgb> m_keys;
    std::vector<std::int64_t> m_weights;
    std::size_t m_used = 0;
    std::size_t m_mask = 0;
};

// The 255 colours of an animation (index 255 stays free for transparency) and the nearest
// of them for any colour, remembered so a screen's few thousand colours are searched once
// each. An animation of at most 255 colours keeps exactly its own; a richer one gets those
// libimagequant chooses from its histogram, with the colours that cover a real share of
// it kept exactly, so flat areas are never tinted.
class GifPalette {
public:
    static constexpr std::uint8_t kTransparentIndex = 255;

    // `speed` 1 (slowest, best) … 10 (fastest).
    static Result<GifPalette> fromHistogram(const GifColorHistogram& histogram, int speed);

    const GifWriter::Palette& colours() const { return m_colours; }
    int colourCount() const { return m_count; }
    std::uint8_t nearest(QRgb colour);

private:
    GifPalette() = default;
    std::uint8_t search(int r, int g, int b) const;

    GifWriter::Palette m_colours{};
    int m_count = 0;
    std::vector<QRgb> m_cacheKeys;
    std::vector<std::uint8_t> m_cacheValues;
};

} // namespace vesk
