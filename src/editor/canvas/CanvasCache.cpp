#include "editor/canvas/CanvasCache.h"

#include "editor/canvas/NearRectGroups.h"
#include "foundation/ImageBands.h"
#include "foundation/ScratchImages.h"

#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {
namespace {

int floorDiv(int value, int divisor) { return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor); }

// `area` of `source` (its own pixel coordinates) as an image that reads the same memory
// and keeps `source` alive; writing to it copies it first.
QImage viewOf(const QImage& source, const QRect& area) {
    auto* owner = new QImage(source);
    const uchar* bits = owner->constBits() + qsizetype(area.y()) * owner->bytesPerLine() + qsizetype(area.x()) * 4;
    return QImage(bits, area.width(), area.height(), owner->bytesPerLine(), QImage::Format_ARGB32_Premultiplied,
                  [](void* info) { delete static_cast<QImage*>(info); }, owner);
}

} // namespace

CanvasCache::CanvasCache(Renderer renderer, qint64 budgetBytes, BandRenderer bands)
    : m_renderer(std::move(renderer)), m_bands(std::move(bands)), m_budget(budgetBytes) {}

CanvasCache::~CanvasCache() { clear(); }

void CanvasCache::release(Tile& tile) {
    if (!tile.view && tile.pixels.size() == QSize(kTileSide, kTileSide))
        ScratchImages::shared().give(std::move(tile.pixels));
    tile.pixels = QImage();
}

QImage CanvasCache::freshTilePixels() {
    return ScratchImages::shared().take(QSize(kTileSide, kTileSide), QImage::Format_ARGB32_Premultiplied);
}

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

void CanvasCache::clear() {
    // The next document's tiles take these pixels, whose pages are already in memory.
    for (auto& [key, tile] : m_tiles)
        release(tile);
    m_tiles.clear();
}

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
    if (made)
        tile.stale = tileRect(column, row);
    tile.lastUse = std::max(tile.lastUse, m_producing > 0 ? m_clock - 1 : m_clock);
    return tile;
}

