// Deleting library entries from the main window: the entry on screen gives way to its
// older neighbour, else its newer one, else nothing.
#include "app/model/MainWindowVM.h"

#include "foundation/Localization.h"
#include "library/HistoryStore.h"
#include "video/model/VideoEditorVM.h"

namespace vesk {

std::optional<HistoryEntry> MainWindowVM::neighbourEntry(const HistoryEntry& entry, const std::vector<HistoryEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id != entry.id)
            continue;
        if (i + 1 < entries.size())
            return entries[i + 1];
        if (i >= 1)
            return entries[i - 1];
        return std::nullopt;
    }
    return std::nullopt;
}

void MainWindowVM::deleteEntry(const HistoryEntry& entry) {
    const bool onScreen = m_currentEntryId && *m_currentEntryId == entry.id;
    const std::vector<HistoryEntry> entries = m_store.entries();

    // The autosaves and a running load go only once the store has let the entry go: a
    // refused deletion leaves the window as it was, still saving what the user edits.
    if (!m_store.deleteEntry(entry)) {
        warn(localized("Failed to delete capture"), localized("Could not delete the file. Check disk permissions and try again."));
        return;
    }
    if (!onScreen)
        return;

    stopImageAutosave();
    if (const auto& video = videoEditorOf(m_mode))
        video->cancelPendingAutosave();
    cancelVideoLoad();
    const std::optional<HistoryEntry> followUp = entries.size() < 2 ? std::nullopt : neighbourEntry(entry, entries);
    if (!followUp) {
        emptyWindow();
        return;
    }
    // The unsaved work belonged to the deleted entry: no prompt, no access panel.
    if (followUp->isVideo())
        loadVideoEntry(*followUp);
    else
        loadImageEntry(*followUp);
}

void MainWindowVM::deleteCurrentEntry() {
    if (!m_currentEntryId)
        return;
    if (const auto entry = entryWithId(*m_currentEntryId))
        deleteEntry(*entry);
}

} // namespace vesk
