// Save As of the open image: the save panel with the options of the last export, the
// guarded write of the watermarked image to a file outside the library, and what the
// library, the project and the model remember of it.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowPanels.h"
#include "editor/EditorVM.h"
#include "export/ApprovedExportWrite.h"
#include "export/ExportTargetAuthorizations.h"
#include "export/ImageExportPanelModel.h"
#include "export/pixels/ImageExportError.h"
#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"
#include "export/encoders/ImageEncoder.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/FileRules.h"
#include "foundation/Localization.h"
#include "foundation/SandboxFolderAccess.h"
#include "library/HistoryStore.h"
#include "library/LibraryPaths.h"
#include "library/ThumbnailSink.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace vesk {
namespace {

// A file as an approval compares it: every link resolved, "." and ".." gone. A path
// whose links cannot be resolved stays as written, and no later look resolves to it.
QString physicalPath(const QString& path) { return resolveSymbolicLinks(path).value_or(QDir::cleanPath(path)); }

// What every image export writes: the editor's output with the watermark, unless the
// user paused it. The library's own file never goes through here.
std::optional<QImage> watermarkedOutput(EditorVM& editor) {
    // A failed render stays empty and is passed on as such. The pause is looked up at each render,
    // so it counts as it stands at that moment, not when the panel was opened.
    std::optional<QImage> image = editor.renderOutputImage();
    if (image && WatermarkPause::remainingSeconds() <= 0)
        image = MediaWatermark::apply(*image);
    return image;
}

} // namespace

// Nothing can be saved while a recording is still loading or the window is empty, so those modes
// return silently.
void MainWindowVM::saveAs() {
    switch (mode()) {
    case MainWindowMode::image: saveAsImage(); return;
    case MainWindowMode::video: showVideoSaveAsPanel(videoEditorOf(m_mode)); return;
    case MainWindowMode::loadingVideo:
    case MainWindowMode::empty: return;
    }
}

void MainWindowVM::saveAsImage() {
    const std::shared_ptr<EditorVM> editor = imageEditorOf(m_mode);
    if (!editor)
        return;
    // A width or height still being typed counts.
    editor->commitPendingOutputSize();
    // The model is held weakly and the editor strongly: the panel may outlive the window's model,
    // but the editor it renders from must stay alive until the answer.
    const QPointer<MainWindowVM> self(this);
    showImageSaveAsPanel(editor, [self, editor](const QString& url, const ImageExportOptions& options, const QImage& image) {
        if (self)
            self->completeImageSaveAs(url, options, image, editor);
    });
}

// Presents the panel and turns its answer into a checked path, options and image. The completion
// runs when all three are there; a cancelled panel ends silently and a failure ends in an alert.
void MainWindowVM::showImageSaveAsPanel(const std::shared_ptr<EditorVM>& editor, ImageSaveAsCompletion completion) {
    const QString baseName =
        m_currentEntryFileURL ? QFileInfo(pathRemovingExtension(*m_currentEntryFileURL)).fileName() : QStringLiteral("screenshot");
    const QString folder = saveAsDirectory(m_userSavedURL, std::nullopt);
    const QPointer<MainWindowVM> self(this);
    presentImageSavePanel(
        makeImageExportPanel(editor, m_userSavedURL, baseName, folder),
        [self, completion = std::move(completion)](const std::optional<QString>& path, ImageExportPanelModel& panel) {
            // Closed first, so that every outcome, cancel included, shuts the estimator down.
            panel.estimator().close();
            if (!path)
                return;
            Result<ImageExportOptions> options = panel.approvedOptions(*path);
            std::optional<QImage> image;
            if (options)
                image = panel.finalImageCache().image();
            if (!options || !image) {
                // Rejected options report their own error; good options without an image count as
                // a failed render.
                const Error error = options ? toError(ImageExportError::renderFailed) : options.error();
                AppLogger::log(QStringLiteral("[MainWindowVM] Save As rejected: ") + describeErrorChain(error), LogLevel::error);
                if (self)
                    self->showSaveFailedAlert();
                return;
            }
            // Called without looking at self, so a completion must guard the model's lifetime
            // itself, as the one in saveAsImage does.
            completion(*path, *options, *image);
        });
}