std::vector<QRect> CanvasCache::coalesce(const QRegion& region) {
    // One call per area costs a walk of the layers and a copy of the base, so nearby
    // pieces are drawn as their bounding rectangle unless that draws far more than needed.
    const auto oneIsEnough = [](const QRect& bounds, qint64 area) {
        return qint64(bounds.width()) * bounds.height() <= area * 3 / 2 + 128 * 128;
    };
    const QRect bounds = region.boundingRect();
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    if (region.rectCount() <= 1 || oneIsEnough(bounds, area))
        return {bounds};
    // Otherwise the pieces are gathered by neighbourhood first: a region's bands cut one
    // rectangle into several wherever another piece lies beside it, and a moved shape
    // leaves a ring of thin pieces; each group that lies close together is drawn as one
    // when that is not much more, and groups far apart are drawn apart.
    std::vector<QRect> pieces(region.begin(), region.end());
    constexpr std::size_t kMostGrouped = 256;
    if (pieces.size() > kMostGrouped)
        return pieces;
    constexpr int kNear = 32;
    std::vector<QRect> out;
    for (const std::vector<QRect>& group : nearRectGroups(pieces, kNear)) {
        QRect groupBounds;
        qint64 groupArea = 0;
        for (const QRect& piece : group) {
            groupBounds |= piece;
            groupArea += qint64(piece.width()) * piece.height();
        }
        if (oneIsEnough(groupBounds, groupArea))
            out.push_back(groupBounds);
        else
            out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

void CanvasCache::render(const QRect& rect) {
    m_renderedPixels += qint64(rect.width()) * rect.height();
    if (bandsReady(rect)) {
        // A large area in bands of rows on several threads, each copied into the tiles
        // as soon as it is drawn: the tiles are found (and made) here first.
        std::vector<std::pair<Tile*, TilePart>> parts;
        forTiles(rect, [&](int column, int row) {
            Tile& tile = tileAt(0, column, row);
            if (tile.pixels.isNull())
                tile.pixels = freshTilePixels();
            tile.view = false;
            const QRect tileArea = tileRect(column, row);
            parts.push_back({&tile, {tileArea, rect & tileArea, tile.pixels.bits(), tile.pixels.bytesPerLine()}});
        });
        renderInBands(rect, 1, [&](const Rendered& band, const QRect& bandRect) {
            for (const auto& [tile, part] : parts)
                copyPart(part, band, rect, bandRect.top(), bandRect.bottom());
        });
        for (const auto& [tile, part] : parts)
            tile->stale -= part.part;
        return;
    }
    Rendered rendered = m_renderer(rect);
    if (!rendered.pixels.isNull() && rendered.pixels.format() != QImage::Format_ARGB32_Premultiplied)
        rendered.pixels = rendered.pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    store(rect, rendered);
}

void CanvasCache::copyPart(const TilePart& target, const Rendered& rendered, const QRect& rect, int firstRow, int lastRow) {
    const QImage& pixels = rendered.pixels;
    const QPoint origin = rendered.origin.value_or(rect.topLeft());
    const QRect covered = pixels.isNull() ? QRect() : QRect(origin, pixels.size()) & rect;
    const QRect& tileArea = target.tileArea;
    const QRect& part = target.part;
    const QRect copied = part & covered;
    for (int y = std::max(part.top(), firstRow); y <= std::min(part.bottom(), lastRow); ++y) {
        uchar* line = target.bits + (y - tileArea.top()) * target.line;
        auto at = [&](int x) { return line + (x - tileArea.left()) * 4; };
        if (copied.isEmpty() || y < copied.top() || y > copied.bottom()) {
            std::memset(at(part.left()), 0, std::size_t(part.width()) * 4);
            continue;
        }
        std::memset(at(part.left()), 0, std::size_t(copied.left() - part.left()) * 4);
        std::memcpy(at(copied.left()), pixels.constScanLine(y - origin.y()) + (copied.left() - origin.x()) * 4,
                    std::size_t(copied.width()) * 4);
        std::memset(at(copied.right() + 1), 0, std::size_t(part.right() - copied.right()) * 4);
    }
}

void CanvasCache::store(const QRect& rect, const Rendered& rendered) {
    const QImage& pixels = rendered.pixels;
    const QPoint origin = rendered.origin.value_or(rect.topLeft());
    const QRect covered = pixels.isNull() ? QRect() : QRect(origin, pixels.size()) & rect;
    // A bitmap that someone else holds as well (the base of a screenshot without layers)
    // is shared by the tiles it fills wholly; a bitmap made for this render alone is
    // copied, so that no tile keeps more of it alive than it counts for.
    const bool share = !pixels.isNull() && !pixels.isDetached();
    forTiles(rect, [&](int column, int row) {
        Tile& tile = tileAt(0, column, row);
        const QRect tileArea = tileRect(column, row);
        const QRect part = rect & tileArea;
        tile.stale -= part;
        if (share && part == tileArea && covered.contains(tileArea)) {
            release(tile);
            tile.pixels = viewOf(pixels, tileArea.translated(-origin));
            tile.view = true;
            return;
        }
        if (tile.pixels.isNull())
            tile.pixels = freshTilePixels();
        tile.view = false;
        // bits() copies a tile that shares another bitmap first.
        copyPart({tileArea, part, tile.pixels.bits(), tile.pixels.bytesPerLine()}, rendered, rect, part.top(), part.bottom());
    });
}

void CanvasCache::halveRow(const quint32* a, const quint32* b, quint32* out, int count) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, each channel in a 16-bit lane: a whole level of a large
    // screenshot is halved when it is first shown, and one pixel at a time that costs
    // more than reading it.
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const auto twoSums = [&](const quint32* top, const quint32* bottom) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(u, zero));   // pixels 0, 1
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(u, zero));  // pixels 2, 3
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high)); // 0+1, 2+3
        return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i first = twoSums(a + 2 * x, b + 2 * x), second = twoSums(a + 2 * x + 4, b + 2 * x + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(first, second));
    }
