/*
 * Decides which entries the library index may hold and where their media files lie. The path built
 * from an entry and the save folder feeds the folder and extension tests, and the ids accepted so
 * far are carried in a set that the caller owns. Filtering a list walks it in order with one such
 * set and one folder test, so an earlier accepted entry wins over a later duplicate.
 */
#include "library/HistoryEntry.h"

#include "foundation/FileRules.h"
#include "library/LibraryPaths.h"

#include <cmath>

namespace vesk {

QString HistoryEntry::libraryFilePath(const QString& saveDirectory) const {
    if (filename.startsWith(QLatin1Char('/')))
        return filename;
    QString folder = saveDirectory;
    // Trailing slashes go but a lone one stays: "/shots//" with "a.png" gives "/shots/a.png", and
    // "/" gives "/a.png".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder == QLatin1String("/") ? folder + filename : folder + QLatin1Char('/') + filename;
}

const QSet<QString>& HistoryEntry::allowedSaveTargetExtensions() const {
    static const QSet<QString> movieExtensions{QStringLiteral("mp4")};
    return isVideo() ? movieExtensions : allowedImageFileExtensions();
}

std::optional<QString> HistoryEntry::wellFormedSaveTarget() const {
    return validatedFileURL(saveTargetPath, allowedSaveTargetExtensions());
}

bool HistoryEntry::isValidIndexEntry(QSet<QUuid>& seenIDs, const QString& saveDirectory) const {
    return isValidIndexEntry(seenIDs, saveDirectory, SameFolderTest(saveDirectory));
}

bool HistoryEntry::isValidIndexEntry(QSet<QUuid>& seenIDs, const QString& saveDirectory,
                                     const SameFolderTest& inSaveDirectory) const {
    const auto uuid = parseUuidText(id);
    if (!uuid || seenIDs.contains(*uuid))
        return false;
    if (mediaType != QLatin1String("image") && mediaType != QLatin1String("video"))
        return false;
    if (widthPx < 0 || widthPx > kMaxPixelSide || heightPx < 0 || heightPx > kMaxPixelSide)
        return false;
    if (durationSec) {
        // The whole part must fit a signed 64-bit integer.
        constexpr double kTwoToThe63 = 9223372036854775808.0;
        // Both comparisons are false for NaN, so finiteness is tested as well; 2^63 itself is
        // already out of range, hence >=.
        if (!std::isfinite(*durationSec) || *durationSec < 0 || std::trunc(*durationSec) >= kTwoToThe63)
            return false;
    }
    if (!filename.startsWith(QLatin1Char('/')) && !isSafeFileName(filename))
        return false;
    const QString file = libraryFilePath(saveDirectory);
    // An absolute filename skipped the name check above, so this test is what confines it to the
    // save folder.
    if (!inSaveDirectory.contains(file))
        return false;
    const QString extension = pathExtension(file).toLower();
    if (extension != (isVideo() ? QLatin1String("mp4") : QLatin1String("png")))
        return false;
    // Recorded only after every check has passed, so a rejected entry does not block a later valid
    // one with the same id.
    seenIDs.insert(*uuid);
    return true;
}

std::vector<HistoryEntry> filterValidIndexEntries(const std::vector<HistoryEntry>& entries, const QString& saveDirectory,
                                                  const FolderListing* listing) {
    std::vector<HistoryEntry> accepted;
    accepted.reserve(entries.size());
    QSet<QUuid> seen;
    seen.reserve(qsizetype(entries.size()));
    const SameFolderTest inSaveDirectory(saveDirectory, listing);
    for (const HistoryEntry& entry : entries) {
        if (entry.isValidIndexEntry(seen, saveDirectory, inSaveDirectory))
            accepted.push_back(entry);
    }
    return accepted;
}

QString makeHistoryEntryId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace vesk
