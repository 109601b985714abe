#pragma once

#include "foundation/Error.h"

#include <QString>

#include <memory>

namespace vesk {

class AtomicFileWriter;

// Puts a finished movie at its destination so that the destination never holds half a
// movie: the movie is written into a hidden temporary file beside the destination
// (makeExportTempURL: ".vesk-export-<UUID>.<extension>", created new, never through a
// link, mode 0666 less the umask), made durable, then renamed onto the destination and
// the folder synced. Until place() succeeds the destination is untouched, and a
// placement given up (destroyed or discarded) removes its temporary file.
//
// A symbolic link at the destination is refused, never followed. An existing file is
// replaced or left alone, as the caller asks. One thread at a time.
class MoviePlacement {
public:
    enum class ExistingTarget {
        // Fail when anything (a file, a folder, a link) is at the destination, both
        // before the movie is written and again at the rename.
        refuse,
        // Replace a file at the destination (it lends its permission bits).
        replace,
    };

    // Errors: FileError::writeFailure with the operating-system error beneath it
    // (EEXIST for a destination that is taken and refused, ENOENT for a missing folder,
    // EACCES or EROFS for one that cannot be written).
    static Result<std::unique_ptr<MoviePlacement>> create(const QString& targetPath, ExistingTarget existing);
    ~MoviePlacement();
    MoviePlacement(const MoviePlacement&) = delete;
    MoviePlacement& operator=(const MoviePlacement&) = delete;

    const QString& targetPath() const;
    const QString& tempPath() const;

    // A descriptor of the temporary file for the writer of the movie (for example
    // MediaWriter::createOnDescriptor, which takes it over); its owner closes it. Every
    // descriptor lent must be closed, or the writer finished, before place().
    Result<int> lendDescriptor();

    // Syncs the temporary file, renames it onto the destination and syncs the folder.
    // On failure the temporary file is removed and the destination left as it was.
    Result<void> place();
    // Removes the temporary file now.
    Result<void> discard();

private:
    MoviePlacement(std::unique_ptr<AtomicFileWriter> file, ExistingTarget existing);

    std::unique_ptr<AtomicFileWriter> m_file;
    ExistingTarget m_existing;
};

} // namespace vesk