#endif
    for (; x < count; ++x)
        out[x] = average(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
}


void CanvasCache::halvePart(const TilePart& target, const Rendered& rendered, const QRect& source, int firstRow,
                            int lastRow) {
    // The level-0 pixels of `source` are those tiles would hold: what the render does not
    // cover is transparent. Blocks wholly inside what it covers are read where they lie;
    // the few at its edges go pixel by pixel.
    const QImage& pixels = rendered.pixels;
    const QPoint at = rendered.origin.value_or(source.topLeft()); // image position of pixels(0, 0)
    const QRect covered = pixels.isNull() ? QRect() : QRect(at, pixels.size()) & source;
    const auto pixel = [&](int x, int y) -> quint32 {
        return covered.contains(x, y) ? reinterpret_cast<const quint32*>(pixels.constScanLine(y - at.y()))[x - at.x()] : 0u;
    };
    const auto ceilHalf = [](int v) { return -floorDiv(-v, 2); };
    const QRect inner = covered.isEmpty() ? QRect()
                                          : QRect(QPoint(ceilHalf(covered.left()), ceilHalf(covered.top())),
                                                  QPoint(floorDiv(covered.right() + 1, 2) - 1, floorDiv(covered.bottom() + 1, 2) - 1));
    const QRect& tileArea = target.tileArea;
    const QRect& part = target.part;
    const QRect fast = part & inner;
    for (int y = std::max(part.top(), firstRow); y <= std::min(part.bottom(), lastRow); ++y) {
        auto* dst = reinterpret_cast<quint32*>(target.bits + (y - tileArea.top()) * target.line);
        const auto edge = [&](int x) {
            dst[x - tileArea.left()] =
                average(pixel(2 * x, 2 * y), pixel(2 * x + 1, 2 * y), pixel(2 * x, 2 * y + 1), pixel(2 * x + 1, 2 * y + 1));
        };
        const bool rowInside = !fast.isEmpty() && y >= fast.top() && y <= fast.bottom();
        if (!rowInside) {
            // Beyond the pixels' rows (the margin of a view around the image) all is clear.
            if (covered.isEmpty() || 2 * y + 1 < covered.top() || 2 * y > covered.bottom()) {
                std::memset(dst + (part.left() - tileArea.left()), 0, std::size_t(part.width()) * 4);
                continue;
            }
            for (int x = part.left(); x <= part.right(); ++x)
                edge(x);
            continue;
        }
        for (int x = part.left(); x < fast.left(); ++x)
            edge(x);
        const auto* a = reinterpret_cast<const quint32*>(pixels.constScanLine(2 * y - at.y())) + (2 * fast.left() - at.x());
        const auto* b = reinterpret_cast<const quint32*>(pixels.constScanLine(2 * y + 1 - at.y())) + (2 * fast.left() - at.x());
        halveRow(a, b, dst + (fast.left() - tileArea.left()), fast.width());
        for (int x = fast.right() + 1; x <= part.right(); ++x)
            edge(x);
    }
}

bool CanvasCache::bandsReady(const QRect& rect) {
    return qint64(rect.width()) * rect.height() >= kBandedPixels && m_bands.prepare && m_bands.draw &&
           m_bands.prepare(rect);
}

