/*
 * Builds a main window model over a temporary library and supplies the pictures, projects, movies
 * and history entries that tests put in it. SetUp prepares the log and the video store; a test
 * then lays out its files and calls start(), which persists the entries, creates the model and
 * connects the scripted dialogs. From there the test drives the model and answers its panels, with
 * runSheet() carrying out a waiting export. TearDown takes the model and store apart and drains
 * the thread pools before the library itself goes.
 */
#include "MainWindowFixture.h"

#include "editor/EditorVM.h"
#include "export/ExportTargetAuthorizations.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "layers/RectLayer.h"
#include "media/player/MediaPlayer.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"
#include "PatternMovie.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QThreadPool>

namespace vesk::test {

// Runs the oldest waiting sheet and spins the event loop until its future finishes. With `cancel`
// the work sees a cancellation from its first check on. An empty queue, a future without a result
// and a timeout all come back as a failure outcome.
ExportOutcome ScriptedPanels::runSheet(bool cancel) {
    if (sheets.empty()) {
        ADD_FAILURE() << "no export sheet is showing";
        return ExportOutcome::failure();
    }
    Sheet sheet = std::move(sheets.front());
    // The sheet leaves the queue before its work starts, but `running` keeps busy() true, so
    // another sheet presented meanwhile is refused.
    sheets.pop_front();
    running = true;
    ExportSheetHandle handle;
    handle.context = &sheetContext;
    handle.progress = [this](double fraction) { progress.push_back(fraction); };
    handle.isCancelled = [cancel] { return cancel; };
    // As the real sheet: the work is dropped once started, and its end is handled when
    // the watcher hears of it.
    std::optional<ExportOutcome> outcome;
    QFutureWatcher<ExportOutcome> watcher;
    // Connected before setFuture(), so that even a future that has already finished is reported.
    QObject::connect(&watcher, &QFutureWatcher<ExportOutcome>::finished, &watcher, [&] {
        const QFuture<ExportOutcome> future = watcher.future();
        // A cancelled future can finish without a result, and result() must not be called on one.
        outcome = future.resultCount() > 0 ? future.result() : ExportOutcome::failure();
        // Cleared before the completion runs, so a completion may present the next sheet without
        // being refused.
        running = false;
        if (sheet.completion)
            sheet.completion(*outcome);
        else
            copyOutcomes.push_back(*outcome);
    });
    {
        const ExportWork work = std::move(sheet.work);
        watcher.setFuture(work(handle));
    }
    // A real export of the short test movie, under sanitizers on a loaded machine.
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::minutes(3))) << "the work did not return";
    return outcome.value_or(ExportOutcome::failure());
}

void MainWindowFixture::SetUp() {
    LibraryFixture::SetUp();
    // Leftover events run first, so whatever they log is dropped with the old lines.
    QCoreApplication::processEvents();
    AppLogger::shared().setRecentLogs({});
    videos = std::make_unique<VideoStore>(Cfg::shared(), std::chrono::seconds(20));
}

void MainWindowFixture::TearDown() {
    // The model was built over a reference to the store, so it has to go first.
    vm.reset();
    store.reset();
    // Nothing of this test may still run on a pool thread when the next one starts.
    QThreadPool::globalInstance()->waitForDone();
    HistoryStore::taskPool().waitForDone();
    LibraryFixture::TearDown();
}

// The entries are on disk before the model exists, so its first look finds a finished library. The
// dialogs are connected before settle() runs any work the constructor posted.
void MainWindowFixture::start(std::vector<HistoryEntry> entries) {
    store = makeStore();
    store->setEntries(std::move(entries));
    store->persist();
    store->waitForWrites();
    vm = std::make_unique<MainWindowVM>(services());
    vm->setAlerts(&alerts);
    vm->setFilePicker(&picker);
    vm->setPanels(&panels);
    vm->setThumbnails(&thumbnails);
    vm->setWindowHost(&host);
    settle();
}

// Needs the store from start() and the videos from SetUp(). The player factory captures the
// fixture and hands out pointers to its clock, so no player may outlive the fixture.
MainWindowVM::Services MainWindowFixture::services() {
    // Players on the test's clock, without sound: nothing plays unless the clock moves.
    return MainWindowVM::Services{*store, Cfg::shared(), *videos, clock, clock, beeper, [this](const QString& moviePath) {
                                      media::MediaPlayer::Options options;
                                      options.clock = &clock;
                                      options.timers = &clock;
                                      options.sound = media::MediaPlayer::SoundOutput::none;
                                      return std::make_unique<media::MediaPlayer>(moviePath, options);
                                  }};
}

