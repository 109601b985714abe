/*
 * Turns a video editor into the set of commands its effects panel offers: playback, quick regions,
 * text recognition, copy, export and reveal. The commands hold the editor weakly and lock it when
 * they run, so one that outlives its editor does nothing. Recognition and export go on after the
 * command returns, and their later steps check the editor again. Windows for sheets are likewise
 * chosen at the moment of use, with a fallback when the expected one is missing.
 */
#include "inspector/view/VideoPanelActionBindings.h"

#include "analysis/OcrSvc.h"
#include "analysis/view/OcrResultWindowController.h"
#include "export/view/ExportProgressSheet.h"
#include "foundation/Localization.h"
#include "media/IPlayer.h"
#include "platform/dbus/FileManagerReveal.h"
#include "ui/SystemBeeper.h"
#include "video/effects/model/QuickRegion.h"
#include "video/model/VideoEditorVM.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

using WeakVM = std::weak_ptr<VideoEditorVM>;

void revealInFileManager(const QDBusConnection& bus, const QString& path) {
    // Lives until the file manager has answered.
    auto* reveal = new FileManagerReveal(bus, qApp);
    // Deletion is deferred because the object is still calling this callback. Should no answer
    // come, its parent qApp deletes it at exit.
    reveal->showItem(path, [reveal](FileManagerReveal::Outcome) { reveal->deleteLater(); });
}

void addQuickRegion(const WeakVM& weak, bool speed) {
    const auto vm = weak.lock();
    if (!vm)
        return;
    // Without a usable range at the playhead the command just beeps and leaves the edits alone.
    const std::optional<TimeSpan> range = quickRegion(vm->duration(), vm->playheadPosition());
    if (!range) {
        appBeeper().beep();
        return;
    }
    if (speed)
        vm->addSpeedRegion(range->start, range->end, 2.0);
    else
        vm->addTrimRegion(range->start, range->end);
}

// The model's flag alone picks the direction: clear means start through the toggle, set means
// clear it and pause the main player, then the webcam's if there is one.
void playPause(const WeakVM& weak) {
    const auto vm = weak.lock();
    if (!vm)
        return;
    if (!vm->isPlaybackPlaying()) {
        vm->togglePlayback();
        return;
    }
    // Straight to the players: the model's toggle would decide anew from the players' rate.
    vm->setIsPlaybackPlaying(false);
    vm->player().pause();
    if (media::IPlayer* webcam = vm->webcamPlayer())
        webcam->pause();
}

void recognizeFrame(const WeakVM& weak) {
    const auto vm = weak.lock();
    if (!vm)
        return;
    // The frame under the playhead now, not wherever it is once the work runs.
    const double duration = vm->duration();
    const double playhead = vm->playheadPosition();
    // Clamps to the video: with a duration of 10, a playhead of 12 gives 10 and one of -1 gives 0.
    // NaN needs its own test, since every comparison with it is false and std::min would return
    // the duration, the last moment instead of the first.
    const double time = std::isnan(playhead) ? 0 : std::max(0.0, std::min(duration, playhead));
    QObject* context = qApp;
    // The engines load while the frame is decoded.
    OcrSvc::shared().warmUp();
    // Both continuations take qApp as context, so they run on its thread, where a window may be
    // shown. They capture the editor weakly and drop the result once it has gone.
    vm->extractFrameForOCR(time).then(context, [weak, context](std::optional<QImage> frame) {
        if (weak.expired())
            return;
        if (!frame || frame->isNull()) {
            appBeeper().beep();
            return;
        }
        OcrSvc::shared()._recognize(*frame).then(context, [weak](const OcrResult& result) {
            if (weak.expired())
                return;
            // The window opens even when no text was found; the beep then marks the empty result.
            OcrResultWindowController::shared().show(result.text);
            if (result.text.isEmpty())
                appBeeper().beep();
        });
    });
}

void copyVideo(const WeakVM& weak, const SheetHost& host) {
    const auto vm = weak.lock();
    if (!vm)
        return;
    presentExportProgressSheet(sheetWindow(host ? host() : nullptr), localized("Copying Video…"),
                               [weak](const ExportSheetHandle& handle) {
                                   const auto model = weak.lock();
                                   // The sheet needs an outcome even if the editor went before the
                                   // work began, so that case reports a cancellation.
                                   if (!model)
                                       return finishedExport(ExportOutcome::cancellation());
                                   return model->copyEditedVideo(handle.progress, handle.isCancelled);
                               });
}

