// The main window's Save and Copy of a large edited image: a 3840 x 2160 screenshot with
// 100 annotation layers, beside what other programs take for the same picture.
//
// - save png / save jpeg85: Ctrl+S once the file was approved with Save As, as
//   MainWindowVM::save runs it: the composite of the layers rendered, the watermark
//   applied, the file encoded and written atomically, the project written beside the
//   library file and the entry updated;
// - reference: ImageMagick's convert of the same flattened picture (a PNG) to the same
//   format, as a whole process (/usr/bin/convert, the program itself);
// - copy: MainWindowVM::copyCurrentMedia until a second X client (xclip -o) has read the
//   picture as image/png from the clipboard, beside the reference in the same iterations:
//   xclip -i of the flattened PNG until a second xclip has read it back; of the document
//   unchanged since the last copy, after an edit and a pause of a second, and right
//   after an edit.
//
// Needs an X display (scripts/bench starts one). Every save benchmark repeats; read the
// median rows. The copies report the medians of ours and the reference and of their ratio.

#include "app/model/MainWindowPanels.h"
#include "app/model/MainWindowVM.h"
#include "editor/EditorVM.h"
#include "export/ImageExportPanelModel.h"
#include "export/MediaWatermark.h"
#include "foundation/Beeper.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "layers/ArrowLayer.h"
#include "library/HistoryStore.h"
#include "library/VideoStore.h"
#include "support/EditorDocument.h"
#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace vesk;

constexpr int kLayers = 100;
const char* const kConvert = "/usr/bin/convert";

struct NoBeep final : Beeper {
    void beep() override {}
};

// The save panel answered at once with the file and format the benchmark names.
struct AnsweringPanels final : MainWindowPanels {
    QString path;
    ImageExportFormat format = ImageExportFormat::png;
    int shown = 0;
    void presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) override {
        ++shown;
        ImageExportPanelModel panel(setup, ImageExportPanelModel::Environment::system());
        panel.setFormat(format);
        panel.setQuality(85);
        answer(path, panel);
    }
    void presentOpenPanel(const OpenRequest&, OpenAnswer answer) override { answer(std::nullopt); }
    // The image commands measured here never reach the movie panels.
    void presentMovieSavePanel(const MovieSaveRequest&, OpenAnswer answer) override { answer(std::nullopt); }
    void presentExportSheet(const QString&, ExportWork, std::function<void(ExportOutcome)> completion) override {
        completion(ExportOutcome::cancellation());
    }
    void presentCopySheet(const QString&, ExportWork) override {}
    void presentGifExport(const QString&, const QString&, std::function<void(ExportOutcome)> completion) override {
        completion(ExportOutcome::cancellation());
    }
    void revealFile(const QString&) override {}
};

// 100 layers: the editor benchmarks' thirty kinds three times over, shifted, and ten
// arrows.
LayerList hundredLayers() { return bench::manyLayers(kLayers, 3, QPointF(41, 29), QPointF(-60, -40)); }