void MainWindowFixture::settle() {
    QCoreApplication::processEvents();
    // The second pass picks up work that handlers in the first one left for a later turn.
    QCoreApplication::processEvents();
}

QImage MainWindowFixture::picture(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    image.fill(color);
    return image;
}

void MainWindowFixture::writePicture(const QString& filePath, QSize size, QColor color) const {
    ASSERT_TRUE(picture(size, color).save(filePath, "png")) << filePath.toStdString();
}

void MainWindowFixture::writeProject(const QString& filePath, int layers, QSize size,
                                     const std::optional<QString>& saveTarget) const {
    EditorVM editor(picture(size, Qt::darkYellow));
    LayerList boxes;
    for (int i = 0; i < layers; ++i) {
        RectLayer::Fields f;
        // Each box sits one pixel further right and down: three layers start at (2,2), (3,3) and
        // (4,4), all 10 by 8.
        f.rect = QRectF(2 + i, 2 + i, 10, 8);
        f.color = CodableColor{1, 0, 0, 1};
        boxes.push_back(RectLayer::make(f));
    }
    editor.setLayers(boxes);
    editor.setSaveTargetPath(saveTarget);
    ASSERT_TRUE(editor.writeDocument(filePath).has_value()) << filePath.toStdString();
}

HistoryEntry MainWindowFixture::imageEntryFor(int n, const QString& name, bool writeFile) const {
    if (writeFile)
        writePicture(path(name));
    HistoryEntry entry = imageEntry(testId(n), name);
    // Matches the default size of writePicture(); a test that writes another size must adjust the
    // entry.
    entry.widthPx = 40;
    entry.heightPx = 30;
    return entry;
}

void MainWindowFixture::approve(const HistoryEntry& entry, const QString& target) const {
    // Entries may hold a bare name or an absolute path: "a.png" is resolved in the library folder,
    // while a name starting with a slash is used as it is.
    const QString libraryFile = entry.filename.startsWith(u'/') ? entry.filename : path(entry.filename);
    ExportTargetAuthorizations(Cfg::shared().defaults()).authorize(entry.id, libraryFile, target, {entry.id});
}

void MainWindowFixture::writeMovie(const QString& filePath) const {
    static const QTemporaryDir dir;
    // Encoded once per process, on the first call; later calls only copy it. The folder is
    // declared first so that it exists before the movie is written and outlasts it.
    static const QString movie = [] {
        const QString path = dir.filePath(QStringLiteral("movie.mp4"));
        PatternMovieSettings clip;
        clip.seconds = 1;
        clip.fps = 10;
        clip.size = QSize(64, 36);
        if (const auto failure = writePatternMovie(path, clip))
            ADD_FAILURE() << "the test movie cannot be written: " << failure->toStdString();
        return path;
    }();
    // QFile::copy() does not overwrite, so an existing file has to go first.
    QFile::remove(filePath);
    ASSERT_TRUE(QFile::copy(movie, filePath)) << filePath.toStdString();
}

HistoryEntry MainWindowFixture::videoEntryFor(int n, const QString& name, bool writeFile) const {
    if (writeFile)
        writeMovie(path(name));
    return videoEntry(testId(n), path(name));
}

// Also returns at once if no load has begun, and a failed load ends the wait too, so callers check
// the resulting mode themselves.
void MainWindowFixture::waitForVideoLoad() const {
    EXPECT_TRUE(waitUntil([&] { return vm->mode() != MainWindowMode::loadingVideo; }));
}

void MainWindowFixture::edit() const {
    ASSERT_NE(image(), nullptr);
    RectLayer::Fields f;
    f.rect = QRectF(1, 1, 5, 5);
    f.color = CodableColor{0, 0, 1, 1};
    f.strokeWidth = 0;
    f.fillColor = f.color;
    image()->addLayer(RectLayer::make(f));
}

int MainWindowFixture::autosaveWrites() const {
    // Counts by the model's log text, so rewording that message means changing this filter as
    // well.
    return static_cast<int>(loggedLines().filter(QStringLiteral("[MainWindowVM] autosave: ")).size());
}

} // namespace vesk::test
