#pragma once

#include "foundation/Error.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <vector>

namespace vesk {

// The stamps the user imported: one folder holding an image file per stamp and an
// "index.json" that lists them with their labels. The list is loaded when the store is
// made, changes only by import and removal, and is announced by customStampsChanged().
// Only images inside this folder are ever drawn by stamp layers. Used on the main thread.
class CustomStampMgr : public QObject {
    Q_OBJECT

public:
    struct CustomStamp {
        QString id;       // a UUID in text form
        QString filename; // always id + ".png", whatever the image format
        QString label;    // name shown for the stamp
        bool operator==(const CustomStamp&) const = default;
    };

    // The store of the program, in defaultFolder(), made on first use.
    static CustomStampMgr& shared();
    // "$XDG_DATA_HOME/vesk/Stamps" (the generic data location).
    static QString defaultFolder();

    // Creates `folder` with its parents (a failure leaves an empty store), removes the
    // stale temporaries of atomic writes from it and loads its index.
    explicit CustomStampMgr(const QString& folder, QObject* parent = nullptr);

    const std::vector<CustomStamp>& customStamps() const { return m_stamps; }
    const QString& dir() const { return m_dir; }
    QString indexPath() const;
    // Where the stamp's image lives.
    QString imagePath(const CustomStamp& stamp) const;

    // Replaces the list with the sound entries of the index file; a missing, oversized or
    // undecodable index gives an empty list. Entries are kept only with a UUID id seen
    // for the first time, a file name of exactly id + ".png" lying directly in the folder
    // (links included) and an existing file.
    void loadIndex();
    // Writes the list to the index file atomically. An index file that the last load
    // found but could not use is first renamed to "index.json.damaged" (or
    // "index.json.damaged-2" and on when that is taken), so its stamps can still be
    // recovered, and the user is told once where it is (UserNotices); when it cannot be
    // moved, nothing is written (writeNoPermission).
    Result<void> saveIndex();
    // Copies the image file at `path` (at most 256 MiB, bytes unchanged) into the folder
    // under a new id and adds it, labelled by the file's name without its extension.
    // Errors: those of the bounded read; FileError::readCorruptFile for data that is no
    // image; the write's and the index save's own (then nothing is left behind).
    Result<CustomStamp> importStamp(const QString& path);
    // Removes the first stamp with this id and then its image; an unknown id does nothing.
    // FileError::writeNoPermission for an entry whose file name would leave the folder.
    // The index is saved before the image goes, so a failed save leaves both in place.
    Result<void> removeStamp(const QString& id);
    // True for a path strictly inside the folder, after removing "." and ".." components,
    // expanding a leading "~" and resolving symbolic links; false for the folder itself.
    bool isInsideStampsFolder(const QString& path) const;

signals:
    void customStampsChanged();

private:
    void setStamps(std::vector<CustomStamp> stamps);

    QString m_dir;
    bool m_keepUnreadableIndex = false;
    std::vector<CustomStamp> m_stamps;
};

std::size_t qHash(const CustomStampMgr::CustomStamp& stamp, std::size_t seed = 0) noexcept;

} // namespace vesk
