#pragma once

#include "layers/ShadowStyle.h"

#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

class LayerPainter;

// The drop shadows a layer cast when it was last drawn, one for each drawing operation
// that casts one, in drawing order. A layer keeps them so that drawing it again costs no
// new blur where an operation covers the very same pixels as before, wherever its tile
// lies now: a layer moved by whole pixels (a drag, an arrow key) hands its memo on to the
// layer its move makes, and a loupe whose picture changes keeps the shadow of its
// unchanged outline. An operation's coverage is compared to the bit with what the kept
// shadow was blurred from, so a kept shadow is never stale; a memo only saves work. Safe
// to use from any thread.
class ShadowMemo {
public:
    ShadowMemo();
    ~ShadowMemo();
    ShadowMemo(const ShadowMemo&) = delete;
    ShadowMemo& operator=(const ShadowMemo&) = delete;

    // For tests: operations whose kept shadow served a draw, and those blurred anew.
    int reused() const;
    int blurred() const;

private:
    friend class LayerPainter;
    struct Entry;
    // Whether the shadow of operation `index` of a whole tile of `size` is kept.
    bool holdsWhole(std::size_t index, QSize size, const ShadowParams& params) const;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const Entry>> m_entries;
    int m_reused = 0;
    int m_blurred = 0;
};

} // namespace vesk
