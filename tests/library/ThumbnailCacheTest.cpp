// The thumbnail cache on real files: which file a picture is made from (Save As copy,
// project, library file), its size, the thumbnail files in ".thumbnails", invalidation
// while a rebuild runs, and the GUI thread staying free while a large capture is decoded.
#include "LibraryFixture.h"

#include "editor/EditorVM.h"
#include "export/ExportTargetAuthorizations.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailMemory.h"
#include "library/VideoStore.h"
#include "media/MovieFixtures.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utime.h>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;

constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr QRgb kGreen = qRgb(30, 200, 40);
constexpr QRgb kBlue = qRgb(30, 40, 220);
constexpr QRgb kMagenta = qRgb(220, 30, 220);

// JPEG moves colours a little.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
}
QRgb centre(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

QImage filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Sets a file's modification time `seconds` from now.
void touch(const QString& path, int seconds) {
    const time_t when = time(nullptr) + seconds;
    utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

TEST(ThumbnailMemoryTest, KeepsTheMostRecentlyUsedWithinCountAndCost) {
    ThumbnailMemory memory(ThumbnailCache::kMemCacheCountLimit, ThumbnailCache::kMemCacheCostLimit);
    const QImage small(10, 10, QImage::Format_RGB32);
    for (int i = 0; i < 101; ++i) {
        memory.insert(QString::number(i), small);
        if (i == 50) {
            ASSERT_NE(memory.object(QStringLiteral("0")), nullptr); // used: now the newest
        }
    }
    EXPECT_EQ(memory.count(), 100);
    EXPECT_TRUE(memory.contains(QStringLiteral("0")));
    EXPECT_FALSE(memory.contains(QStringLiteral("1")));
    EXPECT_EQ(memory.totalCost(), 100 * 400);

    // Cost: the bytes of the pixels. Thumbnails of 1024 x 832 in 4 bytes a pixel cost
    // 3.25 MiB each: two fit.
    const QImage large(1024, 832, QImage::Format_RGB32);
    memory.clear();
    for (const char* id : {"a", "b", "c"})
        memory.insert(QString::fromLatin1(id), large);
    EXPECT_EQ(memory.count(), 2);
    EXPECT_FALSE(memory.contains(QStringLiteral("a")));
    EXPECT_EQ(memory.totalCost(), ThumbnailCache::kMemCacheCostLimit);
    EXPECT_EQ(ThumbnailMemory::memoryCost(QImage()), 4);
    EXPECT_EQ(ThumbnailMemory::memoryCost(QImage(256, 144, QImage::Format_RGB888)), 256 * 144 * 3);
}

// Each capture puts its picture in memory; a long session of screen captures (16:9
// pictures of 256 x 144, opaque) stops growing at a few megabytes, well short of what a
// hundred would hold, while keeping more than a strip across two 4K monitors shows at
// once (57, the two at its ends cut).
TEST(ThumbnailMemoryTest, ASessionOfCapturesHoldsAFewMegabytes) {
    ThumbnailMemory memory(ThumbnailCache::kMemCacheCountLimit, ThumbnailCache::kMemCacheCostLimit);
    const QImage screen = ThumbnailCache::compactThumbnail(filled({256, 144}, kBlue));
    for (int i = 0; i < 110; ++i)
        memory.insert(QString::number(i), screen);
    EXPECT_LE(memory.totalCost(), 7 * 1024 * 1024);
    EXPECT_GE(memory.count(), 57);
    EXPECT_TRUE(memory.contains(QStringLiteral("109")));
}

// Opaque pictures of 4 bytes a pixel lose the alpha byte and nothing else; a picture
// that shows through somewhere, or is already small per pixel, stays as it is.
TEST(ThumbnailMemoryTest, CompactPicturesKeepEveryPixel) {
    QImage opaqueAlpha(40, 30, QImage::Format_ARGB32_Premultiplied);
    opaqueAlpha.fill(kGreen);
    opaqueAlpha.setPixel(3, 4, kMagenta);
    QImage seeThrough = opaqueAlpha.copy();
    seeThrough.setPixel(39, 29, qRgba(0, 0, 0, 0));
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(128);
    QImage screen = filled({40, 30}, kRed);
    screen.setPixel(0, 0, kBlue);
    screen.setDevicePixelRatio(2);
    const struct Case {
        const char* name;
        QImage picture;
        QImage::Format kept;
    } cases[] = {{"screen", screen, QImage::Format_RGB888},
                 {"opaque with alpha", opaqueAlpha, QImage::Format_RGB888},
                 {"see-through", seeThrough, QImage::Format_ARGB32_Premultiplied},
                 {"grey", grey, QImage::Format_Grayscale8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage compact = ThumbnailCache::compactThumbnail(c.picture);
        EXPECT_EQ(compact.format(), c.kept);
        EXPECT_EQ(compact.devicePixelRatio(), c.picture.devicePixelRatio());
        EXPECT_EQ(compact.convertToFormat(QImage::Format_ARGB32), c.picture.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_TRUE(ThumbnailCache::compactThumbnail(QImage()).isNull());
}

class ThumbnailCacheTest : public test::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        m_videos = std::make_unique<VideoStore>(Cfg::shared());
    }

    // A library of `elements`, then the cache over it.
    void open(const json& elements) {
        writeIndex(elements);
        m_store = makeStore();
        m_cache = std::make_unique<ThumbnailCache>(*m_store, *m_videos);
    }
    const HistoryEntry& entry(int n) const { return m_store->entries().at(std::size_t(n)); }

    // The picture once the rebuilds it asked for are back.
    QImage settled(const HistoryEntry& e) {
        m_cache->thumbnail(e);
        EXPECT_TRUE(m_cache->waitForRebuilds());
        return m_cache->thumbnail(e);
    }
    QString thumbnailFile(const QString& id) const { return path(QStringLiteral(".thumbnails/") + id + QStringLiteral(".jpg")); }
    QImage thumbnailFileImage(const QString& id) const { return QImage(thumbnailFile(id)); }
    QString outside(const QString& name) const { return m_root.path() + QLatin1Char('/') + name; }
    void approve(const QString& id, const QString& file, const QString& copy) const {
        ExportTargetAuthorizations(Cfg::shared().defaults()).authorize(id, path(file), copy, {});
    }
    void writeImage(const QString& filePath, QSize size, QRgb colour) const {
        ASSERT_TRUE(filled(size, colour).save(filePath, "png")) << filePath.toStdString();
    }

    std::unique_ptr<VideoStore> m_videos;
    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<ThumbnailCache> m_cache;
};

TEST_F(ThumbnailCacheTest, SaveAsCopyIsShownWhilePresentAndReplacedByThePlaceholderWhenGone) {
    const QString id = testId(1);
    const QString copy = outside(QStringLiteral("copy.png"));
    writeImage(path(QStringLiteral("a.png")), {400, 200}, kRed);
    writeImage(copy, {400, 200}, kGreen);
    json e = indexElement(id, QStringLiteral("a.png"));
    e["saveTargetPath"] = copy.toStdString();
    open(json::array({e}));
    approve(id, QStringLiteral("a.png"), copy);

    // Present: the copy, not the library file, in memory and in the thumbnail file.
    QImage picture = settled(entry(0));
    EXPECT_EQ(picture.size(), QSize(256, 128));
    EXPECT_TRUE(near(centre(picture), kGreen));
    EXPECT_TRUE(near(centre(thumbnailFileImage(id)), kGreen));

    // Changed after it was cached: rebuilt from the file, and the file rewritten.
    writeImage(copy, {400, 200}, kBlue);
    touch(copy, 5);
    EXPECT_TRUE(near(centre(settled(entry(0))), kBlue));
    EXPECT_TRUE(near(centre(thumbnailFileImage(id)), kBlue));

    // Gone: the placeholder at once, with no rebuild and nothing kept in memory.
    ASSERT_TRUE(QFile::remove(copy));
    picture = m_cache->thumbnail(entry(0));
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(130, 84));
    EXPECT_FALSE(m_cache->isRebuilding(id));
    EXPECT_FALSE(m_cache->hasMemoryPicture(id));

    // Back at that path: rebuilt from it.
    writeImage(copy, {400, 200}, kMagenta);
    EXPECT_TRUE(near(centre(settled(entry(0))), kMagenta));
}

TEST_F(ThumbnailCacheTest, PdfSaveAsCopyShowsItsFirstPage) {
    const QString id = testId(9);
    const QString copy = outside(QStringLiteral("copy.pdf"));
    {
        QPdfWriter pdf(copy);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(72);
        QPainter painter(&pdf);
        painter.fillRect(QRect(QPoint(0, 0), pdf.pageLayout().fullRectPixels(72).size()), QColor(kGreen));
        pdf.newPage();
        painter.fillRect(QRect(QPoint(0, 0), pdf.pageLayout().fullRectPixels(72).size()), QColor(kBlue));
    }
    writeImage(path(QStringLiteral("a.png")), {400, 200}, kRed);
    json e = indexElement(id, QStringLiteral("a.png"));
    e["saveTargetPath"] = copy.toStdString();
    open(json::array({e}));
    approve(id, QStringLiteral("a.png"), copy);

    // A4 upright: 256 high, its width in proportion; the first page's colour.
    const QImage picture = settled(entry(0));
    EXPECT_EQ(picture.height(), 256);
    EXPECT_NEAR(picture.width(), 181, 1);
    EXPECT_TRUE(near(centre(picture), kGreen));
}

TEST_F(ThumbnailCacheTest, SaveAsMovieIsServedFromANewerThumbnailFileAndElseFromItsFirstFrame) {
    const QString id = testId(2);
    const QString movie = outside(QStringLiteral("copy.mp4"));
    ASSERT_TRUE(test::makePatternMovie(movie, 0.5, 10, 640, 360));
    const QString library = path(QStringLiteral("rec.mp4"));
    ASSERT_TRUE(QFile::copy(movie, library));
    json e = indexElement(id, library);
    e["mediaType"] = "video";
    e["durationSec"] = 0.5;
    e["saveTargetPath"] = movie.toStdString();
    open(json::array({e}));
    ExportTargetAuthorizations(Cfg::shared().defaults()).authorize(id, library, movie, {});

    // No thumbnail file: the first frame, at most 256 on its longer side.
    const QImage frame = settled(entry(0));
    EXPECT_EQ(frame.size(), QSize(256, 144));
    ASSERT_TRUE(QFileInfo::exists(thumbnailFile(id)));

    // A thumbnail file newer than the movie is the picture; the movie is not read (a new
    // cache has nothing in memory).
    ASSERT_TRUE(filled({256, 144}, kMagenta).save(thumbnailFile(id), "jpeg"));
    touch(thumbnailFile(id), 5);
    m_cache = std::make_unique<ThumbnailCache>(*m_store, *m_videos);
    EXPECT_TRUE(near(centre(settled(entry(0))), kMagenta));
}

TEST_F(ThumbnailCacheTest, ProjectNewerThanTheThumbnailFileIsRenderedAndAnOlderOneIsNot) {
    const QString id = testId(3);
    writeImage(path(QStringLiteral("a.png")), {300, 300}, kRed);
    const QString project = path(QStringLiteral("a.vesk"));
    ASSERT_TRUE(EditorVM(filled({300, 300}, kBlue)).writeDocument(project).has_value());
    open(json::array({indexElement(id, QStringLiteral("a.png"))}));
    ASSERT_TRUE(entry(0).hasVeskSidecar);

    // A thumbnail file older than the project: the flattened project, written back.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".thumbnails"))));
    ASSERT_TRUE(filled({256, 256}, kMagenta).save(thumbnailFile(id), "jpeg"));
    touch(thumbnailFile(id), -60);
    QImage picture = settled(entry(0));
    EXPECT_EQ(picture.size(), QSize(256, 256));
    EXPECT_TRUE(near(centre(picture), kBlue));
    EXPECT_TRUE(near(centre(thumbnailFileImage(id)), kBlue));

    // A thumbnail file at least as new as the project is the picture.
    ASSERT_TRUE(filled({256, 256}, kMagenta).save(thumbnailFile(id), "jpeg"));
    touch(thumbnailFile(id), 60);
    m_cache = std::make_unique<ThumbnailCache>(*m_store, *m_videos);
    EXPECT_TRUE(near(centre(settled(entry(0))), kMagenta));

    // The project saved again: rendered anew on the next lookup.
    ASSERT_TRUE(EditorVM(filled({300, 300}, kGreen)).writeDocument(project).has_value());
    touch(project, 120);
    EXPECT_TRUE(near(centre(settled(entry(0))), kGreen));
}

TEST_F(ThumbnailCacheTest, LibraryFileRoadReplacesAGarbageThumbnailAndLeavesRecordingsWithoutOne) {
    const QString image = testId(4);
    const QString recording = testId(5);
    writeImage(path(QStringLiteral("a.png")), {300, 150}, kRed);
    const QString movie = path(QStringLiteral("rec.mp4"));
    ASSERT_TRUE(test::makePatternMovie(movie, 0.5, 10, 320, 240));
    json video = indexElement(recording, movie);
    video["mediaType"] = "video";
    open(json::array({indexElement(image, QStringLiteral("a.png")), video}));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".thumbnails"))));
    writeFile(thumbnailFile(image), "not a picture");

    const QImage picture = settled(entry(0));
    EXPECT_EQ(picture.size(), QSize(256, 128));
    EXPECT_TRUE(near(centre(picture), kRed));
    EXPECT_TRUE(near(centre(thumbnailFileImage(image)), kRed));

    // The movie is not decoded on this road, and a failed rebuild is not started again.
    EXPECT_TRUE(settled(entry(1)).isNull());
    EXPECT_FALSE(QFileInfo::exists(thumbnailFile(recording)));
    m_cache->thumbnail(entry(1));
    EXPECT_FALSE(m_cache->isRebuilding(recording));
}

