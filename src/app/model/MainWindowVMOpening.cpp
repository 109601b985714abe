// Opening library entries: the switch with its unsaved-work prompt, the loader of image
// entries and their projects, and the keyboard navigation through the library.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowAlerts.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/Localization.h"
#include "library/HistoryStore.h"
#include "library/LibraryPaths.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>

namespace vesk {
namespace {

// Swaps the extension: "/a/shot.png" gives "/a/shot.vesk".
QString projectBeside(const QString& path) { return pathRemovingExtension(path) + QStringLiteral(".vesk"); }

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The looked-up format with its one "%@" replaced by `value`.
QString filledIn(const char* format, const QString& value) {
    // The value goes in by position after the lookup, so a file name that itself contains "%@" is
    // not expanded again. A translation without the placeholder comes back unchanged.
    QString text = localized(format);
    const qsizetype at = text.indexOf(QLatin1StringView("%@"));
    if (at >= 0)
        text.replace(at, 2, value);
    return text;
}

} // namespace

// The order matters: the entry is resolved first, so a refused or cancelled file choice leaves the
// current work untouched; then autosaves are flushed, and what is still unsaved after that is put
// to the user.
void MainWindowVM::openEntry(const HistoryEntry& entry, bool allowPrompt) {
    const std::optional<HistoryEntry> resolved = resolveEntryForOpening(entry, allowPrompt);
    if (!resolved)
        return;
    flushPendingAutosaves();

    bool prompted = false;
    if (hasUnsavedWork()) {
        if (!userDiscardsUnsavedWork())
            return;
        // Reached after the user agreed to discard, which is what lets the entry on screen be
        // loaded again below.
        prompted = true;
    }

    // Recordings branch off before the same-entry check, so choosing the recording already on
    // screen loads it again even without a prompt.
    if (resolved->isVideo()) {
        loadVideoEntry(*resolved);
        return;
    }
    // The entry already on screen is opened again only to drop its unsaved edits.
    if (m_currentEntryId && resolved->id == *m_currentEntryId && !prompted)
        return;
    loadImageEntry(*resolved);
}

bool MainWindowVM::userDiscardsUnsavedWork() {
    // A recording's autosave waits while the user decides, and comes back on Cancel.
    const std::shared_ptr<VideoEditorVM> video = videoEditorOf(m_mode);
    if (video)
        video->cancelPendingAutosave();
    // Without an alert presenter the answer counts as cancel, so unsaved work is kept rather than
    // dropped unasked.
    const MainWindowAlerts::SwitchAnswer answer =
        m_alerts ? m_alerts->askToDiscard(localized("Unsaved annotations"),
                                          localized("Switch to another item? Your current annotations will be discarded."))
                 : MainWindowAlerts::SwitchAnswer::cancel;
    if (answer == MainWindowAlerts::SwitchAnswer::discard)
        return true;
    if (video)
        video->scheduleAutosave();
    return false;
}

// Puts an image entry on screen from the first source that works: an unwritten project, the
// project on disk, then the plain picture. It asks nothing about unsaved work; callers settle that
// beforehand.
void MainWindowVM::loadImageEntry(const HistoryEntry& entry) {
    const QString resolvedFile = m_store.resolvedFileURL(entry);
    // Reading and saving can use different places: when the picture comes from an exported copy,
    // its project is read beside that copy, while autosaves still go beside the library file.
    const QString librarySidecar = projectBeside(m_store.libraryFileURL(entry));
    // The project beside the file that is read: the Save As copy's own project when the
    // library image is gone, so the annotations match the picture under them.
    const QString project = projectBeside(resolvedFile);

    cancelVideoLoad();
    if (const auto& video = videoEditorOf(m_mode))
        video->removeTransientAssets();
    m_isShowingVideo = false;

    // A true result ends the load here, before any project on disk is read.
    if (reinstateUnwrittenProject(entry, resolvedFile))
        return;
    if (pathExists(project)) {
        auto loaded = EditorVM::load(project);
        if (!loaded) {
            AppLogger::log(QStringLiteral("[MainWindowVM] .vesk project load failed; unedited-image fallback blocked: ") +
                               describeErrorChain(loaded.error()),
                           LogLevel::error);
            // An existing project that fails to load does not fall back to the bare picture.
            // Autosave would then be set to the library project's path and could replace the
            // annotations with a project that has none.
            emptyWindow();
            showImageLoadFailedAlert(fileNameOf(project));
            return;
        }
        std::shared_ptr<EditorVM> editor(std::move(*loaded));
        publishCurrentEntryId(entry.id);
        setCurrentEntryFileURL(resolvedFile);
        // A Save As copy that has gone is forgotten, and the project beside the library
        // file says so from now on.
        if (const auto target = m_store.approvedSaveTargetURL(entry); target && !regularFileExists(*target)) {
            // Cleared before the write so the rewritten project carries no target, and before
            // saveTargetPath is read for setUserSavedURL further down.
            editor->setSaveTargetPath(std::nullopt);
            if (auto written = editor->writeDocument(librarySidecar); !written) {
                AppLogger::log(QStringLiteral("[MainWindowVM] Could not rewrite the project without its missing save target: ") +
                                   describeErrorChain(written.error()),
                               LogLevel::warning);
            }
            // Runs even if the rewrite failed: the entry stops naming the missing copy either way.
            m_store.updateEntry(entry.id, true, std::nullopt);
        }
        setUserSavedURL(trustedSaveTarget(editor->saveTargetPath()));
        setMode(editor);
        configureAutosave(librarySidecar);
        AppLogger::log(QStringLiteral("[MainWindowVM] Loaded .vesk project: ") + fileNameOf(project), LogLevel::info);
        return;
    }

    std::optional<QImage> image;
    if (auto bytes = readBoundedFile(resolvedFile, kMaxImageFileBytes))
        image = decodeCheckedImage(*bytes);
    // One check covers a file that cannot be read within the size limit and bytes that do not
    // decode. The entry's id is published after it, so a failed load does not become the current
    // entry.
    if (!image || image->isNull()) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Failed to load history: ") + fileNameOf(resolvedFile), LogLevel::error);
        emptyWindow();
        showImageLoadFailedAlert(fileNameOf(resolvedFile));
        return;
    }
    publishCurrentEntryId(entry.id);
    setCurrentEntryFileURL(resolvedFile);
    // A picture without a project has no recorded save target, so the next Save goes through the
    // Save As panel.
    setUserSavedURL(std::nullopt);
    setMode(std::make_shared<EditorVM>(std::move(*image)));
    configureAutosave(librarySidecar);
}

