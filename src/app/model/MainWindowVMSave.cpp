// Save of the open image (the approved file written again without a panel) and Save As
// of image entries that are not on screen, through an editor of their own. Recordings
// take the video export's roads in MainWindowVMVideoExport.cpp.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowPanels.h"
#include "editor/EditorVM.h"
#include "export/ApprovedExportWrite.h"
#include "export/ImageExportPanelModel.h"
#include "export/pixels/ImageExportError.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/BoundedFile.h"
#include "foundation/Cfg.h"
#include "foundation/CheckedImage.h"
#include "foundation/FileRules.h"
#include "library/HistoryStore.h"
#include "library/LibraryPaths.h"
#include "video/model/VideoEditorVM.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace vesk {

void MainWindowVM::save() {
    if (const std::shared_ptr<VideoEditorVM>& video = videoEditorOf(m_mode)) {
        saveVideo(video);
        return;
    }
    const std::shared_ptr<EditorVM> editor = imageEditorOf(m_mode);
    if (!editor)
        return;
    editor->commitPendingOutputSize();
    // A file approved for another editor, or not approved in this run, is asked for again.
    if (m_userSavedURL && !isApprovedExportTarget(editor.get(), *m_userSavedURL)) {
        saveAsImage();
        return;
    }
    if (m_userSavedURL) {
        const QFileInfo saved(*m_userSavedURL);
        if (!saved.exists() || saved.isDir())
            forgetSaveTarget(true, nullptr);
    }
    // Options are on record only after a write to the file succeeded.
    const ApprovedImageExportOptions& approved = m_approvedExportOptions;
    if (m_userSavedURL && approved.url && approved.options && resolveSymbolicLinks(*m_userSavedURL) == approved.url) {
        const ImageExportOptions options = *approved.options;
        exportCurrentImage(editor, *m_userSavedURL, options, std::nullopt);
        return;
    }
    saveAsImage();
}

void MainWindowVM::forgetSaveTarget(bool isImage, VideoEditorVM* video) {
    setUserSavedURL(std::nullopt);
    if (!m_currentEntryId)
        return;
    const std::optional<HistoryEntry> entry = entryWithId(*m_currentEntryId);
    if (!entry)
        return;
    const std::shared_ptr<EditorVM>& editor = imageEditorOf(m_mode);
    if (isImage && editor) {
        editor->setSaveTargetPath(std::nullopt);
        m_store.updateEntry(entry->id, entry->hasVeskSidecar, std::nullopt);
        // The project stops naming the vanished file; it is rewritten on the next
        // autosave anyway when this write fails.
        if (m_autosaveTargetSidecar)
            (void)editor->writeDocument(*m_autosaveTargetSidecar);
    } else if (video) {
        m_store.setSaveTarget(entry->id, std::nullopt);
        // The recording's project stops naming the vanished movie as well; a failure
        // is left to the next autosave.
        (void)video->saveProject();
    }
    refreshEntryThumbnail(entry->id);
}

// ----- Entries that are not on screen ---------------------------------------------------

bool MainWindowVM::canSaveAsEntry(const HistoryEntry&) const { return true; }

void MainWindowVM::saveAsEntry(const HistoryEntry& entry) {
    if (m_currentEntryId && entry.id == *m_currentEntryId) {
        saveAs();
        return;
    }
    if (entry.isVideo()) {
        saveAsVideoEntry(entry);
        return;
    }
    saveAsImageEntry(entry);
}

void MainWindowVM::saveAsImageEntry(const HistoryEntry& entry) {
    const QString libraryFile = m_store.libraryFileURL(entry);
    const QString sidecar = pathRemovingExtension(libraryFile) + QStringLiteral(".vesk");

    // The project carries the entry's annotations; without one the picture alone, from
    // the library file or, when that is gone, from its approved copy.
    std::shared_ptr<EditorVM> editor;
    if (pathExists(sidecar)) {
        auto loaded = EditorVM::load(sidecar);
        if (!loaded) {
            AppLogger::log(QStringLiteral("[MainWindowVM] Save As of an entry: project load failed: ") +
                               describeErrorChain(loaded.error()),
                           LogLevel::error);
            showImageLoadFailedAlert(QFileInfo(sidecar).fileName());
            return;
        }
        editor = std::move(*loaded);
    } else {
        std::optional<QImage> image;
        if (auto bytes = readBoundedFile(m_store.resolvedFileURL(entry), kMaxImageFileBytes))
            image = decodeCheckedImage(*bytes);
        if (!image || image->isNull()) {
            m_beeper.beep();
            return;
        }
        editor = std::make_shared<EditorVM>(std::move(*image));
    }

    const std::optional<QString> suggested = validatedFileURL(entry.saveTargetPath, allowedImageFileExtensions());
    const QString baseName = QFileInfo(pathRemovingExtension(libraryFile)).fileName();
    const QPointer<MainWindowVM> self(this);
    presentImageSavePanel(makeImageExportPanel(editor, suggested, baseName, saveAsDirectory(suggested, std::nullopt)),
                          [self, editor, entry, sidecar](const std::optional<QString>& path, ImageExportPanelModel& panel) {
                              panel.estimator().close();
                              if (self)
                                  self->completeImageEntrySaveAs(path, panel, editor, entry, sidecar);
                          });
}

void MainWindowVM::completeImageEntrySaveAs(const std::optional<QString>& url, ImageExportPanelModel& panel,
                                            const std::shared_ptr<EditorVM>& editor, const HistoryEntry& entry,
                                            const QString& sidecar) {
    if (!url)
        return;
    if (isInsideManagedLibrary(*url, m_cfg.saveDirectory())) {
        showOutsideLibraryAlert();
        return;
    }
    const auto failed = [this](const Error& error) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Failed to export the non-current image: ") + describeErrorChain(error),
                       LogLevel::error);
        showSaveFailedAlert();
    };
    const Result<ImageExportOptions> options = panel.approvedOptions(*url);
    if (!options)
        return failed(options.error());
    const std::optional<QImage> image = panel.finalImageCache().image();
    if (!image)
        return failed(toError(ImageExportError::renderFailed));
    if (const Result<void> written = writeImageToApprovedTarget(*image, *url, *options, std::nullopt); !written)
        return failed(written.error());

    options->saveLast(m_cfg.defaults());
    rememberSaveAsFolder(*url);
    editor->setSaveTargetPath(*url);
    authorizeExport(entry, *url);
    if (auto written = editor->writeDocument(sidecar); !written) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Failed to write the non-current image sidecar: ") +
                           describeErrorChain(written.error()),
                       LogLevel::error);
    }
    // What is on disk, not what was meant to be: a project that failed to write is not
    // one the library may claim.
    m_store.updateEntry(entry.id, regularFileExists(sidecar), *url);
    refreshEntryThumbnail(entry.id);
    AppLogger::log(QStringLiteral("[MainWindowVM] Save As non-current image → ") + *url, LogLevel::info);
}

} // namespace vesk
