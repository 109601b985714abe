#pragma once

#include <QImage>
#include <QSize>

#include <deque>
#include <mutex>

namespace vesk {

// Large bitmaps kept between uses: the work bitmaps of a pass drawn in bands, the tiles of
// the canvas's cache, a composed view. A fresh bitmap of a few megabytes costs more in the
// first touch of its pages (a fault and a page of zeros for every 4 KiB) than the drawing
// into it, and the editor makes the same sizes again at every switch of document; so
// bitmaps given back are kept, up to a budget, for the next take of their size and
// format. Thread-safe.
class ScratchImages {
public:
    static constexpr qint64 kDefaultBudgetBytes = 96LL * 1024 * 1024;
    // Smaller bitmaps come from the heap without fresh pages; they are not kept.
    static constexpr qint64 kSmallestKeptBytes = 256LL * 1024;

    static ScratchImages& shared();
    explicit ScratchImages(qint64 budgetBytes = kDefaultBudgetBytes);
    ScratchImages(const ScratchImages&) = delete;
    ScratchImages& operator=(const ScratchImages&) = delete;

    // A bitmap of `size` and `format` with undefined pixels: one given back earlier when
    // there is one, else a new one (null when it cannot be allocated).
    QImage take(QSize size, QImage::Format format);
    // Keeps `image` for a later take when nothing else holds its pixels and it is not
    // small; the longest kept go first when the kept ones would pass the budget. Only for a bitmap that owns its
    // pixels (one from take() or QImage(size, format)), never a view into memory of
    // someone else's, which QImage cannot tell apart.
    void give(QImage image);

    qint64 keptBytes() const;

private:
    const qint64 m_budget;
    mutable std::mutex m_mutex;
    std::deque<QImage> m_kept; // oldest first
    qint64 m_bytes = 0;
};

} // namespace vesk
