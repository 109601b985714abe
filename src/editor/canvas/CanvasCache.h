#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vesk {

// The drawn layer pass of the canvas (the erased base and the layers over it) kept as
// pixels, so that a repaint of the view costs no layer drawing: at image resolution
// (level 0) and in a chain of half-size levels (level k: pixel (x, y) covers image pixels
// [x·2^k, (x+1)·2^k) on both axes, their average) for views zoomed out far enough that
// image pixels are smaller than device pixels. Pixels are premultiplied ARGB32.
//
// Every level is kept in square tiles, made when first read and dropped, least recently
// used first, beyond a memory budget; so a document far larger than the screen costs no
// more than what is shown. Damage marks the pixels of every level it covers as stale; a
// read brings exactly the stale pixels it covers up to date, level 0 through the renderer
// (one call per coalesced area) and the other levels from the level below. Every pixel is
// a function of the document alone, whatever order the reads and damage came in, so a
// partial update gives the same pixels as a fresh cache.
//
// A level-0 tile that lies wholly within a bitmap the renderer hands back and someone else
// holds as well (the base of a screenshot without layers) shares its pixels instead of
// copying them, and is copied only when it is written; the higher levels are halved
// straight from tile to tile. Level 1 over image pixels that have no level-0 tiles yet
// (the first view of a document zoomed out) is halved straight from a render of them made
// for it instead, and level 0 is made only when it is read: so that view costs neither a
// copy of the whole pass into tiles nor their page faults.
class CanvasCache {
public:
    // What a renderer hands back for a rectangle: `pixels` with their top-left corner at
    // image position `origin` (the rectangle's own corner when none is given); whatever of
    // the rectangle they do not cover is transparent, and whatever lies outside it is not
    // looked at. So a renderer can return a bitmap it already has as it is.
    struct Rendered {
        QImage pixels;
        std::optional<QPoint> origin;
        Rendered(QImage image = {}, std::optional<QPoint> at = std::nullopt)
            : pixels(std::move(image)), origin(at) {}
    };
    // The layer pass over an image rectangle, at image resolution.
    using Renderer = std::function<Rendered(const QRect& imageRect)>;
    // A renderer that can also draw the parts of one large rectangle on several threads at
    // once, each part the same pixels a render of the whole gives there.
    struct BandRenderer {
        // Readies `draw` for the parts of `imageRect`; false when it cannot be (the
        // renderer then draws the whole). This thread.
        std::function<bool(const QRect& imageRect)> prepare;
        // A part, as the renderer gives it, drawn into `spare` when that fits it. Any
        // thread, once prepared.
        std::function<Rendered(const QRect& imageRect, QImage spare)> draw;
    };

    static constexpr int kTileSide = 256;
    static constexpr int kMaxLevel = 5;
    static constexpr qint64 kDefaultBudgetBytes = 256LL * 1024 * 1024;

    explicit CanvasCache(Renderer renderer, qint64 budgetBytes = kDefaultBudgetBytes, BandRenderer bands = {});
    ~CanvasCache();
    CanvasCache(const CanvasCache&) = delete;
    CanvasCache& operator=(const CanvasCache&) = delete;

    // Renders of at least this many pixels go in bands when the renderer can draw them so.
    static constexpr qint64 kBandedPixels = 1024 * 1024;

    // Forgets every pixel (a new document, a new base image).
    void clear();
    // Marks image pixels stale at every level.
    void invalidate(const QRegion& imageRegion);
    // The pixels of `rect` in level `level`'s own coordinates, current.
    QImage read(int level, const QRect& rect);

    // Where the current pixels of a rectangle of one level lie in the tiles, for a reader
    // that takes only some of its rows at a time (the composer, a few rows on each of
    // several threads) and so needs no copy of the whole. Valid until the cache is next
    // used; any number of threads may copy rows at once.
    class Rows {
    public:
        // Row `y` (level coordinates, within the rectangle) into `out`, the rectangle's
        // width of pixels.
        void copy(int y, quint32* out) const;

    private:
        friend class CanvasCache;
        struct Span {
            const uchar* bits; // the tile's first row, at the span's first pixel
            qsizetype line;
            int top; // level row of the tile's first row
            int width;
        };
        int m_firstTileRow = 0;
        std::vector<std::vector<Span>> m_tileRows; // each tile row's spans, left to right
    };
    // Brings `rect` of `level` up to date, as read() does, and tells where it lies.
    Rows rows(int level, const QRect& rect);
    // Drops least recently used tiles until the kept ones fit the budget; tiles read since
    // the last trim stay, unless they were only read to make the level above them.
    void trim();