void CanvasCache::renderInBands(const QRect& source, int rowStep,
                                const std::function<void(const Rendered& band, const QRect& bandRect)>& use) {
    // A band for each thread, and more for a larger area, so that a band's rows stay few
    // enough to be drawn and used while they are in the caches; every band of rows costs
    // the drawing again of the layers that cross its edges, so not many more.
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const qint64 bytes = qint64(source.width()) * source.height() * 4;
    const int count = int(std::clamp<qint64>(std::max<qint64>(threads, bytes / ImageBands::kBandBytes), 1, source.height() / rowStep));
    const int step = ((source.height() + count - 1) / count + rowStep - 1) / rowStep * rowStep;
    std::vector<QRect> bands;
    for (int top = source.top(); top <= source.bottom(); top += step)
        bands.emplace_back(source.left(), top, source.width(), std::min(step, source.bottom() + 1 - top));
    QtConcurrent::blockingMap(bands, [&](const QRect& band) {
        Rendered rendered =
            m_bands.draw(band, ScratchImages::shared().take(band.size(), QImage::Format_ARGB32_Premultiplied));
        if (!rendered.pixels.isNull() && rendered.pixels.format() != QImage::Format_ARGB32_Premultiplied)
            rendered.pixels = rendered.pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        use(rendered, band);
        if (rendered.pixels.size() == band.size())
            ScratchImages::shared().give(std::move(rendered.pixels));
    });
}

bool CanvasCache::halveFromSource(const QRect& rect) {
    const QRect source(rect.topLeft() * 2, rect.size() * 2);
    bool tiled = false;
    forTiles(source, [&](int column, int row) { tiled = tiled || m_tiles.contains(keyOf(0, column, row)); });
    if (tiled)
        return false;

    m_renderedPixels += qint64(source.width()) * source.height();
    // A large area in bands of rows on several threads, each halved as soon as it is
    // drawn; else one render of the whole.
    const bool banded = bandsReady(source);
    Rendered rendered;
    if (!banded) {
        rendered = m_renderer(source);
        if (!rendered.pixels.isNull() && rendered.pixels.format() != QImage::Format_ARGB32_Premultiplied)
            rendered.pixels = rendered.pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A bitmap someone else holds as well (the base of a screenshot without layers)
        // costs level-0 tiles nothing, as they share it: those are made, and halved from
        // as ever.
        if (!rendered.pixels.isNull() && !rendered.pixels.isDetached()) {
            store(source, rendered);
            return false;
        }
    }
    // Straight into the tiles of level 1, as halve() makes them from the tiles below: the
    // tiles found (and made) here, filled on several threads, each its own part.
    std::vector<std::pair<Tile*, TilePart>> parts;
    forTiles(rect, [&](int column, int row) {
        Tile& tile = tileAt(1, column, row);
        if (tile.pixels.isNull())
            tile.pixels = freshTilePixels();
        tile.view = false;
        const QRect tileArea = tileRect(column, row);
        parts.push_back({&tile, {tileArea, rect & tileArea, tile.pixels.bits(), tile.pixels.bytesPerLine()}});
    });
    if (banded) {
        // Each band writes the level rows below its own image rows, in every tile it crosses.
        renderInBands(source, 2, [&](const Rendered& band, const QRect& bandRect) {
            for (const auto& [tile, part] : parts)
                halvePart(part, band, source, bandRect.top() / 2, bandRect.bottom() / 2);
        });
    } else {
        // A part reads four times its own pixels.
        ImageBands::forEach(int(parts.size()), qint64(kTileSide) * kTileSide * 5, [&](int first, int end) {
            for (int i = first; i < end; ++i)
                halvePart(parts[std::size_t(i)].second, rendered, source, rect.top(), rect.bottom());
        });
    }
    for (const auto& [tile, part] : parts)
        tile->stale -= part.part;
    return true;
}

