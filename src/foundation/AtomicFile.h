#pragma once

#include "foundation/Error.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace vesk {

// Writes `data` to `path` so that readers see either the old file or the whole new one:
// a temporary file in the same folder is written, flushed to disk and renamed over the
// target. A symbolic link at `path` is refused rather than written through. New files get
// the usual permissions (0666 less the umask); a replaced file keeps its own.
//
// Errors: FileError::writeOutOfSpace (disk or quota full), writeNoPermission (access,
// read-only file system, symbolic link at the target), writeUnknown otherwise (a path
// with a NUL character among them); the operating-system error is the underlying error.
Result<void> writeFileAtomically(const QString& path, QByteArrayView data);

// The same write in steps, for callers that name the temporary file themselves and stream
// into it (an encoder writing straight to disk rather than into memory first), and that
// check the target again just before it is replaced:
//
//   auto writer = AtomicFileWriter::create(target, temp);  // O_EXCL, the target's mode
//   encode into writer->device() ...                        // random access
//   writer->finish();                                       // flush and fsync
//   writer->commit();                                       // rename, fsync the folder
//
// Until commit() succeeds the target is untouched; a writer destroyed before that removes
// its temporary file. Errors are those of writeFileAtomically. One thread at a time.
class AtomicFileWriter {
public:
    // Creates `tempPath`, which must not exist and should lie in the target's folder (the
    // rename stays on one file system). A link at `targetPath` is refused as by
    // writeFileAtomically; a file there lends its permission bits.
    static Result<std::unique_ptr<AtomicFileWriter>> create(const QString& targetPath, const QString& tempPath);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    const QString& targetPath() const { return m_target; }
    const QString& tempPath() const { return m_temp; }

    // The temporary file, open for reading and writing with seeks, unbuffered.
    QIODevice& device();
    // The error of the first write or seek on device() that failed, so an encoder that only
    // reports "failed" can be told apart from a full disk.
    std::optional<Error> deviceError() const;

    // A duplicate of the temporary file's descriptor (close-on-exec) for a writer that
    // wants a descriptor rather than device(), such as MediaWriter::createOnDescriptor,
    // which takes it over. Its writes land in the same file, which finish() then makes
    // durable; the duplicate's owner closes it. Fails once the file is finished.
    Result<int> lendDescriptor();

    // Makes the written bytes durable and closes the file.
    Result<void> finish();
    // Renames the finished file onto the target (replacing whatever is there without
    // following a link) and makes the rename durable.
    Result<void> commit();
    // The same, but only onto a free name: anything at the target (a file, a folder, a
    // link) fails the commit with EEXIST beneath the error and is left as it is.
    Result<void> commitWithoutReplacing();
    // Removes the temporary file now, reporting a failure (the destructor removes silently).
    Result<void> discard();

private:
    class Device;
    AtomicFileWriter(QString target, QString temp, int fd);
    Result<void> rename(bool replacing);

    QString m_target;
    QString m_temp;
    std::unique_ptr<Device> m_device;
    bool m_done = false; // renamed or discarded
};

// Renames a file that could not be used to `path` + `suffix` (`suffix` + "-2", "-3", …
// when that name is taken) in the same folder, so the user's bytes stay on disk before a
// new file takes its place, and syncs the folder so the rename survives a crash. A name
// already taken is never replaced. Gives the new path, or an empty one when nothing is at
// `path` any more. Error: FileError::writeNoPermission when the file cannot be moved.
Result<QString> moveDamagedFileAside(const QString& path, const QString& suffix = QStringLiteral(".damaged"));

// Removes the temporary files writeFileAtomically left in `folder` when a process died
// between creating and renaming them (".vesk-write-" and twelve letters or digits),
// once they are an hour old: no write of ours takes that long, so none still in progress
// is touched. Only regular files of that exact naming go; links and folders stay.
void removeStaleAtomicWriteTemporaries(const QString& folder, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace vesk
