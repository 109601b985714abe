#include "editor/canvas/CanvasCache.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

int floorDiv(int value, int divisor) { return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor); }

} // namespace

CanvasCache::CanvasCache(Renderer renderer, qint64 budgetBytes)
    : m_renderer(std::move(renderer)), m_budget(budgetBytes) {}

CanvasCache::Key CanvasCache::keyOf(int level, int column, int row) {
    return (Key(level) << 56) | (Key(std::uint32_t(column) & 0xFFFFFFF) << 28) | Key(std::uint32_t(row) & 0xFFFFFFF);
}

template <typename F>
void CanvasCache::forTiles(const QRect& rect, F&& f) {
    if (rect.isEmpty())
        return;
    const int firstColumn = floorDiv(rect.left(), kTileSide), lastColumn = floorDiv(rect.right(), kTileSide);
    const int firstRow = floorDiv(rect.top(), kTileSide), lastRow = floorDiv(rect.bottom(), kTileSide);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            f(column, row);
}

QRect CanvasCache::levelRect(const QRect& imageRect, int level) {
    if (level == 0 || imageRect.isEmpty())
        return imageRect;
    const int scale = 1 << level;
    const int left = floorDiv(imageRect.left(), scale), top = floorDiv(imageRect.top(), scale);
    const int right = floorDiv(imageRect.right(), scale), bottom = floorDiv(imageRect.bottom(), scale);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void CanvasCache::clear() { m_tiles.clear(); }

void CanvasCache::invalidate(const QRegion& imageRegion) {
    if (imageRegion.isEmpty() || m_tiles.empty())
        return;
    for (int level = 0; level <= kMaxLevel; ++level)
        for (const QRect& image : imageRegion) {
            const QRect rect = levelRect(image, level);
            forTiles(rect, [&](int column, int row) {
                const auto it = m_tiles.find(keyOf(level, column, row));
                if (it != m_tiles.end())
                    it->second.stale += rect & tileRect(column, row);
            });
        }
}

CanvasCache::Tile& CanvasCache::tileAt(int level, int column, int row) {
    auto [it, made] = m_tiles.try_emplace(keyOf(level, column, row));
    Tile& tile = it->second;
    if (made) {
        tile.pixels = QImage(kTileSide, kTileSide, QImage::Format_ARGB32_Premultiplied);
        tile.stale = tileRect(column, row);
    }
    tile.lastUse = std::max(tile.lastUse, m_producing > 0 ? m_clock - 1 : m_clock);
    return tile;
}

std::vector<QRect> CanvasCache::coalesce(const QRegion& region) {
    // One call per area costs a walk of the layers and a copy of the base, so nearby
    // pieces are drawn as their bounding rectangle unless that draws far more than needed.
    const QRect bounds = region.boundingRect();
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    if (region.rectCount() <= 1 || qint64(bounds.width()) * bounds.height() <= area * 3 / 2 + 128 * 128)
        return {bounds};
    return {region.begin(), region.end()};
}

QImage CanvasCache::halved(const QImage& source) {
    const int width = source.width() / 2, height = source.height() / 2;
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const auto* a = reinterpret_cast<const quint32*>(source.constScanLine(2 * y));
        const auto* b = reinterpret_cast<const quint32*>(source.constScanLine(2 * y + 1));
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
            quint32 result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const quint32 sum = ((p[0] >> shift) & 0xFF) + ((p[1] >> shift) & 0xFF) + ((p[2] >> shift) & 0xFF) +
                                    ((p[3] >> shift) & 0xFF);
                result |= ((sum + 2) >> 2) << shift;
            }
            dst[x] = result;
        }
    }
    return out;
}

QImage CanvasCache::produce(int level, const QRect& rect) {
    if (level == 0) {
        m_renderedPixels += qint64(rect.width()) * rect.height();
        QImage pixels = m_renderer(rect);
        if (pixels.size() != rect.size() || pixels.format() != QImage::Format_ARGB32_Premultiplied) {
            QImage fixed(rect.size(), QImage::Format_ARGB32_Premultiplied);
            fixed.fill(Qt::transparent);
            if (!pixels.isNull()) {
                QPainter p(&fixed);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(0, 0, pixels);
            }
            return fixed;
        }
        return pixels;
    }
    const QRect below(rect.topLeft() * 2, rect.size() * 2);
    ++m_producing;
    QImage source = read(level - 1, below);
    --m_producing;
    return halved(source);
}

void CanvasCache::store(int level, const QImage& pixels, const QRect& rect) {
    forTiles(rect, [&](int column, int row) {
        Tile& tile = tileAt(level, column, row);
        const QRect tileArea = tileRect(column, row);
        const QRect part = rect & tileArea;
        const int bytes = part.width() * 4;
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::memcpy(tile.pixels.scanLine(y - tileArea.top()) + (part.left() - tileArea.left()) * 4,
                        pixels.constScanLine(y - rect.top()) + (part.left() - rect.left()) * 4, std::size_t(bytes));
        tile.stale -= part;
    });
}

void CanvasCache::bringUpToDate(int level, const QRect& rect) {
    QRegion needed;
    forTiles(rect, [&](int column, int row) { needed += tileAt(level, column, row).stale & rect; });
    if (needed.isEmpty())
        return;
    for (const QRect& area : coalesce(needed))
        store(level, produce(level, area), area);
}

QImage CanvasCache::read(int level, const QRect& rect) {
    level = std::clamp(level, 0, kMaxLevel);
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (rect.isEmpty())
        return out;
    bringUpToDate(level, rect);
    forTiles(rect, [&](int column, int row) {
        const Tile& tile = tileAt(level, column, row);
        const QRect tileArea = tileRect(column, row);
        const QRect part = rect & tileArea;
        const int bytes = part.width() * 4;
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::memcpy(out.scanLine(y - rect.top()) + (part.left() - rect.left()) * 4,
                        tile.pixels.constScanLine(y - tileArea.top()) + (part.left() - tileArea.left()) * 4,
                        std::size_t(bytes));
    });
    return out;
}

void CanvasCache::trim() {
    const std::uint64_t current = m_clock;
    m_clock += 2;
    const qint64 tileBytes = qint64(kTileSide) * kTileSide * 4;
    qint64 bytes = qint64(m_tiles.size()) * tileBytes;
    if (bytes <= m_budget)
        return;
    std::vector<std::pair<std::uint64_t, Key>> order;
    order.reserve(m_tiles.size());
    for (const auto& [key, tile] : m_tiles)
        if (tile.lastUse < current)
            order.emplace_back(tile.lastUse, key);
    std::sort(order.begin(), order.end());
    for (const auto& entry : order) {
        if (bytes <= m_budget)
            break;
        m_tiles.erase(entry.second);
        bytes -= tileBytes;
    }
}

} // namespace vesk