ImageExportPanelSetup MainWindowVM::makeImageExportPanel(const std::shared_ptr<EditorVM>& editor,
                                                         const std::optional<QString>& currentURL, const QString& baseName,
                                                         const QString& directory) const {
    const std::vector<ImageExportFormat> formats = ImageExportFormats::available(availableImageExportTypes());
    // Loaded against the formats on offer, as the last export's format may not be among them.
    ImageExportOptions options = ImageExportOptions::loadLast(m_cfg.defaults(), formats);

    // A file saved before names itself and its format again, when that format is offered;
    // quality, alpha and compression always come from the last export.
    std::optional<ImageExportFormat> current;
    if (currentURL)
        current = ImageExportFormats::fromFileExtension(ImageExportPanelModel::pathExtension(*currentURL));
    QString name;
    // For a current file "shot.jpg" with its format on offer, the panel suggests "shot.jpg" in
    // that format. Otherwise the base name gets the first extension of the last export's format,
    // for example "screenshot.png" when that is PNG.
    if (current && std::find(formats.begin(), formats.end(), *current) != formats.end()) {
        name = QFileInfo(*currentURL).fileName();
        options.format = *current;
    } else {
        name = baseName + u'.' + ImageExportFormats::fileExtensions(options.format).constFirst();
    }

    // Left empty when the editor reports no base size or the scale gives no pixel size for it.
    std::optional<QSizeF> outputSize;
    if (const std::optional<QSize> base = editor->outputBasePixelSize())
        if (const std::optional<QSize> scaled = editor->effectiveOutputScale().outputPixelSize(base->width(), base->height()))
            outputSize = QSizeF(*scaled);

    // The closure shares ownership of the editor and renders when it is called, so building the
    // setup costs no render.
    return ImageExportPanelSetup{name, directory, options, outputSize,
                                 [editor]() -> std::optional<QImage> { return watermarkedOutput(*editor); }};
}

// When this returns false the answer callback has not been called and will not be.
bool MainWindowVM::presentImageSavePanel(const ImageExportPanelSetup& setup,
                                         std::function<void(const std::optional<QString>&, ImageExportPanelModel&)> answer) {
    if (!m_panels) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Save As needs a save panel, and none is installed"), LogLevel::warning);
        return false;
    }
    m_panels->presentImageSavePanel(setup, std::move(answer));
    return true;
}

void MainWindowVM::completeImageSaveAs(const QString& url, const ImageExportOptions& options, const QImage& finalImage,
                                       const std::shared_ptr<EditorVM>& editor) {
    // A panel answered after the window moved on to another image writes nothing.
    if (imageEditorOf(m_mode) != editor)
        return;
    if (isInsideManagedLibrary(url, m_cfg.saveDirectory())) {
        showOutsideLibraryAlert();
        return;
    }
    // The approval comes before the export because exportCurrentImage hands m_approvedExportURL to
    // the guarded write as the place the path must still lead to.
    approveExportTarget(editor, url);
    // The panel's own image is passed on, so it is written as it is instead of being rendered
    // again.
    const bool success = exportCurrentImage(editor, url, options, finalImage);
    if (success) {
        // Recorded after success, since these options let save() rewrite the file without a panel.
        // The path is stored with links resolved because save() compares it with a resolved path.
        m_approvedExportOptions = ApprovedImageExportOptions{physicalPath(url), options};
        options.saveLast(m_cfg.defaults());
    }
    rememberSaveAsFolder(url, success);
}

// Ties the approval to one editor and one physical file. The old approval has to be compared
// before it is overwritten: approving the same pair again keeps the recorded options, while a new
// owner or file drops them.
void MainWindowVM::approveExportTarget(const std::shared_ptr<QObject>& owner, const QString& url) {
    if (!isApprovedExportTarget(owner.get(), url))
        m_approvedExportOptions = {};
    m_approvedExportOwner = owner;
    m_approvedExportURL = physicalPath(url);
}

// The owner is held weakly, so an approval lapses with its editor and cannot pass to another one.
bool MainWindowVM::isApprovedExportTarget(const QObject* owner, const QString& url) const {
    const std::shared_ptr<QObject> approvedOwner = m_approvedExportOwner.lock();
    if (!approvedOwner || approvedOwner.get() != owner || !m_approvedExportURL)
        return false;
    // Links are resolved anew at each question. If "/a/link.png" led to "/b/x.png" when approved
    // and now leads to "/c/x.png", the paths differ and the answer is no. A path that cannot be
    // resolved is not approved either.
    const std::optional<QString> resolved = resolveSymbolicLinks(url);
    return resolved && *resolved == *m_approvedExportURL;
}

// True means that the file was written and recordImageSaveAs succeeded too. Callers rely on this
// before remembering options or the folder.
bool MainWindowVM::exportCurrentImage(const std::shared_ptr<EditorVM>& editor, const QString& url,
                                      const ImageExportOptions& options, const std::optional<QImage>& finalImage) {
    // Checked here as well because save() calls this directly, without passing through
    // completeImageSaveAs.
    if (isInsideManagedLibrary(url, m_cfg.saveDirectory())) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Save As rejected: destination is inside the managed Vesk library ") + url,
                       LogLevel::warning);
        showOutsideLibraryAlert();
        return false;
    }
    // A Save without a panel brings no image, so the editor's current output is rendered now.
    const std::optional<QImage> image = finalImage ? finalImage : watermarkedOutput(*editor);
    const Result<void> written = image ? writeImageToApprovedTarget(*image, url, options, m_approvedExportURL)
                                       : Result<void>(fail(toError(ImageExportError::renderFailed)));
    if (written)
        return recordImageSaveAs(*editor, url);
    // A changed target is not reported as a failure; the user chooses again in a new panel. This
    // call still returns false, and the new panel's answer does its own recording.
    if (imageExportError(written.error()) == ImageExportError::approvedTargetChanged) {
        AppLogger::log(QStringLiteral("[MainWindowVM] The approved export path now resolves elsewhere; reopening Save As"),
                       LogLevel::warning);
        saveAsImage();
        return false;
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] Failed to export the image: ") + describeErrorChain(written.error()),
                   LogLevel::error);
    showSaveFailedAlert();
    return false;
}