void CanvasCache::halve(int level, const QRect& rect) {
    if (level == 1 && halveFromSource(rect))
        return;
    // Straight from the tiles of the level below into the tiles of this one, with nothing
    // gathered in between. The area below starts on even pixels, as the tiles do, so each
    // tile below feeds one block of a single tile here.
    const QRect below(rect.topLeft() * 2, rect.size() * 2);
    ++m_producing;
    bringUpToDate(level - 1, below);
    // The tiles are found (and made) here, and their blocks halved on several threads:
    // each source tile writes a block of its own.
    struct Block {
        const uchar* source;
        qsizetype sourceLine;
        uchar* target;
        qsizetype targetLine;
        QSize size; // target pixels
    };
    std::vector<Block> blocks;
    forTiles(below, [&](int column, int row) {
        const Tile& source = tileAt(level - 1, column, row);
        const QRect sourceArea = tileRect(column, row);
        const QRect part = below & sourceArea;
        const QRect target(part.left() / 2, part.top() / 2, part.width() / 2, part.height() / 2); // all even
        const int targetColumn = floorDiv(target.left(), kTileSide), targetRow = floorDiv(target.top(), kTileSide);
        Tile& tile = tileAt(level, targetColumn, targetRow);
        const QRect tileArea = tileRect(targetColumn, targetRow);
        if (tile.pixels.isNull())
            tile.pixels = freshTilePixels();
        tile.view = false;
        // Pointers taken here, once: QImage::bits and scanLine detach, which threads must
        // not do at once.
        const qsizetype sourceLine = source.pixels.bytesPerLine(), targetLine = tile.pixels.bytesPerLine();
        blocks.push_back({source.pixels.constBits() + (part.top() - sourceArea.top()) * sourceLine +
                              (part.left() - sourceArea.left()) * 4,
                          sourceLine,
                          tile.pixels.bits() + (target.top() - tileArea.top()) * targetLine + (target.left() - tileArea.left()) * 4,
                          targetLine, target.size()});
    });
    // A block reads a source tile and writes a quarter as much.
    ImageBands::forEach(int(blocks.size()), qint64(kTileSide) * kTileSide * 5, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const Block& block = blocks[std::size_t(i)];
            for (int y = 0; y < block.size.height(); ++y) {
                const auto* a = reinterpret_cast<const quint32*>(block.source + 2 * y * block.sourceLine);
                const auto* b = reinterpret_cast<const quint32*>(block.source + (2 * y + 1) * block.sourceLine);
                halveRow(a, b, reinterpret_cast<quint32*>(block.target + y * block.targetLine), block.size.width());
            }
        }
    });
    --m_producing;
    forTiles(rect, [&](int column, int row) { tileAt(level, column, row).stale -= rect & tileRect(column, row); });
}

void CanvasCache::bringUpToDate(int level, const QRect& rect) {
    QRegion needed;
    forTiles(rect, [&](int column, int row) { needed += tileAt(level, column, row).stale & rect; });
    if (needed.isEmpty())
        return;
    for (const QRect& area : coalesce(needed)) {
        if (level == 0)
            render(area);
        else
            halve(level, area);
    }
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

CanvasCache::Rows CanvasCache::rows(int level, const QRect& rect) {
    level = std::clamp(level, 0, kMaxLevel);
    Rows rows;
    if (rect.isEmpty())
        return rows;
    bringUpToDate(level, rect);
    rows.m_firstTileRow = floorDiv(rect.top(), kTileSide);
    rows.m_tileRows.resize(std::size_t(floorDiv(rect.bottom(), kTileSide) - rows.m_firstTileRow + 1));
    forTiles(rect, [&](int column, int row) {
        const Tile& tile = tileAt(level, column, row);
        const QRect tileArea = tileRect(column, row);
        const QRect part = rect & tileArea;
        rows.m_tileRows[std::size_t(row - rows.m_firstTileRow)].push_back(
            {tile.pixels.constBits() + qsizetype(part.left() - tileArea.left()) * 4, tile.pixels.bytesPerLine(),
             tileArea.top(), part.width()});
    });
    return rows;
}

void CanvasCache::Rows::copy(int y, quint32* out) const {
    for (const Span& span : m_tileRows[std::size_t(floorDiv(y, kTileSide) - m_firstTileRow)]) {
        std::memcpy(out, span.bits + qsizetype(y - span.top) * span.line, std::size_t(span.width) * 4);
        out += span.width;
    }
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
        const auto it = m_tiles.find(entry.second);
        release(it->second);
        m_tiles.erase(it);
        bytes -= tileBytes;
    }
}

} // namespace vesk
