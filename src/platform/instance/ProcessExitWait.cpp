/*
 * Opens a pidfd for the process and sleeps in poll() on it, going round again only when a signal
 * cuts the sleep short.
 */
#include "platform/instance/ProcessExitWait.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk {

bool waitForProcessExit(pid_t pid, std::chrono::milliseconds limit) {
    if (pid <= 0)
        return true;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means the process is already gone; other failures only mean it cannot be watched.
    if (fd < 0)
        return errno == ESRCH;
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    for (;;) {
        // A signal 4000 ms into a 10000 ms limit leaves 6000 ms for the next poll.
        const auto left = std::max<qint64>(0, limit.count() - clock.elapsed());
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        if (ready > 0) {
            ended = true;
            break;
        }
        if (ready == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return ended;
}

} // namespace vesk