// Runs once the exported file is on disk. If the project cannot be written, the result is false
// and the library entry and the saved path stay as they were, although the exported file remains.
bool MainWindowVM::recordImageSaveAs(EditorVM& editor, const QString& url) {
    const std::optional<QString> sidecar = localProjectSidecarURL();
    // The project written next names the exported file as its save target.
    const std::optional<QString> kept = editor.saveTargetPath();
    editor.setSaveTargetPath(url);
    if (sidecar) {
        if (auto written = editor.writeDocument(*sidecar); !written) {
            // Puts the previous target back, so the editor does not name a file that its project
            // on disk does not.
            editor.setSaveTargetPath(kept);
            AppLogger::log(QStringLiteral("[MainWindowVM] Failed to write the local sidecar: ") + describeErrorChain(written.error()),
                           LogLevel::error);
            showSaveFailedAlert();
            return false;
        }
    }
    // Set for images without a library entry too, so the next Save can find the file.
    setUserSavedURL(url);
    if (m_currentEntryId) {
        const QString id = *m_currentEntryId;
        // The library may hand the copy out only from now on, when the file and the
        // project that names it are both written: an approval of a file that failed to
        // write would replace the approval of the copy the entry still names.
        if (const std::optional<HistoryEntry> entry = entryWithId(id))
            authorizeExport(*entry, url);
        m_store.updateEntry(id, true, url);
        refreshEntryThumbnail(id);
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] Save As (export) → ") + url, LogLevel::info);
    return true;
}

// The ids are gathered from the store at the time of the call, so they match the library as it is
// now.
void MainWindowVM::authorizeExport(const HistoryEntry& entry, const QString& url) {
    QSet<QString> libraryIDs;
    for (const HistoryEntry& e : m_store.entries())
        libraryIDs.insert(e.id);
    ExportTargetAuthorizations(m_cfg.defaults()).authorize(entry.id, m_store.libraryFileURL(entry), url, libraryIDs);
}

// The cached thumbnail has to be invalidated first; otherwise the redraw that follows could show
// the old one.
void MainWindowVM::refreshEntryThumbnail(const QString& entryId) {
    if (m_thumbnails)
        m_thumbnails->invalidate(entryId);
    // The strip redraws from the list it is given again.
    m_store.setEntries(m_store.entries());
}

// The path is derived from the library file even when the picture was read from an exported copy.
// The autosave target serves when there is no current entry or its id is no longer in the library.
std::optional<QString> MainWindowVM::localProjectSidecarURL() const {
    if (m_currentEntryId) {
        if (const std::optional<HistoryEntry> entry = entryWithId(*m_currentEntryId))
            return pathRemovingExtension(m_store.libraryFileURL(*entry)) + QStringLiteral(".vesk");
    }
    return m_autosaveTargetSidecar;
}

// The first match wins: the preferred file's folder, the fallback folder, the remembered one, the
// desktop, then home. The first two are taken without checking that they exist.
QString MainWindowVM::saveAsDirectory(const std::optional<QString>& preferredFile,
                                      const std::optional<QString>& fallbackFolder) const {
    if (preferredFile)
        return QFileInfo(*preferredFile).absolutePath();
    if (fallbackFolder)
        return *fallbackFolder;
    if (const std::optional<QString> remembered = SandboxFolderAccess::lastSaveAsDirectory(m_cfg.defaults())) {
        // A remembered folder may have been removed since, or lie inside the library's folder,
        // where Save As refuses to write; both cases move on to the desktop.
        if (QFileInfo(*remembered).isDir() && !SandboxFolderAccess::isURL(*remembered, m_cfg.saveDirectory()))
            return *remembered;
    }
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

// A failed export leaves the remembered folder alone. saveAsDirectory reads this key back when no
// file or folder is given to it.
void MainWindowVM::rememberSaveAsFolder(const QString& file, bool succeeded) {
    if (!succeeded)
        return;
    m_cfg.defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey),
                         QDir::cleanPath(QFileInfo(file).absolutePath()));
}

void MainWindowVM::showOutsideLibraryAlert() {
    warn(localized("Choose a different folder"),
         localized("Save As must go to a folder outside the Vesk library. Pick a location like Desktop or Documents."));
}

// Without a text of its own, the alert shows the general advice about disk space and permissions.
void MainWindowVM::showSaveFailedAlert(const std::optional<QString>& text) {
    warn(localized("Save failed"),
         text.value_or(localized("Could not write the file. Check disk space and folder permissions, then try again.")));
}

} // namespace vesk
