#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

class FolderListing;
class SameFolderTest;

// One item of the capture library, as "index.json" stores it. Image captures hold a bare
// file name in `filename`; recordings hold the movie's full path there (and the webcam
// movie's in `webcamFileName`).
struct HistoryEntry {
    static constexpr qint64 kMaxPixelSide = 262'144;

    // A UUID in text form; new entries get the upper-case form without braces.
    QString id;
    QString filename;
    // id + ".jpg", the file name of the entry's thumbnail.
    QString thumbnailName;
    // The raw value of the capture mode ("area", "record", …); not examined on reading.
    QString mode;
    // UTC; the index keeps whole seconds only.
    QDateTime createdAt;
    qint64 widthPx = 0;
    qint64 heightPx = 0;
    QStringList tags;
    // "image" or "video".
    QString mediaType = QStringLiteral("image");
    std::optional<double> durationSec;
    // A project file (".vesk" or ".vesk-video") lies beside the media file.
    bool hasVeskSidecar = false;
    // Absolute path of the copy the user saved elsewhere with Save As.
    std::optional<QString> saveTargetPath;
    std::optional<QString> webcamFileName;

    bool operator==(const HistoryEntry&) const = default;

    bool isVideo() const { return mediaType == QLatin1String("video"); }

    // The entry's library file: `filename` itself when it is absolute, else the file of
    // that name in `saveDirectory`.
    QString libraryFilePath(const QString& saveDirectory) const;

    // The extensions a save target of this entry may have: "mp4" for recordings, the
    // image extensions otherwise.
    const QSet<QString>& allowedSaveTargetExtensions() const;

    // `saveTargetPath` when it is a well-formed save target: absolute, without NUL and
    // with one of the allowed extensions.
    std::optional<QString> wellFormedSaveTarget() const;

    // Whether the index may hold this entry: its id is a UUID not yet in `seenIDs`, its
    // media type is known, its sizes and duration are in range, and its library file
    // lies directly inside `saveDirectory` with the media type's extension. An accepted
    // entry's UUID joins `seenIDs`.
    bool isValidIndexEntry(QSet<QUuid>& seenIDs, const QString& saveDirectory) const;
    // The same with the save folder's test made once for a whole list.
    bool isValidIndexEntry(QSet<QUuid>& seenIDs, const QString& saveDirectory, const SameFolderTest& inSaveDirectory) const;
};

// The entries that pass isValidIndexEntry, in their order, against one set of seen ids.
// With a listing of the save folder, names are looked up in it rather than on the disk.
std::vector<HistoryEntry> filterValidIndexEntries(const std::vector<HistoryEntry>& entries, const QString& saveDirectory,
                                                  const FolderListing* listing = nullptr);

// A new identifier: the upper-case UUID text without braces.
QString makeHistoryEntryId();

} // namespace vesk