TEST_F(ThumbnailCacheTest, PicturesFitTheLongerSideInto256AndAreNeverEnlarged) {
    struct Case {
        QSize capture;
        QSize thumbnail;
    };
    const Case cases[] = {{{4000, 1000}, {256, 64}}, {{100, 50}, {100, 50}}, {{256, 300}, {218, 256}}};
    json elements = json::array();
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("c%1.png").arg(i);
        writeImage(path(name), cases[i].capture, kGreen);
        elements.push_back(indexElement(testId(10 + i), name));
        elements.push_back(indexElement(testId(20 + i), name));
    }
    open(elements);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].capture.width());
        // From the file (decoded at the small size), and from a picture handed in.
        EXPECT_EQ(settled(entry(2 * i)).size(), cases[i].thumbnail);
        m_cache->store(filled(cases[i].capture, kBlue), entry(2 * i + 1));
        ASSERT_TRUE(m_cache->waitForRebuilds());
        EXPECT_EQ(m_cache->thumbnail(entry(2 * i + 1)).size(), cases[i].thumbnail);
        // Kept without the alpha byte an opaque capture does not use.
        EXPECT_EQ(m_cache->thumbnail(entry(2 * i + 1)).format(), QImage::Format_RGB888);
        EXPECT_EQ(thumbnailFileImage(entry(2 * i + 1).id).size(), cases[i].thumbnail);
    }
}

