// The capture library's hot paths, each beside plain references measured in the same run:
//
// - loading a 10,000-entry index: the file read, parsed, every entry decoded, accepted
//   and reconciled with the (absent) project files beside it, in a folder that holds the
//   10,000 captures; beside nlohmann::json
//   parsing the same bytes, a bare QJsonDocument::fromJson of them, and `jq -c .` over
//   the file as a whole process;
// - saving it: the list encoded and written atomically with fsync; beside nlohmann::json
//   dumping the parsed tree;
// - the same index with one damaged element in the middle: the counter `kept` is the
//   number of entries that survive (all 9,999 good ones are expected);
// - ImageStore's write of a 3840 x 2160 capture (PNG into a temporary file, fsync,
//   claimed under its name); beside QImage::save to PNG and ImageMagick's `convert` from
//   raw RGBA to PNG as a whole process.
//
// Every benchmark repeats; read the median rows.

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryIndex.h"
#include "library/HistoryStore.h"
#include "library/ImageStore.h"
#include "support/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

using namespace vesk;

constexpr int kEntries = 10'000;

// The library folder with its index, made once for the whole run.
struct Library {
    QTemporaryDir root;
    QString folder;
    QString indexPath;
    QString damagedIndexPath;
    QByteArray indexBytes;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Cfg> cfg;
    std::unique_ptr<HistoryStore> store;
    std::vector<HistoryEntry> entries;

    Library() {
        folder = root.filePath(QStringLiteral("library"));
        QDir().mkpath(folder);
        indexPath = folder + QStringLiteral("/index.json");
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
        cfg = std::make_unique<Cfg>(*defaults, folder);
        // Nine captures in ten are screenshots, one a recording with its webcam movie; one
        // in twenty has a copy saved elsewhere.
        QRandomGenerator random(3);
        for (int i = 0; i < kEntries; ++i) {
            HistoryEntry entry;
            entry.id = makeHistoryEntryId();
            const QString name = QStringLiteral("vesk-20240501-%1-%2").arg(100000 + i).arg(i % 1000, 3, 10, QLatin1Char('0'));
            const bool movie = i % 10 == 9;
            entry.filename = movie ? folder + QLatin1Char('/') + name + QStringLiteral(".mp4") : name + QStringLiteral(".png");
            entry.thumbnailName = entry.id + QStringLiteral(".jpg");
            entry.mode = movie ? QStringLiteral("record") : QStringLiteral("area");
            entry.createdAt = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).addSecs(-i * 600);
            entry.widthPx = 200 + qint64(random.bounded(3640));
            entry.heightPx = 200 + qint64(random.bounded(1960));
            entry.mediaType = movie ? QStringLiteral("video") : QStringLiteral("image");
            if (movie) {
                entry.durationSec = random.bounded(600.0);
                entry.webcamFileName = folder + QLatin1Char('/') + name + QStringLiteral(".webcam.mp4");
            }
            if (i % 20 == 3)
                entry.saveTargetPath = QStringLiteral("/home/someone/Desktop/") + name + QStringLiteral(".png");
            // The captures lie in the folder (empty files will do); their projects do not.
            QFile(entry.libraryFilePath(folder)).open(QIODevice::WriteOnly);
            entries.push_back(std::move(entry));
        }
        indexBytes = *HistoryIndex::encode(entries);
        writeFile(indexPath, indexBytes);

        // The same index with the element in the middle lacking its "tags".
        nlohmann::json damaged = nlohmann::json::parse(indexBytes.toStdString());
        damaged[kEntries / 2].erase("tags");
        damagedIndexPath = folder + QStringLiteral("/damaged.json");
        writeFile(damagedIndexPath, QByteArray::fromStdString(damaged.dump(2)));

        store = std::make_unique<HistoryStore>(*cfg);
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    // What HistoryStore::load does before it publishes the list and starts the orphan
    // scan in the background.
    std::vector<HistoryEntry> load(const QString& path) const {
        auto read = store->readIndex(path);
        return read ? std::move(read->reconciled) : std::vector<HistoryEntry>();
    }
};

Library& library() {
    static Library instance;
    return instance;
}

