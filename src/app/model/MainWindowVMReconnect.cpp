// Entries whose library file is gone and whose exported copy is no longer approved: the
// user points at the copy once more, which renews the approval.
#include "app/model/MainWindowVM.h"

#include "app/model/ExportedFilePicker.h"
#include "export/ExportTargetAuthorizations.h"
#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "foundation/Localization.h"
#include "library/HistoryStore.h"
#include "library/LibraryPaths.h"

#include <QFileInfo>
#include <QSet>

namespace vesk {
namespace {

// The kinds of file an exported copy of the entry can be, in the order the panel lists
// them.
std::vector<ExportedFilePicker::FileType> exportedFileTypes(const HistoryEntry& entry) {
    if (entry.isVideo())
        return {{localized("MPEG-4 movie"), {QStringLiteral("mp4")}}};
    return {
        {QStringLiteral("PNG"), {QStringLiteral("png")}},
        {QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {QStringLiteral("HEIC"), {QStringLiteral("heic")}},
        {QStringLiteral("TIFF"), {QStringLiteral("tif"), QStringLiteral("tiff")}},
        {QStringLiteral("JPEG 2000"), {QStringLiteral("jp2")}},
        {QStringLiteral("OpenEXR"), {QStringLiteral("exr")}},
        {QStringLiteral("PDF"), {QStringLiteral("pdf")}},
    };
}

} // namespace

bool MainWindowVM::isEntryOpenable(const HistoryEntry& entry) const {
    if (!m_store.hasUnapprovedSaveTarget(entry))
        return m_store.hasReachableFile(entry);
    // The copy may not be read without the user's word; what lies in the library can.
    const QString library = m_store.libraryFileURL(entry);
    if (regularFileExists(library))
        return true;
    return !entry.isVideo() && regularFileExists(pathRemovingExtension(library) + QStringLiteral(".vesk"));
}

std::optional<HistoryEntry> MainWindowVM::resolveEntryForOpening(const HistoryEntry& entry, bool allowPrompt) {
    if (isEntryOpenable(entry) || !m_store.hasUnapprovedSaveTarget(entry))
        return entry;
    if (!allowPrompt || !m_picker)
        return std::nullopt;

    ExportedFilePicker::Request request;
    request.types = exportedFileTypes(entry);
    request.message = localized("Choose the exported file for this item so Vesk can open it. Vesk only reads files you select here.");
    request.prompt = localized("Choose");
    if (const auto preset = validatedFileURL(entry.saveTargetPath, entry.allowedSaveTargetExtensions())) {
        const QFileInfo info(*preset);
        request.directory = info.absolutePath();
        request.fileName = info.fileName();
    }
    const std::optional<QString> chosen = m_picker->chooseExportedFile(request);
    if (!chosen)
        return std::nullopt;
    // Only a file of a kind the panel offered stands for the entry.
    if (!validatedFileURL(chosen, entry.allowedSaveTargetExtensions()))
        return std::nullopt;
    if (!entryWithId(entry.id))
        return std::nullopt;

    QSet<QString> libraryIds;
    for (const HistoryEntry& each : m_store.entries())
        libraryIds.insert(each.id);
    ExportTargetAuthorizations(m_cfg.defaults()).authorize(entry.id, m_store.libraryFileURL(entry), *chosen, libraryIds);
    if (entry.isVideo())
        return m_store.setSaveTarget(entry.id, *chosen);
    return m_store.updateEntry(entry.id, entry.hasVeskSidecar, *chosen);
}

} // namespace vesk