TEST_F(ThumbnailCacheTest, NoThumbnailForAnIdThatIsNoUuidOrAThumbnailFolderThatIsALink) {
    writeImage(path(QStringLiteral("a.png")), {64, 64}, kRed);
    open(json::array({indexElement(testId(6), QStringLiteral("a.png"))}));
    HistoryEntry odd = entry(0);
    odd.id = QStringLiteral("not-a-uuid");
    m_cache->store(filled({64, 64}, kRed), odd);
    EXPECT_TRUE(settled(odd).isNull());
    EXPECT_FALSE(m_cache->hasMemoryPicture(odd.id));
    EXPECT_EQ(QDir(path(QStringLiteral(".thumbnails"))).entryList(QDir::Files), QStringList());

    // ".thumbnails" replaced by a link to a folder elsewhere: nothing is read or written
    // through it.
    ASSERT_TRUE(QDir(path(QStringLiteral(".thumbnails"))).removeRecursively());
    const QString elsewhere = outside(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, path(QStringLiteral(".thumbnails"))));
    m_cache->store(filled({64, 64}, kRed), entry(0));
    EXPECT_TRUE(settled(entry(0)).isNull());
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList());
}

// The program's end: rebuilds under way finish before the application object (and the
// image plugins they encode through) goes; the queued ones and any asked for later never run.
TEST_F(ThumbnailCacheTest, StoppingWaitsForTheRebuildsUnderWayAndStartsNoneAfter) {
    json elements = json::array();
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("s%1.png").arg(i);
        writeImage(path(name), {200, 200}, kRed);
        elements.push_back(indexElement(testId(40 + i), name));
    }
    open(elements);
    std::atomic<int> started = 0;
    std::atomic<bool> stopping = false;
    QSemaphore proceed;
    m_cache->setJobHook([&](const QString&) {
        ++started;
        proceed.acquire();
    });
    for (int i = 0; i < 8; ++i)
        m_cache->thumbnail(entry(i));
    ASSERT_TRUE(test::waitUntil([&] { return started.load() >= 2; }));
    // Released only once the stop has begun: the jobs are still held in their hook then.
    std::thread releaser([&] {
        while (!stopping.load())
            std::this_thread::yield();
        proceed.release(100);
    });
    stopping = true;
    m_cache->stopRebuilds();
    releaser.join();
    EXPECT_TRUE(m_cache->waitForRebuilds(0)) << "a rebuild still ran after the stop";
    const int ranBeforeTheEnd = started.load();
    EXPECT_LT(ranBeforeTheEnd, 8) << "the queued rebuilds were dropped";

    HistoryEntry later = entry(0);
    m_cache->invalidate(later.id);
    EXPECT_TRUE(m_cache->thumbnail(later).isNull());
    EXPECT_FALSE(m_cache->isRebuilding(later.id));
    EXPECT_TRUE(m_cache->waitForRebuilds(0));
    EXPECT_EQ(started.load(), ranBeforeTheEnd);
}

