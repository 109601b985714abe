// Library thumbnails, each beside plain references measured in the same run:
//
// - the thumbnail of a 3840 x 2160 PNG capture with no thumbnail file and nothing in
//   memory (the library file read, decoded at the small size, the JPEG written atomically
//   with fsync, the picture back on the GUI thread); beside ImageMagick's
//   `convert <png> -thumbnail 256x256 <jpg>` as a whole process, and a bare
//   QImageReader::setScaledSize decode of the same file;
// - a strip of 1,000 such captures (hard links to one PNG) without thumbnail files, shown
//   1920 wide: the time until every thumbnail on screen is painted (manual time), and the
//   longest the GUI thread was late for a 1 ms timer meanwhile (`stall_ms`, the mean of
//   each run's longest lateness), with `visible` thumbnails on screen; then the same strip
//   once its thumbnail files exist (a new cache, nothing in memory: the next start).
//
// Every benchmark repeats; read the median rows.

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryIndex.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"
#include "library/VideoStore.h"
#include "library/view/ThumbnailStripView.h"
#include "support/EventLoopSamples.h"
#include "support/Screenshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>

namespace {

using namespace vesk;
using bench::SampleClock;

constexpr int kStripEntries = 1'000;

struct Library {
    QTemporaryDir root;
    QString folder;
    QString capture;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Cfg> cfg;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<VideoStore> videos;

    Library() {
        folder = root.filePath(QStringLiteral("library"));
        QDir().mkpath(folder);
        capture = folder + QStringLiteral("/capture-0000.png");
        bench::drawScreenshot().save(capture, "png");
        std::vector<HistoryEntry> entries;
        for (int i = 0; i < kStripEntries; ++i) {
            HistoryEntry entry;
            entry.id = makeHistoryEntryId();
            entry.filename = QStringLiteral("capture-%1.png").arg(i, 4, 10, QLatin1Char('0'));
            if (i > 0)
                ::link(QFile::encodeName(capture).constData(), QFile::encodeName(folder + QLatin1Char('/') + entry.filename).constData());
            entry.thumbnailName = entry.id + QStringLiteral(".jpg");
            entry.mode = QStringLiteral("area");
            entry.createdAt = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).addSecs(-i * 600);
            entry.widthPx = 3840;
            entry.heightPx = 2160;
            entries.push_back(std::move(entry));
        }
        QFile index(folder + QStringLiteral("/index.json"));
        index.open(QIODevice::WriteOnly | QIODevice::Truncate);
        index.write(*HistoryIndex::encode(entries));
        index.close();
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
        cfg = std::make_unique<Cfg>(*defaults, folder);
        store = std::make_unique<HistoryStore>(*cfg);
        videos = std::make_unique<VideoStore>(*cfg);
        bench::spinUntil([&] { return store->orphanScanCompleted(); }, std::chrono::seconds(60));
    }

    void removeThumbnailFiles() const {
        QDir thumbnails(folder + QStringLiteral("/.thumbnails"));
        for (const QString& name : thumbnails.entryList(QDir::Files))
            thumbnails.remove(name);
    }
};

Library& library() {
    static Library instance;
    return instance;
}

void BM_ColdThumbnail(benchmark::State& state) {
    Library& lib = library();
    ThumbnailCache cache(*lib.store, *lib.videos);
    const HistoryEntry entry = lib.store->entries().front();
    QImage picture;
    for (auto _ : state) {
        state.PauseTiming();
        cache.invalidate(entry.id);
        state.ResumeTiming();
        cache.thumbnail(entry);
        bench::spinUntil([&] { return !cache.isRebuilding(entry.id); }, std::chrono::seconds(60));
        picture = cache.thumbnail(entry);
    }
    if (picture.isNull())
        state.SkipWithError("no thumbnail");
    state.counters["width"] = picture.width();
}

void BM_RefImageMagickThumbnail(benchmark::State& state) {
    Library& lib = library();
    const QString out = lib.root.filePath(QStringLiteral("magick.jpg"));
    for (auto _ : state) {
        QProcess process;
        // The Debian ImageMagick, named by its full path.
        process.start(QStringLiteral("/usr/bin/convert"),
                      {lib.capture, QStringLiteral("-thumbnail"), QStringLiteral("256x256"), out});
        if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    state.counters["width"] = QImage(out).width();
}

void BM_RefQImageReaderScaled(benchmark::State& state) {
    Library& lib = library();
    QImage picture;
    for (auto _ : state) {
        QImageReader reader(lib.capture);
        reader.setScaledSize(QSize(256, 144));
        picture = reader.read();
    }
    state.counters["width"] = picture.width();
}

void BM_StripOf1000(benchmark::State& state) {
    Library& lib = library();
    const bool cold = state.range(0) == 1;
    double stalls = 0;
    int visible = 0;
    for (auto _ : state) {
        if (cold)
            lib.removeThumbnailFiles();
        ThumbnailCache cache(*lib.store, *lib.videos);
        ThumbnailStripView strip(*lib.store, cache);
        strip.resize(1920, ThumbnailStripView::kStripHeight);

        // Paints of the strip, so the end is the first paint after the last picture came in.
        struct PaintWatch : QObject {
            SampleClock::time_point lastPaint{};
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    lastPaint = SampleClock::now();
                return false;
            }
        } paints;
        strip.viewport()->installEventFilter(&paints);
        SampleClock::time_point lastReady{};
        QObject::connect(&cache, &ThumbnailCache::thumbnailReady, [&] { lastReady = SampleClock::now(); });

        const auto start = SampleClock::now();
        auto lastTick = start;
        double longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = SampleClock::now();
            longest = std::max(longest, bench::milliseconds(now - lastTick) - 1);
            lastTick = now;
        });
        ticker.start();
        strip.show();

        const auto onScreen = [&] {
            std::vector<QString> ids;
            for (int row = 0; row < int(lib.store->entries().size()); ++row) {
                const QRect item = strip.itemRect(row);
                if (item.isEmpty() || item.left() >= strip.viewport()->width())
                    break;
                ids.push_back(lib.store->entries()[std::size_t(row)].id);
            }
            return ids;
        };
        const bool painted = bench::spinUntil(
            [&] {
                const std::vector<QString> ids = onScreen();
                for (const QString& id : ids)
                    if (!cache.hasMemoryPicture(id))
                        return false;
                visible = int(ids.size());
                return !ids.empty() && paints.lastPaint > lastReady;
            },
            std::chrono::seconds(120));
        ticker.stop();
        if (!painted) {
            state.SkipWithError("the visible thumbnails were not painted");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(paints.lastPaint - start).count());
        stalls += longest;
    }
    state.counters["stall_ms"] = benchmark::Counter(stalls, benchmark::Counter::kAvgIterations);
    state.counters["visible"] = visible;
}

} // namespace

BENCHMARK(BM_ColdThumbnail)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RefImageMagickThumbnail)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RefQImageReaderScaled)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StripOf1000)->ArgName("cold")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
