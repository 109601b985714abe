#include "capture/scroll/stitch/StitchedImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace vesk {

namespace {

QImage premultiplied(const QImage& image) {
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    // Opaque RGB32 already holds valid premultiplied bytes (alpha 0xff): a relabel, no pass.
    if (image.format() == QImage::Format_RGB32) {
        QImage copy = image;
        copy.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        return copy;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Strips live in mappings of their own rather than on the heap: freeing one hands its pages
// straight back to the system, so composing the final image while freeing the strips
// keeps the peak at the result plus one strip. Heap blocks in the middle of the heap would
// stay resident until the whole heap above them was freed.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Mapping {
    void* base = nullptr;
    std::size_t length = 0;
};

void unmapStrip(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
}

// A strip of fresh memory is written once, right away: asking for huge pages where the
// system offers them makes that a few faults per strip instead of one per 4 KiB page.
QImage mappedImage(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t bytesPerLine = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(height);
    const bool huge = bytes >= kHugePage;
    const std::size_t length = huge ? bytes + kHugePage : bytes;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return QImage(width, height, QImage::Format_ARGB32_Premultiplied); // the heap, or null
    auto* data = static_cast<uchar*>(base);
    if (huge) {
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        data += (kHugePage - address % kHugePage) % kHugePage;
        // Only the whole huge pages inside the strip: a huge page over its last partial one
        // would hold up to 2 MiB more than the strip's rows, a fifth of a 1080p strip.
        ::madvise(data, bytes - bytes % kHugePage, MADV_HUGEPAGE); // advice only
#ifdef MADV_POPULATE_WRITE
        // One call that faults the whole strip in, where the kernel knows it (5.14 and later).
        ::madvise(data, bytes, MADV_POPULATE_WRITE);
#endif
    }
    return QImage(data, width, height, static_cast<qsizetype>(bytesPerLine), QImage::Format_ARGB32_Premultiplied,
                  unmapStrip, new Mapping{base, length});
}

// Rows [from, from + count) of a frame as a strip of premultiplied ARGB32.
QImage stripOf(const QImage& frame, int from, int count) {
    if (frame.isNull() || count <= 0 || from < 0 || from + count > frame.height())
        return {};
    QImage source = frame;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied) {
        source = frame.copy(0, from, frame.width(), count).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        from = 0;
    }
    if (source.isNull())
        return {};
    QImage strip = mappedImage(source.width(), count);
    if (strip.isNull())
        return {};
    // Opaque RGB32 bytes are valid premultiplied ARGB32 (alpha 0xff) as they are.
    for (int y = 0; y < count; ++y)
        std::memcpy(strip.scanLine(y), source.constScanLine(from + y), static_cast<std::size_t>(source.width()) * 4);
    return strip;
}

// Copies `source`'s rows [from, from + count) into `target` from row `at`, left-aligned.
void copyRows(const QImage& source, int from, int count, QImage& target, int at) {
    const qsizetype bytes = std::min<qsizetype>(static_cast<qsizetype>(source.width()) * 4, target.bytesPerLine());
    for (int i = 0; i < count; ++i)
        std::memcpy(target.scanLine(at + i), source.constScanLine(from + i), static_cast<std::size_t>(bytes));
}

} // namespace

StitchedImage::StitchedImage(const QImage& firstFrame) {
    QImage strip = stripOf(firstFrame, 0, firstFrame.height());
    if (strip.isNull())
        return;
    m_width = strip.width();
    m_rows = strip.height();
    m_strips.push_back(std::move(strip));
}

std::optional<StitchedImage> StitchedImage::appended(const QImage& frame, int fromRow, int rowCount, int footerRows,
                                                     int minimumWidth) const {
    QImage strip = stripOf(frame, fromRow, rowCount);
    if (strip.isNull())
        return std::nullopt;
    QImage footer;
    if (footerRows > 0) {
        footer = premultiplied(frame.copy(0, frame.height() - footerRows, frame.width(), footerRows));
        if (footer.isNull())
            return std::nullopt;
    }
    StitchedImage next = *this;
    next.m_rows += strip.height();
    next.m_width = std::max(next.m_width, strip.width());
    next.m_strips.push_back(std::move(strip));
    next.m_footer = footer;
    if (!next.m_footer.isNull())
        next.m_width = std::max(next.m_width, next.m_footer.width());
    next.m_width = std::max(next.m_width, minimumWidth);
    return next;
}

std::optional<StitchedImage> StitchedImage::appendedRepeating(const QImage& frame, int row, int count,
                                                              int minimumWidth) const {
    const QImage line = stripOf(frame, row, 1);
    if (line.isNull() || count <= 0)
        return std::nullopt;
    QImage strip = mappedImage(line.width(), count);
    if (strip.isNull())
        return std::nullopt;
    for (int y = 0; y < count; ++y)
        std::memcpy(strip.scanLine(y), line.constScanLine(0), static_cast<std::size_t>(line.width()) * 4);
    StitchedImage next = *this;
    next.m_rows += count;
    next.m_width = std::max({next.m_width, strip.width(), minimumWidth});
    next.m_strips.push_back(std::move(strip));
    next.m_footer = QImage();
    return next;
}

StitchedImage StitchedImage::withoutLastRows(int rows) const {
    StitchedImage next = *this;
    int left = std::clamp(rows, 0, m_rows);
    while (left > 0 && !next.m_strips.empty()) {
        QImage& last = next.m_strips.back();
        if (last.height() <= left) {
            left -= last.height();
            next.m_rows -= last.height();
            next.m_strips.pop_back();
        } else {
            last = last.copy(0, 0, last.width(), last.height() - left);
            next.m_rows -= left;
            left = 0;
        }
    }
    return next;
}

QImage StitchedImage::lastRows(int rows) const {
    const int count = std::clamp(rows, 0, m_rows);
    if (count == 0 || m_width <= 0)
        return {};
    QImage out(m_width, count, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    int at = count; // fills upward from the bottom
    for (auto strip = m_strips.rbegin(); strip != m_strips.rend() && at > 0; ++strip) {
        const int take = std::min(at, strip->height());
        at -= take;
        copyRows(*strip, strip->height() - take, take, out, at);
    }
    return out;
}

QImage StitchedImage::toImage() const& {
    StitchedImage copy = *this;
    return copy.compose(false);
}

QImage StitchedImage::toImage() && { return compose(true); }

QImage StitchedImage::compose(bool consume) {
    const int total = m_rows + footerRows();
    if (total == 0 || m_width <= 0)
        return {};
    QImage out(m_width, total, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    int at = 0;
    for (QImage& strip : m_strips) {
        copyRows(strip, 0, strip.height(), out, at);
        // Transparent right part of a narrower strip (the rest of its rows is written).
        if (strip.width() < m_width)
            for (int y = 0; y < strip.height(); ++y)
                std::memset(out.scanLine(at + y) + static_cast<std::size_t>(strip.width()) * 4, 0,
                            static_cast<std::size_t>(m_width - strip.width()) * 4);
        at += strip.height();
        if (consume)
            strip = QImage();
    }
    if (!m_footer.isNull()) {
        copyRows(m_footer, 0, m_footer.height(), out, at);
        if (m_footer.width() < m_width)
            for (int y = 0; y < m_footer.height(); ++y)
                std::memset(out.scanLine(at + y) + static_cast<std::size_t>(m_footer.width()) * 4, 0,
                            static_cast<std::size_t>(m_width - m_footer.width()) * 4);
    }
    if (consume) {
        m_strips.clear();
        m_footer = QImage();
        m_rows = 0;
        m_width = 0;
    }
    return out;
}

} // namespace vesk