// Completion reveals the file and cancellation stays silent; any other outcome raises the alert.
// The general text stands in when the editor has gone or its failure message is missing or empty.
void exportFinished(const WeakVM& weak, const QDBusConnection& bus, const QString& path, ExportOutcome outcome) {
    if (outcome.completed) {
        revealInFileManager(bus, path);
        return;
    }
    if (outcome.cancelled)
        return;
    const auto vm = weak.lock();
    const std::optional<QString> failure = vm ? vm->lastExportFailureMessage() : std::nullopt;
    const QString text = failure && !failure->isEmpty() ? *failure : localized("Could not export the edited video.");
    // Application-modal, not a sheet: the window it failed over may be busy or gone.
    QMessageBox box(QMessageBox::Warning, localized("Export failed"), localized("Export failed"), QMessageBox::Ok);
    box.setInformativeText(text);
    box.setWindowModality(Qt::ApplicationModal);
    box.setObjectName(QStringLiteral("veskExportFailedAlert"));
    // Blocks in a nested event loop until dismissed, which is why the box can live on the stack. A
    // locked editor stays alive that long.
    box.exec();
}

void exportVideo(const WeakVM& weak, const SheetHost& host, const QDBusConnection& bus) {
    const auto vm = weak.lock();
    if (!vm)
        return;
    // The dialog does not block, so this window may be gone when a file is chosen; the QPointer
    // then reads null.
    QPointer<QWidget> window = sheetWindow(host ? host() : nullptr);
    const QString proposed = proposedExportPath(vm->sourcePath());
    auto* dialog = new QFileDialog(window, QString(), proposed, localized("MPEG-4 movie (*.mp4)"));
    dialog->setObjectName(QStringLiteral("veskExportSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets this one: "trip" becomes "trip.mp4".
    dialog->setDefaultSuffix(QStringLiteral("mp4"));
    // Qt's own dialog: it is the same on every desktop and can be driven in tests.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(QFileInfo(proposed).absolutePath());
    dialog->selectFile(QFileInfo(proposed).fileName());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted on acceptance only, so dismissing the dialog starts nothing. The path is captured by
    // value because the work and the completion step both use it after this slot returns.
    QObject::connect(dialog, &QFileDialog::fileSelected, qApp, [weak, window, bus](const QString& path) {
        if (path.isEmpty() || weak.expired())
            return;
        // The export session itself refuses a destination that is the movie being read.
        presentExportProgressSheet(
            sheetWindow(window),
            localized("Exporting Video…"),
            [weak, path](const ExportSheetHandle& handle) {
                const auto model = weak.lock();
                if (!model)
                    return finishedExport(ExportOutcome::cancellation());
                return model->exportVideo(path, handle.progress, handle.isCancelled);
            },
            [weak, bus, path](ExportOutcome outcome) { exportFinished(weak, bus, path, outcome); });
    });
    dialog->open();
}

} // namespace

// Never returns null: the active window wins, then the given widget's window, then a hidden spare.
// The spare is made on first need and again if something has deleted it.
QWidget* sheetWindow(QWidget* mainWindow) {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (mainWindow)
        return mainWindow->window();
    static QPointer<QWidget> spare;
    if (!spare)
        spare = new QWidget;
    return spare;
}

// Only the last extension is dropped: "/videos/trip.day1.mov" becomes
// "/videos/trip.day1-edited.mp4", beside the source.
QString proposedExportPath(const QString& sourcePath) {
    const QFileInfo source(sourcePath);
    return source.absoluteDir().filePath(source.completeBaseName() + QStringLiteral("-edited.mp4"));
}

EditorPageActions editorPageActions(std::function<const EditorMode&()> shownMode, QDBusConnection bus) {
    return [shownMode = std::move(shownMode), bus](VideoEditorVM& vm) -> std::optional<VideoPanelActions> {
        // The mode is asked for on each call, so a change of editor is noticed. It also supplies
        // the shared pointer that a plain reference cannot give; any editor other than the shown
        // one gets no actions.
        const std::shared_ptr<VideoEditorVM>& shown = videoEditorOf(shownMode());
        if (shown.get() != &vm)
            return std::nullopt;
        return makeVideoPanelActions(shown, [] { return sheetWindow(nullptr); }, bus);
    };
}

VideoPanelActions makeVideoPanelActions(std::shared_ptr<VideoEditorVM> vm, SheetHost sheetHost, QDBusConnection bus) {
    // Capturing the shared pointer instead would keep the editor alive for as long as anyone holds
    // the actions.
    const WeakVM weak = vm;
    VideoPanelActions actions;
    actions.playPause = [weak] { playPause(weak); };
    actions.addTrim = [weak] { addQuickRegion(weak, false); };
    actions.addSpeed = [weak] { addQuickRegion(weak, true); };
    actions.ocrFrame = [weak] { recognizeFrame(weak); };
    actions.clearAll = [weak] {
        if (const auto model = weak.lock())
            model->resetAllEdits();
    };
    actions.copyVideo = [weak, sheetHost] { copyVideo(weak, sheetHost); };
    actions.exportVideo = [weak, sheetHost, bus] { exportVideo(weak, sheetHost, bus); };
    actions.showInFinder = [weak, bus] {
        if (const auto model = weak.lock())
            revealInFileManager(bus, model->sourcePath());
    };
    return actions;
}

} // namespace vesk
