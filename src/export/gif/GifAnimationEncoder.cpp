/*
 * Encodes an animation with one shared palette, storing for each frame just the rectangle that
 * changed. In the first pass, collect compares frames with what is on screen, fills the histogram
 * and keeps the changes while they fit the memory budget. choosePalette then turns the histogram
 * into the palette, which must exist before anything is written. The second pass is either
 * writeKept, from the stored changes, or writeFrame, which is given the frames again and works the
 * changes out anew.
 */
#include "export/gif/GifAnimationEncoder.h"

#include <algorithm>
#include <cstdlib>

namespace vesk {
namespace {

// Compares channel by channel and ignores alpha. With a tolerance of 4, a difference of 4 counts
// as equal and 5 as a change.
bool differs(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
           std::abs(qBlue(a) - qBlue(b)) > tolerance;
}

} // namespace

// m_changed takes its size from m_shown, so m_shown must stay declared before it in the class.
GifAnimationEncoder::Differ::Differ(QSize canvas, int tolerance)
    : m_canvas(canvas), m_tolerance(tolerance), m_shown(std::size_t(canvas.width()) * canvas.height(), 0),
      m_changed(m_shown.size(), 0) {}

// Compares with the colour last put on screen, not with the previous frame, so slow drift can't
// build up unnoticed. With a tolerance of 4, a channel going 100, 103, 106 keeps 100 at first and
// changes at 106. The frame must cover the canvas and have 32-bit pixels, since its rows are read
// as QRgb.
GifAnimationEncoder::Delta GifAnimationEncoder::Differ::diff(const QImage& frame, GifColorHistogram* histogram,
                                                             std::int64_t weight) {
    const int width = m_canvas.width();
    const int height = m_canvas.height();
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        QRgb* shown = m_shown.data() + std::size_t(y) * width;
        std::uint8_t* changed = m_changed.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            // Full alpha makes even black non-zero, which frees 0 to mean "unchanged" in
            // Delta::pixels.
            const QRgb colour = row[x] | 0xff000000u;
            if (!m_first && !differs(colour, shown[x], m_tolerance)) {
                changed[x] = 0;
                continue;
            }
            changed[x] = 1;
            // A new colour is credited with the frames left, and the colour it replaces gives them
            // back. In 10 frames, a colour written at frame 0 gets 10; replaced at frame 4 it
            // loses 6, leaving the 4 frames it was shown.
            if (histogram) {
                histogram->add(colour, weight);
                if (!m_first)
                    histogram->add(shown[x], -weight);
            }
            shown[x] = colour;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    m_first = false;
    Delta delta;
    if (right < 0) {
        // Nothing changed: one transparent pixel carries the frame's delay.
        delta.rect = QRect(0, 0, 1, 1);
        delta.pixels.assign(1, 0);
        return delta;
    }
    // Both corners are inclusive: left 2 and right 5 give a width of 4.
    delta.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    delta.pixels.resize(std::size_t(delta.rect.width()) * delta.rect.height());
    QRgb* out = delta.pixels.data();
    // A second pass is needed because the rectangle is known only once the whole canvas has been
    // compared.
    for (int y = top; y <= bottom; ++y) {
        const QRgb* shown = m_shown.data() + std::size_t(y) * width;
        const std::uint8_t* changed = m_changed.data() + std::size_t(y) * width;
        for (int x = left; x <= right; ++x)
            *out++ = changed[x] ? shown[x] : 0;
    }
    return delta;
}

GifAnimationEncoder::GifAnimationEncoder(QSize canvas, int plannedFrames, Settings settings)
    : m_canvas(canvas), m_plannedFrames(plannedFrames), m_settings(settings), m_collector(canvas, settings.tolerance) {}

GifAnimationEncoder::~GifAnimationEncoder() = default;

// Frames must come in display order, since each is compared with the state the earlier ones left.
// An index at or past the planned count still weighs 1.
void GifAnimationEncoder::collect(const QImage& frame, int index, int delay) {
    // A colour written now stays on screen for at most the frames still to come.
    const std::int64_t weight = std::max(1, m_plannedFrames - index);
    Delta delta = m_collector.diff(frame, &m_histogram, weight);
    delta.delay = delay;
    ++m_collected;
    if (!m_keeping)
        return;
    m_keptBytes += delta.bytes();
    // Going over the budget drops all the stored changes, not just the latest, and collect stores
    // no more. The histogram keeps growing, so the palette still covers the later frames.
    if (m_keptBytes > m_settings.memoryBudget) {
        m_keeping = false;
        m_kept.clear();
        m_kept.shrink_to_fit();
        return;
    }
    m_kept.push_back(std::move(delta));
}

// Call it after the last collect, as colours added to the histogram later would not reach this
// palette.
Result<void> GifAnimationEncoder::choosePalette() {
    auto palette = GifPalette::fromHistogram(m_histogram, m_settings.paletteSpeed);
    if (!palette)
        return fail(palette.error());
    m_palette = std::move(*palette);
    return {};
}

// Empties m_kept as it goes, so it can write the stored frames once. With nothing stored it writes
// nothing and returns finished.
Result<GifAnimationEncoder::WriteEnd> GifAnimationEncoder::writeKept(GifWriter& writer, const std::function<bool()>& cancelled,
                                                                     const std::function<void(int)>& progress) {
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
        if (auto written = write(writer, m_kept[i]); !written)
            return fail(written.error());
        // Free each frame's changes as soon as they are written.
        m_kept[i] = Delta();
        if (progress)
            progress(int(i) + 1);
        // Cancellation is not asked about after the last frame, because by then all the frames are
        // written.
        if (i + 1 < m_kept.size() && cancelled && cancelled())
            return WriteEnd::cancelled;
    }
    return WriteEnd::finished;
}