void BM_IndexLoad(benchmark::State& state) {
    Library& lib = library();
    std::size_t kept = 0;
    for (auto _ : state)
        kept = lib.load(lib.indexPath).size();
    state.counters["kept"] = double(kept);
    state.counters["MiB"] = double(lib.indexBytes.size()) / (1024.0 * 1024.0);
}

void BM_IndexLoadOneDamagedElement(benchmark::State& state) {
    Library& lib = library();
    std::size_t kept = 0;
    for (auto _ : state)
        kept = lib.load(lib.damagedIndexPath).size();
    state.counters["kept"] = double(kept);
}

void BM_IndexSave(benchmark::State& state) {
    Library& lib = library();
    lib.store->setEntries(lib.entries);
    for (auto _ : state)
        lib.store->persist();
}

void BM_RefNlohmannParse(benchmark::State& state) {
    const QByteArray bytes = library().indexBytes;
    for (auto _ : state) {
        auto tree = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(tree);
    }
}

void BM_RefNlohmannDump(benchmark::State& state) {
    const auto tree = nlohmann::json::parse(library().indexBytes.toStdString());
    for (auto _ : state) {
        std::string text = tree.dump(2);
        benchmark::DoNotOptimize(text);
    }
}

void BM_RefQJsonDocumentFromJson(benchmark::State& state) {
    const QByteArray bytes = library().indexBytes;
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
}

void runProcess(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError((program + QStringLiteral(" failed")).toUtf8().constData());
            return;
        }
    }
}

void BM_RefJqProcess(benchmark::State& state) {
    runProcess(state, QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("."), library().indexPath});
}

// A 3840 x 2160 desktop, opaque, as a capture arrives.
const QImage& capture() {
    static const QImage image = vesk::bench::drawScreenshot();
    return image;
}

void BM_ImageStoreWrite(benchmark::State& state) {
    const QString folder = library().root.filePath(QStringLiteral("captures"));
    QDir().mkpath(folder);
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto path = ImageStore::writeImage(capture(), folder, QStringLiteral("bench"));
        state.PauseTiming();
        if (!path) {
            state.SkipWithError("ImageStore::writeImage failed");
            return;
        }
        bytes = QFileInfo(*path).size();
        QFile::remove(*path);
        state.ResumeTiming();
    }
    state.counters["MiB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_RefQImageSavePng(benchmark::State& state) {
    const QString path = library().root.filePath(QStringLiteral("qimage.png"));
    for (auto _ : state) {
        if (!capture().save(path, "png")) {
            state.SkipWithError("QImage::save failed");
            return;
        }
    }
    state.counters["MiB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

void BM_RefImageMagickConvert(benchmark::State& state) {
    const QString raw = library().root.filePath(QStringLiteral("capture.rgba"));
    const QString png = library().root.filePath(QStringLiteral("magick.png"));
    const QImage rgba = capture().convertToFormat(QImage::Format_RGBA8888);
    Library::writeFile(raw, QByteArray(reinterpret_cast<const char*>(rgba.constBits()), qsizetype(rgba.sizeInBytes())));
    // The Debian ImageMagick, named by its full path.
    runProcess(state, QStringLiteral("/usr/bin/convert"),
               {QStringLiteral("-size"), QStringLiteral("3840x2160"), QStringLiteral("-depth"), QStringLiteral("8"),
                QStringLiteral("rgba:") + raw, png});
    state.counters["MiB"] = double(QFileInfo(png).size()) / (1024.0 * 1024.0);
}

} // namespace

#define VESK_REPEATED(name) BENCHMARK(name)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)

VESK_REPEATED(BM_IndexLoad);
VESK_REPEATED(BM_RefNlohmannParse);
VESK_REPEATED(BM_RefQJsonDocumentFromJson);
VESK_REPEATED(BM_RefJqProcess);
VESK_REPEATED(BM_IndexSave);
VESK_REPEATED(BM_RefNlohmannDump);
VESK_REPEATED(BM_IndexLoadOneDamagedElement);
VESK_REPEATED(BM_ImageStoreWrite)->Iterations(3);
VESK_REPEATED(BM_RefQImageSavePng)->Iterations(3);
VESK_REPEATED(BM_RefImageMagickConvert)->Iterations(3);
