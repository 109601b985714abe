#pragma once

#include "foundation/Error.h"

#include <QString>

#include <sys/types.h>

namespace vesk {

// The file a recording writes, whose name the library reserved by creating it empty
// and exclusively. Opened without following a link and remembered by device and inode,
// so that undoing a failed start deletes that file and never one that took its place.
// Locked (flock, exclusive) for as long as its descriptor is open, in this object or in
// the writer it was handed to: a movie of the library's naming that nobody holds locked
// is one whose recorder has ended.
class ReservedMovieFile {
public:
    ReservedMovieFile() = default;
    // Opens `path` for writing: a regular, still empty file, never through a link.
    static Result<ReservedMovieFile> open(const QString& path);
    // Creates `path` new and empty: never an existing file, never through a link.
    static Result<ReservedMovieFile> create(const QString& path);
    ReservedMovieFile(ReservedMovieFile&& other) noexcept;
    ReservedMovieFile& operator=(ReservedMovieFile&& other) noexcept;
    ~ReservedMovieFile();

    const QString& path() const { return m_path; }
    // Hands the open descriptor over (to the writer, which closes it); -1 once taken.
    int takeDescriptor();
    // Deletes the file at the path when it is still the one opened here. True when it
    // is gone.
    bool removeIfUnchanged() const;

private:
    static Result<ReservedMovieFile> openWith(const QString& path, int flags);

    QString m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace vesk