Result<void> GifAnimationEncoder::writeFrame(GifWriter& writer, const QImage& frame, int delay) {
    // The second pass has a Differ of its own, starting from a blank canvas. Frames must therefore
    // be given again from the first one, in the same order, to get the changes the palette was
    // built from.
    if (!m_rewriter)
        m_rewriter.emplace(m_canvas, m_settings.tolerance);
    Delta delta = m_rewriter->diff(frame, nullptr, 0);
    delta.delay = delay;
    return write(writer, delta);
}

// Turns a delta's colours into palette indices and passes them to the writer. m_palette must be
// set; m_indices and m_errors are members so that their memory is reused between frames.
Result<void> GifAnimationEncoder::write(GifWriter& writer, const Delta& delta) {
    const int width = delta.rect.width();
    const int height = delta.rect.height();
    m_indices.resize(delta.pixels.size());
    bool anyKept = false;
    if (!m_settings.dither) {
        for (std::size_t i = 0; i < delta.pixels.size(); ++i) {
            const QRgb colour = delta.pixels[i];
            if (colour == 0) {
                m_indices[i] = GifPalette::kTransparentIndex;
                anyKept = true;
            } else {
                m_indices[i] = m_palette->nearest(colour);
            }
        }
    } else {
        // Floyd–Steinberg, its error carried only from changed pixels to changed pixels,
        // so the still parts of the picture stay exactly as they were.
        m_errors.assign(std::size_t(width + 2) * 2 * 3, 0);
        // Two rows of error sums, three per pixel, with a spare column at each end. Pixel x uses
        // slot x + 1, so its left and right neighbours stay in range at both edges.
        int* current = m_errors.data();
        int* next = m_errors.data() + std::size_t(width + 2) * 3;
        for (int y = 0; y < height; ++y) {
            // After the swap below, this row still holds sums that have been used, so it is
            // cleared first.
            std::fill(next, next + std::size_t(width + 2) * 3, 0);
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * width + x;
                const QRgb colour = delta.pixels[i];
                if (colour == 0) {
                    m_indices[i] = GifPalette::kTransparentIndex;
                    anyKept = true;
                    continue;
                }
                // Sums are kept in sixteenths and divided on reading. A red error of 8 adds 8 * 7
                // = 56 to the right neighbour, which reads 56 / 16 = 3.
                int* e = current + (x + 1) * 3;
                const int r = std::clamp(qRed(colour) + e[0] / 16, 0, 255);
                const int g = std::clamp(qGreen(colour) + e[1] / 16, 0, 255);
                const int b = std::clamp(qBlue(colour) + e[2] / 16, 0, 255);
                const std::uint8_t index = m_palette->nearest(qRgb(r, g, b));
                m_indices[i] = index;
                const QRgb chosen = m_palette->colours()[index];
                // Measured from the clamped colour, so the part cut off by clamping is not passed
                // on.
                const int er = r - qRed(chosen), eg = g - qGreen(chosen), eb = b - qBlue(chosen);
                const int errors[3] = {er, eg, eb};
                for (int c = 0; c < 3; ++c) {
                    // The shares 7, 3, 5 and 1 add up to 16, the whole error. A share landing on
                    // an unchanged pixel is dropped, because that pixel is skipped above.
                    current[(x + 2) * 3 + c] += errors[c] * 7;
                    next[x * 3 + c] += errors[c] * 3;
                    next[(x + 1) * 3 + c] += errors[c] * 5;
                    next[(x + 2) * 3 + c] += errors[c];
                }
            }
            std::swap(current, next);
        }
    }
    // Transparency is declared just for frames that have unchanged pixels in their rectangle.
    const std::optional<std::uint8_t> transparent =
        anyKept ? std::optional<std::uint8_t>(GifPalette::kTransparentIndex) : std::nullopt;
    return writer.addFrame(delta.rect, m_indices, transparent, delta.delay);
}

} // namespace vesk