// True means an entry was handed to openEntry, not that it opened: the user may still cancel
// there. An empty library, a zero offset or a step past either end beeps and returns false.
bool MainWindowVM::navigateHistory(int offset) {
    const std::vector<HistoryEntry> entries = m_store.entries();
    if (entries.empty() || offset == 0) {
        m_beeper.beep();
        return false;
    }
    const auto count = static_cast<qint64>(entries.size());
    // Stays empty when nothing is on screen or when the current id is not in the library's list.
    std::optional<qint64> current;
    if (m_currentEntryId) {
        for (qint64 i = 0; i < count; ++i) {
            if (entries[static_cast<std::size_t>(i)].id == *m_currentEntryId) {
                current = i;
                break;
            }
        }
    }
    // With five entries and index 2 current, an offset of -1 gives 1. With no current entry, a
    // negative offset starts at index 4 and a positive one at 0, whatever its size. There is no
    // wrap-around: index 4 plus 1 is rejected below.
    const qint64 target = current ? *current + offset : (offset < 0 ? count - 1 : 0);
    if (target < 0 || target >= count) {
        m_beeper.beep();
        return false;
    }
    openEntry(entries[static_cast<std::size_t>(target)], true);
    return true;
}

bool MainWindowVM::openHistoryEntry(int index) {
    const std::vector<HistoryEntry> entries = m_store.entries();
    // The sign is tested before the cast, since a negative index turned into std::size_t would
    // become a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        m_beeper.beep();
        return false;
    }
    openEntry(entries[static_cast<std::size_t>(index)], true);
    return true;
}

void MainWindowVM::showFileNotFoundAlert(const QString& name) {
    warn(localized("File not found"), filledIn("%@ no longer exists at the expected location.", name));
}

void MainWindowVM::showImageLoadFailedAlert(const QString& fileName) {
    warn(localized("Couldn't load image"), filledIn("Failed to read %@. The file may be corrupted or unreadable.", fileName));
}

} // namespace vesk
