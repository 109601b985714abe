// The main window model with a large image project: a 3840 x 2160 screenshot with 200
// annotation layers, beside what the editor and Qt do alone in the same run.
//
// - open entry: MainWindowVM::openEntry from the call to the installed image mode (the
//   project read, checked and decoded, the editor made, the autosave wired); two such
//   entries take turns, so every call really switches;
// - autosave: one write of the open project after a change (the top arrow nudged), as
//   the debounced handler runs it (MainWindowVM::autosave): the document written
//   atomically, the library entry updated and the thumbnail rendered from the flattened
//   edit;
// - references: EditorVM::load of the same project, EditorVM::writeDocument of it, and a
//   bare QImageReader decode of its base image's PNG.
//
// Every benchmark repeats; read the median rows.

#include "app/model/MainWindowVM.h"
#include "editor/EditorVM.h"
#include "foundation/Beeper.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "layers/ArrowLayer.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailSink.h"
#include "library/VideoStore.h"
#include "support/EditorDocument.h"
#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QThreadPool>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vesk;

constexpr int kLayers = 200;

struct NoBeep final : Beeper {
    void beep() override {}
};

// The thumbnail cache's part: the flattened image arrives and is kept.
struct KeepingThumbnails final : ThumbnailSink {
    QImage last;
    void invalidate(const QString&) override {}
    void store(const QImage& image, const QString&) override { last = image; }
};

// 200 layers: the editor benchmarks' thirty kinds six times over, shifted, and twenty
// arrows.
LayerList twoHundredLayers() { return bench::manyLayers(kLayers, 6, QPointF(37, 23), QPointF(-90, -60)); }

// A library of two such captures in a folder of its own, with settings of its own.
struct Library {
    QTemporaryDir root;
    QString folder;
    QString basePng;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Cfg> cfg;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<VideoStore> videos;
    NoBeep beeper;
    KeepingThumbnails thumbnails;
    std::unique_ptr<MainWindowVM> vm;

    Library() {
        folder = root.filePath(QStringLiteral("library"));
        QDir().mkpath(folder);
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
        cfg = std::make_unique<Cfg>(*defaults, folder);
        cfg->setHistoryMaxCount(0);

        const QImage base = bench::drawScreenshot();
        basePng = root.filePath(QStringLiteral("base.png"));
        base.save(basePng, "png");
        std::vector<HistoryEntry> entries;
        for (const char* name : {"shot-a", "shot-b"}) {
            const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name);
            base.save(file + QStringLiteral(".png"), "png");
            EditorVM editor(base);
            editor.setLayers(twoHundredLayers());
            if (!editor.writeDocument(file + QStringLiteral(".vesk")))
                qFatal("cannot write the benchmark project");
            HistoryEntry entry;
            entry.id = makeHistoryEntryId();
            entry.filename = QString::fromLatin1(name) + QStringLiteral(".png");
            entry.thumbnailName = entry.id + QStringLiteral(".jpg");
            entry.mode = QStringLiteral("area");
            entry.createdAt = QDateTime::currentDateTimeUtc();
            entry.widthPx = base.width();
            entry.heightPx = base.height();
            entry.hasVeskSidecar = true;
            entries.push_back(entry);
        }
        store = std::make_unique<HistoryStore>(*cfg);
        store->setEntries(entries);
        store->persist();
        videos = std::make_unique<VideoStore>(*cfg);
        vm = std::make_unique<MainWindowVM>(
            MainWindowVM::Services{*store, *cfg, *videos, SystemClock::shared(), SystemClock::shared(), beeper, {}});
        vm->setThumbnails(&thumbnails);
        // The model opens the newest entry on a later turn of the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (!imageEditorOf(vm->editorMode()))
            qFatal("the benchmark library did not open");
    }

    QString projectPath() const { return folder + QStringLiteral("/shot-a.vesk"); }
};

Library& library() {
    static Library instance;
    return instance;
}

void BM_OpenEntry(benchmark::State& state) {
    Library& lib = library();
    std::size_t next = 1;
    for (auto _ : state) {
        lib.vm->openEntry(lib.store->entries()[next], false);
        benchmark::DoNotOptimize(lib.vm->mode());
        next = 1 - next;
    }
    if (imageEditorOf(lib.vm->editorMode())->layers().size() != static_cast<std::size_t>(kLayers))
        state.SkipWithError("the project did not open whole");
}

void BM_Autosave(benchmark::State& state) {
    Library& lib = library();
    EditorVM* editor = imageEditorOf(lib.vm->editorMode()).get();
    // The change is a nudge of the top arrow, as a drag ends. The first save makes the
    // base image's PNG that every later one reuses.
    const auto nudge = [editor](double dx) { editor->replaceLastLayer(editor->layers().back()->offsetBy(dx, 0)); };
    nudge(5);
    lib.vm->autosave(editor);
    double dx = -5;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous save's thumbnail, drawn on a worker, is done before the next save.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        nudge(dx);
        dx = -dx;
        state.ResumeTiming();
        if (!lib.vm->autosave(editor))
            state.SkipWithError("the autosave failed");
    }
}

void BM_EditorLoad(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        auto editor = EditorVM::load(lib.projectPath());
        if (!editor)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(editor);
    }
}

void BM_EditorWriteDocument(benchmark::State& state) {
    Library& lib = library();
    auto loaded = EditorVM::load(lib.projectPath());
    if (!loaded) {
        state.SkipWithError("load failed");
        return;
    }
    const QString target = lib.root.filePath(QStringLiteral("written.vesk"));
    (*loaded)->writeDocument(target); // makes the base PNG, as the autosave has it
    for (auto _ : state) {
        if (!(*loaded)->writeDocument(target))
            state.SkipWithError("write failed");
    }
}

void BM_QImageReaderDecodeBasePng(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        QImageReader reader(lib.basePng, "png");
        QImage image = reader.read();
        if (image.isNull())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
    }
}

BENCHMARK(BM_OpenEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);
BENCHMARK(BM_Autosave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);
BENCHMARK(BM_EditorLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);
BENCHMARK(BM_EditorWriteDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);
BENCHMARK(BM_QImageReaderDecodeBasePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);

} // namespace
