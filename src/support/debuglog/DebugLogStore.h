#pragma once

#include "foundation/Error.h"
#include "support/debuglog/DebugLogSnapshot.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

// The debug logs on disk: "session.json" holds the current run, "pending.json" the report
// of earlier runs that did not end cleanly, both in one private folder. Everything read or
// written passes DebugReportAPI::prepareLogs, so the disk holds redacted ASCII of bounded
// size. The folder may have been tampered with: links are refused, files have a size
// limit, and writes replace files in one rename.
//
// Keeps no state but the folder; every failure is returned, nothing is logged. Its user
// lives on the GUI thread and writes "session.json" from a writer thread of its own: the
// calls need no lock, as long as one file has one writer at a time.
class DebugLogStore {
public:
    static constexpr qint64 kMaxSnapshotBytes = 2'097'152;
    static constexpr const char* kSessionFile = "session.json";
    static constexpr const char* kPendingFile = "pending.json";
    static constexpr const char* kTempPrefix = ".snapshot-";

    // `newId` names the temporary files (a fresh UUID each; tests fix it).
    explicit DebugLogStore(QString directory, std::function<QUuid()> newId = &QUuid::createUuid);

    const QString& directory() const { return m_directory; }
    QString sessionPath() const;
    QString pendingPath() const;

    // The folder exists, is a real directory (not a link) and has mode 0700; it is made,
    // with missing parents, when absent. A link or non-folder there: FileError::writeNoPermission.
    Result<void> ensureDirectory() const;
    // Absent when nothing (or a dangling link) is at `path`. A link, a non-regular file or
    // one over 2 MiB fails (readNoPermission, readCorruptFile) before anything is decoded.
    Result<std::optional<DebugLogSnapshot>> readSnapshot(const QString& path) const;
    // Whether the logs handed to writeSnapshot still need DebugReportAPI::prepareLogs, or
    // are its output already (preparing twice gives the same text, only slower).
    enum class Logs { raw, prepared };
    // Replaces `path` by the prepared snapshot through ".snapshot-<uuid>" (0600, created
    // exclusively, flushed, renamed). A failed write leaves the target as it was.
    Result<void> writeSnapshot(const DebugLogSnapshot& snapshot, const QString& path, Logs logs = Logs::raw) const;
    // Moves an unclean previous run with logs into the pending report (unless it is there
    // already), writes a fresh "session.json" and returns that snapshot.
    Result<DebugLogSnapshot> beginSession(const QString& appVersion) const;
    // Removes "pending.json" when it holds the report of `id`.
    Result<void> clearPending(const QUuid& id) const;

private:
    QString m_directory;
    std::function<QUuid()> m_newId;
};

} // namespace vesk