TEST_F(ThumbnailCacheTest, InvalidationOrFolderChangeDuringARebuildDropsItsPictureAndFile) {
    writeImage(path(QStringLiteral("a.png")), {300, 300}, kRed);
    open(json::array({indexElement(testId(7), QStringLiteral("a.png"))}));
    const QString id = entry(0).id;
    std::atomic<bool> reached = false;
    QSemaphore proceed;
    m_cache->setJobHook([&](const QString&) {
        reached = true;
        proceed.acquire();
    });
    int ready = 0;
    QObject::connect(m_cache.get(), &ThumbnailCache::thumbnailReady, [&] { ++ready; });

    for (const bool folderChange : {false, true}) {
        SCOPED_TRACE(folderChange ? "save folder change" : "invalidation");
        reached = false;
        EXPECT_TRUE(m_cache->thumbnail(entry(0)).isNull());
        ASSERT_TRUE(test::waitUntil([&] { return reached.load(); }));
        // The picture is made; the rebuild waits before writing it.
        if (folderChange)
            m_store->reloadForSaveFolderChange();
        else
            m_cache->invalidate(id);
        proceed.release();
        ASSERT_TRUE(m_cache->waitForRebuilds());
        EXPECT_EQ(ready, 0);
        EXPECT_FALSE(m_cache->hasMemoryPicture(id));
        EXPECT_FALSE(QFileInfo::exists(thumbnailFile(id)));
        if (folderChange)
            break;
        // The next lookup starts afresh.
        reached = false;
        m_cache->thumbnail(entry(0));
        EXPECT_TRUE(m_cache->isRebuilding(id));
        ASSERT_TRUE(test::waitUntil([&] { return reached.load(); }));
        m_cache->invalidate(id);
        proceed.release();
        ASSERT_TRUE(m_cache->waitForRebuilds());
    }
}

