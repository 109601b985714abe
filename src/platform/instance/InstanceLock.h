#pragma once

#include "foundation/Error.h"

#include <QString>

#include <optional>

#include <sys/types.h>

namespace vesk {

// The one fact that a Vesk instance runs for this user on this machine: an exclusive lock
// (flock) on "<folder>/instance-<host name>.lock", taken by the instance and held until its
// process ends, however it ends: the kernel lets it go with the process, a kill included.
// So a lock that is held is always a live instance, never the leftover of a dead one, and
// nothing but the process's end frees it. The file names its holder's process id, for
// messages only.
//
// The folder lies in the user's own state folder, not in the runtime folder beside the
// socket: when that one cannot be trusted, the rule of one instance still holds.
class InstanceLock {
public:
    // userStateFolder(), beside the debug logs.
    static QString defaultFolder();

    // Opens (makes when missing: the folder with mode 0700, the file with 0600) the lock
    // file without taking the lock. Refuses a link in the file's place and a file that is
    // not a regular file of this user.
    static Result<InstanceLock> open(const QString& folder);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Closing the file lets the lock go.
    ~InstanceLock();

    // Takes the lock when nobody holds it (nor another open of the file in this process),
    // without waiting, and writes this process's id into the file. True while held.
    bool tryAcquire();
    bool held() const { return m_held; }
    // The process id the holder wrote; absent when none can be read.
    std::optional<pid_t> holder() const;
    QString path() const { return m_path; }

private:
    InstanceLock(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    QString m_path;
    bool m_held = false;
};

} // namespace vesk
