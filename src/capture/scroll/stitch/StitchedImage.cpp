#include "capture/scroll/stitch/StitchedImage.h"

#include <algorithm>
#include <cstring>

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

// Copies `source`'s rows [from, from + count) into `target` from row `at`, left-aligned.
void copyRows(const QImage& source, int from, int count, QImage& target, int at) {
    const qsizetype bytes = std::min<qsizetype>(static_cast<qsizetype>(source.width()) * 4, target.bytesPerLine());
    for (int i = 0; i < count; ++i)
        std::memcpy(target.scanLine(at + i), source.constScanLine(from + i), static_cast<std::size_t>(bytes));
}

} // namespace

StitchedImage::StitchedImage(const QImage& firstFrame) {
    if (firstFrame.isNull())
        return;
    m_strips.push_back(premultiplied(firstFrame));
    m_width = firstFrame.width();
    m_rows = firstFrame.height();
}

StitchedImage StitchedImage::appended(const QImage& rows, const QImage& footer, int minimumWidth) const {
    StitchedImage next = *this;
    if (!rows.isNull() && rows.height() > 0) {
        next.m_strips.push_back(premultiplied(rows));
        next.m_rows += rows.height();
        next.m_width = std::max(next.m_width, rows.width());
    }
    next.m_footer = footer.isNull() ? QImage() : premultiplied(footer);
    if (!next.m_footer.isNull())
        next.m_width = std::max(next.m_width, next.m_footer.width());
    next.m_width = std::max(next.m_width, minimumWidth);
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