TEST_F(ThumbnailCacheTest, LibraryChangesKeepTheCacheInStep) {
    writeImage(path(QStringLiteral("a.png")), {300, 300}, kRed);
    open(json::array());
    // A new capture stores its picture and file.
    CaptureResult capture;
    capture.image = filled({300, 300}, kRed);
    capture.captureDate = QDateTime::currentDateTimeUtc();
    m_store->addCapture(capture, path(QStringLiteral("a.png")));
    const QString id = entry(0).id;
    ASSERT_TRUE(m_cache->waitForRebuilds());
    EXPECT_TRUE(m_cache->hasMemoryPicture(id));
    EXPECT_FALSE(m_cache->isRebuilding(id));
    EXPECT_TRUE(QFileInfo::exists(thumbnailFile(id)));

    // A new save target drops picture and file.
    const QString copy = outside(QStringLiteral("copy.png"));
    writeImage(copy, {300, 300}, kGreen);
    m_store->setSaveTarget(id, copy);
    EXPECT_FALSE(m_cache->hasMemoryPicture(id));
    EXPECT_FALSE(QFileInfo::exists(thumbnailFile(id)));

    // A save-folder change empties the memory; the old folder's files stay.
    settled(entry(0));
    ASSERT_TRUE(QFileInfo::exists(thumbnailFile(id)));
    const QString other = outside(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    Cfg::shared().setSaveDirectory(other);
    m_store->reloadForSaveFolderChange();
    EXPECT_EQ(m_cache->memoryCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(thumbnailFile(id)));
    EXPECT_EQ(m_cache->thumbnailDirectory(), other + QStringLiteral("/.thumbnails"));

    // Back in the first folder, deleting the entry drops its file.
    Cfg::shared().setSaveDirectory(folder());
    m_store->reloadForSaveFolderChange();
    ASSERT_FALSE(m_store->entries().empty());
    ASSERT_TRUE(m_store->deleteEntry(entry(0)));
    EXPECT_FALSE(QFileInfo::exists(thumbnailFile(id)));
}

TEST_F(ThumbnailCacheTest, AHugeCaptureIsDecodedWhileTheGuiThreadKeepsTicking) {
    // The largest bitmap the input limits allow (16384 x 16384 is refused unread).
    const QSize huge(16384, 8192);
    {
        QImage image(huge, QImage::Format_Grayscale8);
        image.fill(90);
        QImageWriter writer(path(QStringLiteral("huge.png")), "png");
        writer.setQuality(90); // light compression: the test is about decoding
        ASSERT_TRUE(writer.write(image));
    }
    open(json::array({indexElement(testId(8), QStringLiteral("huge.png"))}));

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    bool ready = false;
    QObject::connect(m_cache.get(), &ThumbnailCache::thumbnailReady, [&] { ready = true; });
    ticker.start();
    const qint64 start = clock.elapsed();
    last = start;
    EXPECT_TRUE(m_cache->thumbnail(entry(0)).isNull());
    ASSERT_TRUE(test::waitUntil([&] { return ready; }, std::chrono::seconds(120)));
    const qint64 span = clock.elapsed() - start;
    ticker.stop();

    EXPECT_EQ(m_cache->thumbnail(entry(0)).size(), QSize(256, 128));
    // Decoding took the whole span on the pool; the timer never waited for more than a
    // fraction of it.
    EXPECT_LT(longestGap * 4, span) << "longest gap " << longestGap << " ms of " << span << " ms";
}

} // namespace
} // namespace vesk