    // For tests and benchmarks: image pixels drawn by the renderer so far, and the bytes
    // of the kept tiles.
    qint64 renderedPixels() const { return m_renderedPixels; }
    qint64 residentBytes() const { return qint64(m_tiles.size()) * kTileSide * kTileSide * 4; }

    // The level-k rectangle holding the image pixels of `imageRect`.
    static QRect levelRect(const QRect& imageRect, int level);

private:
    struct Tile {
        QImage pixels; // null until first stored
        QRegion stale; // level coordinates
        std::uint64_t lastUse = 0;
        bool view = false; // the pixels lie in a bitmap of the renderer's
    };
    using Key = std::uint64_t;
    static Key keyOf(int level, int column, int row);
    static QRect tileRect(int column, int row) {
        return QRect(column * kTileSide, row * kTileSide, kTileSide, kTileSide);
    }
    template <typename F>
    static void forTiles(const QRect& rect, F&& f);

    Tile& tileAt(int level, int column, int row);
    // Gives the tile's pixels, when they are its own, back for the next tiles.
    static void release(Tile& tile);
    static QImage freshTilePixels();
    // Renders `source` in bands of rows (their heights multiples of `rowStep`) on several
    // threads, handing each band's pixels and image rows to `use` on the thread that drew
    // it. Only once bandsReady() said so.
    void renderInBands(const QRect& source, int rowStep,
                       const std::function<void(const Rendered& band, const QRect& bandRect)>& use);
    // Whether `rect` is large enough for bands, and the renderer ready to draw them.
    bool bandsReady(const QRect& rect);
    // Rows [firstRow, lastRow] of a part of a level-1 tile, halved from the level-0
    // pixels of `source` that `rendered` gives.
    // The part of a tile being written, found (and made) before any thread writes it.
    struct TilePart {
        QRect tileArea;
        QRect part;
        uchar* bits; // taken once: QImage::bits and scanLine detach
        qsizetype line;
    };
    // Rows [firstRow, lastRow] of a part of a level-0 tile from the pixels `rendered`
    // gives for `rect`.
    static void copyPart(const TilePart& target, const Rendered& rendered, const QRect& rect, int firstRow, int lastRow);
    static void halvePart(const TilePart& target, const Rendered& rendered, const QRect& source, int firstRow,
                          int lastRow);
    void bringUpToDate(int level, const QRect& rect);
    // Makes level 0 of `rect` through the renderer, and a higher level from the one below.
    void render(const QRect& rect);
    // Level 0 of `rect` from what the renderer gave for it.
    void store(const QRect& rect, const Rendered& rendered);
    void halve(int level, const QRect& rect);
    // Makes `rect` of level 1 straight from one render of the image pixels below it,
    // without level-0 tiles; false when some of those tiles exist (their pixels are the
    // ones to halve), or when the render is a bitmap held elsewhere as well, whose level-0
    // tiles it then makes (they share it) for halving from them.
    bool halveFromSource(const QRect& rect);
    static std::vector<QRect> coalesce(const QRegion& region);
    // The rounded mean of four premultiplied pixels, channel by channel. Here, so that the
    // loops over whole levels inline it.
    static quint32 average(quint32 a, quint32 b, quint32 c, quint32 d) {
        // Two channels at a time, each in a 16-bit lane: the rounded mean of four bytes.
        const quint32 rb = (((a & 0xFF00FF) + (b & 0xFF00FF) + (c & 0xFF00FF) + (d & 0xFF00FF) + 0x20002) >> 2) & 0xFF00FF;
        const quint32 ag = ((((a >> 8) & 0xFF00FF) + ((b >> 8) & 0xFF00FF) + ((c >> 8) & 0xFF00FF) + ((d >> 8) & 0xFF00FF) +
                             0x20002) >> 2) & 0xFF00FF;
        return rb | (ag << 8);
    }

    // `count` pixels of the level above two rows `a` and `b` of the level below: each the
    // average of two pixels of each row.
    static void halveRow(const quint32* a, const quint32* b, quint32* out, int count);

    Renderer m_renderer;
    BandRenderer m_bands;
    qint64 m_budget;
    std::unordered_map<Key, Tile> m_tiles;
    // Tiles read since the last trim carry the clock; tiles only read to make a level
    // above them carry the clock less one, so that they are the first to go.
    std::uint64_t m_clock = 2;
    int m_producing = 0;
    qint64 m_renderedPixels = 0;
};

} // namespace vesk