// Runs a process to its end, serving this application's clipboard meanwhile; its
// standard output, or nothing when it failed.
std::optional<QByteArray> runToEnd(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    while (process.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::optional<QByteArray> readClipboardPng() {
    return runToEnd(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                              QStringLiteral("-t"), QStringLiteral("image/png")});
}

// A library with one such capture, settings of its own, and the model showing it.
struct Library {
    QTemporaryDir root;
    QString folder;
    QString exports;
    QString flattenedPng;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Cfg> cfg;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<VideoStore> videos;
    NoBeep beeper;
    AnsweringPanels panels;
    std::unique_ptr<MainWindowVM> vm;

    Library() {
        // The shared settings the export reads (the library folder, the watermark pause)
        // are a test set, never the user's.
        QStandardPaths::setTestModeEnabled(true);
        folder = root.filePath(QStringLiteral("library"));
        exports = root.filePath(QStringLiteral("exports"));
        QDir().mkpath(folder);
        QDir().mkpath(exports);
        Cfg::shared().setSaveDirectory(folder);
        defaults = std::make_unique<Defaults>(root.filePath(QStringLiteral("defaults.json")));
        cfg = std::make_unique<Cfg>(*defaults, folder);
        cfg->setHistoryMaxCount(0);

        const QImage base = bench::drawScreenshot();
        const QString file = folder + QStringLiteral("/shot.png");
        base.save(file, "png");
        EditorVM editor(base);
        editor.setLayers(hundredLayers());
        if (!editor.writeDocument(folder + QStringLiteral("/shot.vesk")))
            qFatal("cannot write the benchmark project");
        // The picture the references start from: what the export writes, flattened.
        flattenedPng = root.filePath(QStringLiteral("flattened.png"));
        MediaWatermark::apply(*editor.renderOutputImage()).save(flattenedPng, "png");

        HistoryEntry entry;
        entry.id = makeHistoryEntryId();
        entry.filename = QStringLiteral("shot.png");
        entry.thumbnailName = entry.id + QStringLiteral(".jpg");
        entry.mode = QStringLiteral("area");
        entry.createdAt = QDateTime::currentDateTimeUtc();
        entry.widthPx = base.width();
        entry.heightPx = base.height();
        entry.hasVeskSidecar = true;
        store = std::make_unique<HistoryStore>(*cfg);
        store->setEntries({entry});
        store->persist();
        videos = std::make_unique<VideoStore>(*cfg);
        vm = std::make_unique<MainWindowVM>(
            MainWindowVM::Services{*store, *cfg, *videos, SystemClock::shared(), SystemClock::shared(), beeper, {}});
        vm->setPanels(&panels);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (!imageEditorOf(vm->editorMode()) || imageEditorOf(vm->editorMode())->layers().size() != kLayers)
            qFatal("the benchmark library did not open");
    }

    // Save As to `name` in `format`, so that Save writes it again without a panel.
    bool approve(const QString& name, ImageExportFormat format) {
        panels.path = exports + u'/' + name;
        panels.format = format;
        vm->saveAsImage();
        return vm->userSavedURL() == panels.path && vm->approvedExportOptions().options;
    }
};

Library& library() {
    static Library instance;
    return instance;
}

void saveBenchmark(benchmark::State& state, const QString& name, ImageExportFormat format) {
    Library& lib = library();
    if (!lib.approve(name, format)) {
        state.SkipWithError("Save As failed");
        return;
    }
    const QString path = lib.panels.path;
    const int panels = lib.panels.shown;
    for (auto _ : state)
        lib.vm->save();
    // Save wrote the approved file each time, without asking.
    if (lib.panels.shown != panels || lib.vm->userSavedURL() != path || QFileInfo(path).size() == 0)
        state.SkipWithError("Save showed the panel or lost the file");
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

void BM_SavePng(benchmark::State& state) { saveBenchmark(state, QStringLiteral("saved.png"), ImageExportFormat::png); }
void BM_SaveJpeg85(benchmark::State& state) { saveBenchmark(state, QStringLiteral("saved.jpg"), ImageExportFormat::jpeg); }

void convertBenchmark(benchmark::State& state, const QStringList& options, const QString& name) {
    Library& lib = library();
    const QString out = lib.exports + u'/' + name;
    for (auto _ : state) {
        if (!runToEnd(QString::fromLatin1(kConvert), QStringList{lib.flattenedPng} + options + QStringList{out}))
            state.SkipWithError("convert failed");
    }
    state.counters["MB"] = static_cast<double>(QFileInfo(out).size()) / 1e6;
}

void BM_ConvertPng(benchmark::State& state) { convertBenchmark(state, {}, QStringLiteral("convert.png")); }
void BM_ConvertJpeg85(benchmark::State& state) {
    convertBenchmark(state, {QStringLiteral("-quality"), QStringLiteral("85")}, QStringLiteral("convert.jpg"));
}

// `copy` and then a second client's read of the clipboard; milliseconds, or none when
// either failed (reported).
std::optional<double> untilReadByAnotherClient(benchmark::State& state, const std::function<bool()>& copy, qint64& bytes) {
    QElapsedTimer clock;
    clock.start();
    if (!copy()) {
        state.SkipWithError("the copy failed");
        return std::nullopt;
    }
    const std::optional<QByteArray> read = readClipboardPng();
    if (!read || read->isEmpty()) {
        state.SkipWithError("the second client read nothing");
        return std::nullopt;
    }
    bytes = read->size();
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

enum class Moment {
    unchanged,        // the document as it was at the last copy
    afterAPause,      // a layer moved, then the user's second before Ctrl+C
    rightAfterAnEdit, // a layer moved and Ctrl+C at once
};

// Our Copy (MainWindowVM::copyCurrentMedia) until a second X client (xclip -o) has read
// the picture as image/png, and in the same iteration the reference: xclip -i of the
// flattened PNG until a second xclip has read it back. xclip -i returns once it has taken
// the selection and gone to the background to serve it. The reference reads a finished
// file, so it does no rendering nor encoding of its own: ours makes the PNG of the
// document as it is at the copy (or has made it, while the user paused, since the edit).
void copyBesideXclip(benchmark::State& state, Moment moment) {
    Library& lib = library();
    const std::shared_ptr<EditorVM> editor = imageEditorOf(lib.vm->editorMode());
    std::vector<double> ours, reference, ratios;
    qint64 ourBytes = 0, referenceBytes = 0;
    int step = 0;
    for (auto _ : state) {
        if (moment != Moment::unchanged) {
            // The top layer one pixel to the side and back, turn by turn.
            LayerList layers = editor->layers();
            layers.back() = layers.back()->offsetBy(step++ % 2 ? -1 : 1, 0);
            editor->setLayers(std::move(layers));
        }
        if (moment == Moment::afterAPause) {
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const auto copied = untilReadByAnotherClient(state, [&lib] { return lib.vm->copyCurrentMedia(); }, ourBytes);
        const auto xclip = untilReadByAnotherClient(
            state,
            [&lib] {
                return runToEnd(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                          QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"),
                                                          lib.flattenedPng})
                    .has_value();
            },
            referenceBytes);
        if (!copied || !xclip)
            return;
        ours.push_back(*copied);
        reference.push_back(*xclip);
        ratios.push_back(*copied / *xclip);
        state.SetIterationTime(*copied / 1000);
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["xclip_ms"] = median(reference);
    state.counters["ratio"] = median(ratios);
    state.counters["MB"] = static_cast<double>(ourBytes) / 1e6;
    state.counters["xclip_MB"] = static_cast<double>(referenceBytes) / 1e6;
}

void BM_CopyBesideXclip_Unchanged(benchmark::State& state) { copyBesideXclip(state, Moment::unchanged); }
void BM_CopyBesideXclip_AfterAnEditAndAPause(benchmark::State& state) { copyBesideXclip(state, Moment::afterAPause); }
void BM_CopyBesideXclip_RightAfterAnEdit(benchmark::State& state) { copyBesideXclip(state, Moment::rightAfterAnEdit); }

BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_ConvertPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_SaveJpeg85)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_ConvertJpeg85)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
// Each of our copies is timed by hand: the edit and the pause before it are not.
BENCHMARK(BM_CopyBesideXclip_Unchanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_CopyBesideXclip_AfterAnEditAndAPause)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_CopyBesideXclip_RightAfterAnEdit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace
