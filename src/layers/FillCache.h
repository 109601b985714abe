#pragma once

#include <memory>
#include <mutex>

namespace vesk {

class LayerPainter;

// The pixels one fill of an unchanging path produced, kept by the path's owner (an
// immutable layer) so that the next fill of the same path composites them instead of
// rasterising the path and blurring its shadow again. They are used only where they give
// the very pixels a new fill would: the same colour, alpha and shadow, a transform that
// differs by whole device pixels at most, no clip, normal blending and a premultiplied
// ARGB image underneath. One cache serves one path. Safe to use from any thread.
class FillCache {
public:
    FillCache() = default;
    FillCache(const FillCache&) = delete;
    FillCache& operator=(const FillCache&) = delete;

private:
    friend class LayerPainter;
    struct Pixels;
    std::mutex m_mutex;
    std::shared_ptr<const Pixels> m_pixels;
};

} // namespace vesk
