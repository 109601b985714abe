// Recordings in the main window.
#include "app/model/MainWindowVM.h"

#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/Localization.h"
#include "library/HistoryStore.h"

namespace vesk {

bool MainWindowVM::isCurrentMediaVideo() const {
    if (m_currentEntryId) {
        if (const auto entry = entryWithId(*m_currentEntryId))
            return entry->mediaType == QLatin1String("video");
    }
    return mode() == MainWindowMode::video;
}

void MainWindowVM::loadVideoEntry(const HistoryEntry& entry) {
    AppLogger::log(QStringLiteral("[MainWindowVM] Opening recordings is not available yet: ") + entry.filename, LogLevel::warning);
    m_beeper.beep();
}

void MainWindowVM::showVideoLoadFailedAlert(const QString& fileName) {
    QString text = localized("Failed to read video metadata for %@. The file may be corrupted or unreadable.");
    text.replace(QLatin1StringView("%@"), fileName);
    warn(localized("Couldn't load video"), text);
}

void MainWindowVM::cancelVideoLoad() {
    if (!m_videoLoadTask)
        return;
    *m_videoLoadTask->cancelled = true;
    m_videoLoadTask->duration.cancel();
}

} // namespace vesk
