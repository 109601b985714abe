#pragma once

#include "foundation/Error.h"
#include "export/gif/GifPalette.h"
#include "export/gif/GifWriter.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// Turns a run of frames into a small GIF. A screen clip is mostly still, so each frame
// keeps only the rectangle that changed, and inside it every pixel that did not change
// is transparent and lets the pixel already shown through; LZW packs those runs to
// almost nothing. "Changed" means a colour channel moved by more than `tolerance` from
// the source colour last written at that pixel, so video noise on a still desktop does
// not count. One palette serves the whole animation, chosen from the colours weighted by
// how long they stay on screen.
//
// Two passes: collect() every frame (it diffs, counts colours and keeps the changes),
// then choosePalette(), then write. Kept changes are written straight away; when they
// outgrow the memory budget, the caller decodes the frames again and hands them to
// writeFrame() in the same order.
class GifAnimationEncoder {
public:
    struct Settings {
        int tolerance = 3;
        // Error diffusion, spread only among the changed pixels.
        bool dither = false;
        int paletteSpeed = 4;
        std::int64_t memoryBudget = 256LL * 1024 * 1024;
    };

    GifAnimationEncoder(QSize canvas, int plannedFrames, Settings settings);
    ~GifAnimationEncoder();

    // Pass 1: the frame at position `index` of `plannedFrames` (frames that could not be
    // read are simply never collected). Frames must be `canvas` sized.
    void collect(const QImage& frame, int index, int delay);
    // True while every collected frame's changes are held in memory.
    bool keepsFrames() const { return m_keeping; }
    int collectedFrames() const { return m_collected; }

    Result<void> choosePalette();
    const GifPalette& palette() const { return *m_palette; }

    // Pass 2 from memory. `progress` gets the number of frames written; `cancelled`
    // is asked after every frame but the last, and stops the writing when it says so.
    enum class WriteEnd { finished, cancelled };
    Result<WriteEnd> writeKept(GifWriter& writer, const std::function<bool()>& cancelled,
                               const std::function<void(int)>& progress);
    // Pass 2 from frames decoded again, in collection order.
    Result<void> writeFrame(GifWriter& writer, const QImage& frame, int delay);

private:
    struct Delta {
        QRect rect;
        std::vector<QRgb> pixels; // 0: keep what is shown
        int delay = 0;
        std::int64_t bytes() const { return std::int64_t(pixels.size() * sizeof(QRgb)); }
    };
    class Differ {
    public:
        Differ(QSize canvas, int tolerance);
        Delta diff(const QImage& frame, GifColorHistogram* histogram, std::int64_t weight);

    private:
        QSize m_canvas;
        int m_tolerance;
        std::vector<QRgb> m_shown;
        std::vector<std::uint8_t> m_changed;
        bool m_first = true;
    };
    Result<void> write(GifWriter& writer, const Delta& delta);

    QSize m_canvas;
    int m_plannedFrames;
    Settings m_settings;
    Differ m_collector;
    std::optional<Differ> m_rewriter;
    GifColorHistogram m_histogram;
    std::optional<GifPalette> m_palette;
    std::vector<Delta> m_kept;
    std::int64_t m_keptBytes = 0;
    bool m_keeping = true;
    int m_collected = 0;
    std::vector<std::uint8_t> m_indices;
    std::vector<int> m_errors;
};

} // namespace vesk
