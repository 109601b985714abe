#include "editor/canvas/CanvasCache.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>

using namespace vesk;

namespace {

// A document whose pixels are a function of their position and of the edits made to it.
struct Document {
    std::map<std::pair<int, int>, int> edits; // pixel → how often it changed
    qint64 calls = 0;

    QRgb at(int x, int y) const {
        const auto it = edits.find({x, y});
        const quint32 seed = quint32(x) * 73856093u ^ quint32(y) * 19349663u ^ quint32(it == edits.end() ? 0 : it->second) * 83492791u;
        const int a = 128 + int(seed % 128);
        return qPremultiply(qRgba(int(seed >> 8) & 255, int(seed >> 16) & 255, int(seed >> 24) & 255, a));
    }
    QImage render(const QRect& rect) {
        ++calls;
        QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                out.setPixel(x, y, at(rect.left() + x, rect.top() + y));
        return out;
    }
    // The level's pixels computed directly, by averaging the image pixels in steps.
    QImage level(int k, const QRect& rect) const {
        QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                out.setPixel(x, y, levelPixel(k, rect.left() + x, rect.top() + y));
        return out;
    }
    QRgb levelPixel(int k, int x, int y) const {
        if (k == 0)
            return at(x, y);
        const QRgb p[4] = {levelPixel(k - 1, 2 * x, 2 * y), levelPixel(k - 1, 2 * x + 1, 2 * y),
                           levelPixel(k - 1, 2 * x, 2 * y + 1), levelPixel(k - 1, 2 * x + 1, 2 * y + 1)};
        auto avg = [&](int shift) {
            int sum = 0;
            for (QRgb v : p)
                sum += int((v >> shift) & 255);
            return quint32((sum + 2) >> 2) << shift;
        };
        return avg(0) | avg(8) | avg(16) | avg(24);
    }
};

bool same(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                                       b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Read as a copy or row by row where the pixels lie, in areas across the edges of tiles on
// both axes and on both sides of the origin.
TEST(CanvasCache, EveryLevelHoldsTheDocument) {
    Document doc;
    CanvasCache cache([&](const QRect& r) { return doc.render(r); });
    const QRect areas[] = {QRect(-300, -20, 700, 90), QRect(250, 250, 3, 3), QRect(-1, -1, 2, 2),
                           QRect(-260, -270, 300, 290)};
    for (int level = 0; level <= 3; ++level)
        for (const QRect& area : areas) {
            SCOPED_TRACE(testing::Message() << "level " << level << " at " << area.x() << "," << area.y());
            const QImage expected = doc.level(level, area);
            EXPECT_TRUE(same(cache.read(level, area), expected));
            const CanvasCache::Rows rows = cache.rows(level, area);
            QImage inPlace(area.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < area.height(); ++y)
                rows.copy(area.top() + y, reinterpret_cast<quint32*>(inPlace.scanLine(y)));
            EXPECT_TRUE(same(inPlace, expected));
        }
}

// Levels of a large area are halved on several threads, a share of the tiles each: from a
// render of the document, and from level-0 tiles already made. Either way they hold the
// document.
TEST(CanvasCache, LevelsHalvedOnSeveralThreadsHoldTheDocument) {
    Document doc;
    const QRect area(-3, 5, 760, 610); // level 1 over some thirty level-0 tiles
    CanvasCache fromSource([&](const QRect& r) { return doc.render(r); });
    EXPECT_TRUE(same(fromSource.read(1, area), doc.level(1, area)));
    CanvasCache fromTiles([&](const QRect& r) { return doc.render(r); });
    fromTiles.read(0, CanvasCache::levelRect(QRect(area.topLeft() * 2, area.size() * 2), 0));
    EXPECT_TRUE(same(fromTiles.read(1, area), doc.level(1, area)));
}

// Damage brings back exactly the damaged pixels, at every level, and nothing else is drawn.
TEST(CanvasCache, DamageRedrawsOnlyWhatChanged) {
    Document doc;
    CanvasCache cache([&](const QRect& r) { return doc.render(r); });
    const QRect view(0, 0, 600, 400);
    cache.read(0, view);
    cache.read(1, CanvasCache::levelRect(view, 1));
    const qint64 before = cache.renderedPixels();

    const QRect edited(130, 70, 40, 25);
    for (int y = edited.top(); y <= edited.bottom(); ++y)
        for (int x = edited.left(); x <= edited.right(); ++x)
            ++doc.edits[{x, y}];
    cache.invalidate(QRegion(edited));
    EXPECT_TRUE(same(cache.read(0, view), doc.level(0, view)));
    EXPECT_TRUE(same(cache.read(1, CanvasCache::levelRect(view, 1)), doc.level(1, CanvasCache::levelRect(view, 1))));
    EXPECT_EQ(cache.renderedPixels() - before, qint64(edited.width()) * edited.height());

    // A fresh cache agrees pixel for pixel.
    CanvasCache fresh([&](const QRect& r) { return doc.render(r); });
    EXPECT_TRUE(same(fresh.read(2, QRect(0, 0, 150, 100)), cache.read(2, QRect(0, 0, 150, 100))));
}

// A shape moved by a few pixels damages a ring of thin strips around where it lay; with
// an area far from it, the ring is drawn in one call as its bounding rectangle and the far
// area in another, and every level comes back right.
TEST(CanvasCache, NearbyDamageIsDrawnTogetherAndFarDamageApart) {
    Document doc;
    CanvasCache cache([&](const QRect& r) { return doc.render(r); });
    const QRect view(0, 0, 900, 600);
    cache.read(0, view);
    cache.read(1, CanvasCache::levelRect(view, 1));
    // The strips are as wide as a shadow's reach, as the canvas's damage of a shape is.
    const QRect box(200, 120, 160, 110);
    QRegion damage;
    for (const QRect& strip : {QRect(box.left(), box.top(), box.width(), 24), QRect(box.left(), box.bottom() - 23, box.width(), 24),
                               QRect(box.left(), box.top(), 24, box.height()), QRect(box.right() - 23, box.top(), 24, box.height()),
                               QRect(760, 450, 40, 30)})
        damage += strip;
    for (const QRect& r : damage)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++doc.edits[{x, y}];
    cache.invalidate(damage);
    const qint64 callsBefore = doc.calls;
    EXPECT_TRUE(same(cache.read(0, view), doc.level(0, view)));
    EXPECT_EQ(doc.calls - callsBefore, 2);
    for (int level = 1; level <= 2; ++level) {
        SCOPED_TRACE(level);
        const QRect shown = CanvasCache::levelRect(view, level);
        EXPECT_TRUE(same(cache.read(level, shown), doc.level(level, shown)));
    }
}

TEST(CanvasCache, StaysWithinItsBudgetOnceTrimmed) {
    Document doc;
    const qint64 tile = qint64(CanvasCache::kTileSide) * CanvasCache::kTileSide * 4;
    CanvasCache cache([&](const QRect& r) { return doc.render(r); }, 6 * tile);
    for (int i = 0; i < 5; ++i) {
        cache.read(0, QRect(i * 2000, 0, 512, 512)); // four tiles a frame
        cache.trim();
        EXPECT_LE(cache.residentBytes(), 8 * tile);
    }
    // What the last frame read stays, so reading it again draws nothing.
    const qint64 drawn = cache.renderedPixels();
    cache.read(0, QRect(8000, 0, 512, 512));
    EXPECT_EQ(cache.renderedPixels(), drawn);
}

TEST(CanvasCache, LevelRectanglesRoundOutwards) {
    EXPECT_EQ(CanvasCache::levelRect(QRect(0, 0, 10, 10), 1), QRect(0, 0, 5, 5));
    EXPECT_EQ(CanvasCache::levelRect(QRect(1, 1, 2, 2), 1), QRect(0, 0, 2, 2));
    EXPECT_EQ(CanvasCache::levelRect(QRect(-3, -1, 1, 1), 2), QRect(-1, -1, 1, 1));
}

TEST(CanvasCache, APlacedBitmapIsSharedNeverWrittenAndTransparentBeyondItsEdges) {
    // The renderer hands back one bitmap of its own for every request, placed at (-40, 30)
    // (as a pass without layers hands back the base): whatever it does not cover is
    // transparent, and the cache never writes into it.
    Document doc;
    const QRect placed(-40, 30, 700, 600);
    QImage current = doc.render(placed);
    const QImage first = current;
    const QImage untouched = first.copy();
    CanvasCache cache([&](const QRect&) { return CanvasCache::Rendered(current, placed.topLeft()); });

    const QRect view(-300, -100, 1200, 900);
    QImage expected = doc.level(0, view);
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            if (!placed.contains(view.left() + x, view.top() + y))
                expected.setPixel(x, y, 0);
    EXPECT_TRUE(same(cache.read(0, view), expected));
    const QRect inside(0, 256, 512, 256); // whole tiles of levels 0 and 1 within the bitmap
    EXPECT_TRUE(same(cache.read(1, CanvasCache::levelRect(inside, 1)), doc.level(1, CanvasCache::levelRect(inside, 1))));

    // A change inside a tile that shares the bitmap: the tile is copied before it is
    // written, and the bitmap stays as it was.
    doc.edits[{10, 300}] = 1;
    current = doc.render(placed);
    cache.invalidate(QRegion(10, 300, 1, 1));
    EXPECT_TRUE(same(cache.read(0, inside), doc.level(0, inside)));
    EXPECT_TRUE(same(cache.read(1, CanvasCache::levelRect(inside, 1)), doc.level(1, CanvasCache::levelRect(inside, 1))));
    EXPECT_TRUE(first == untouched);
}

// A view zoomed out from the start makes its level from one render of the pixels below,
// without level-0 tiles, and every level read after any edits and reads, in any order,
// still holds the document, beside the same reads of a cache that made level 0 first.
TEST(CanvasCache, LevelsMadeWithoutLevelZeroHoldTheDocumentThroughRandomEdits) {
    Document doc;
    CanvasCache cache([&](const QRect& r) { return doc.render(r); });
    CanvasCache tiled([&](const QRect& r) { return doc.render(r); });
    const QRect image(-70, -30, 900, 700);
    tiled.read(0, image);
    const qint64 tile = qint64(CanvasCache::kTileSide) * CanvasCache::kTileSide * 4;
    ASSERT_TRUE(same(cache.read(2, CanvasCache::levelRect(image, 2)), doc.level(2, CanvasCache::levelRect(image, 2))));
    const qint64 firstRender = cache.renderedPixels();
    EXPECT_EQ(cache.residentBytes(), (9 + 4) * tile); // levels 1 and 2 only: level 0 alone would be 20 tiles
    EXPECT_TRUE(same(cache.read(1, CanvasCache::levelRect(image, 1)), doc.level(1, CanvasCache::levelRect(image, 1))));
    EXPECT_EQ(cache.renderedPixels(), firstRender); // the level between was made with it

    QRandomGenerator random(38);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        if (random.bounded(2)) {
            const QRect edited(image.left() + random.bounded(image.width() - 40), image.top() + random.bounded(image.height() - 40),
                               1 + random.bounded(40), 1 + random.bounded(40));
            for (int y = edited.top(); y <= edited.bottom(); ++y)
                for (int x = edited.left(); x <= edited.right(); ++x)
                    ++doc.edits[{x, y}];
            cache.invalidate(QRegion(edited));
            tiled.invalidate(QRegion(edited));
        }
        const int level = random.bounded(4);
        const QRect full = CanvasCache::levelRect(image, level);
        const QRect area(full.left() + random.bounded(full.width() / 2), full.top() + random.bounded(full.height() / 2),
                         1 + random.bounded(full.width() / 2), 1 + random.bounded(full.height() / 2));
        const QImage expected = doc.level(level, area);
        ASSERT_TRUE(same(cache.read(level, area), expected)) << "level " << level;
        ASSERT_TRUE(same(tiled.read(level, area), expected)) << "level " << level;
    }
}

// So does a render that covers only part of what it is asked for: beyond it is transparent.
TEST(CanvasCache, ALevelMadeFromAPlacedBitmapIsTransparentBeyondItsEdges) {
    Document doc;
    const QRect placed(-40, 30, 700, 600);
    const QImage bitmap = doc.render(placed);
    // A bitmap made for each render, as a pass with layers is (a shared one makes level-0
    // tiles that share it instead).
    CanvasCache cache([&](const QRect&) { return CanvasCache::Rendered(bitmap.copy(), placed.topLeft()); });
    const QRect view(-300, -100, 1200, 900);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            image.setPixel(x, y, placed.contains(view.left() + x, view.top() + y) ? doc.at(view.left() + x, view.top() + y) : 0);
    // The same picture through level-0 tiles first, halved from tile to tile.
    CanvasCache reference([&](const QRect& r) { return image.copy(r.translated(-view.topLeft())); });
    ASSERT_TRUE(same(reference.read(0, view), image));
    const QRect level2 = CanvasCache::levelRect(view, 2);
    EXPECT_TRUE(same(cache.read(2, level2), reference.read(2, level2)));
    EXPECT_TRUE(same(cache.read(0, view), image));
}
