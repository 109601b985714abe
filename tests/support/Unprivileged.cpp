#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {
namespace {

// True when every other thread of this process sleeps. A forked child has only the
// forking thread: a lock another thread held at that moment (the sanitizer's allocator
// takes some on every allocation) stays locked in the child for ever, and the child's
// first allocation then hangs. Threads that sleep hold none of those locks.
bool otherThreadsSleep() {
    const QString self = QString::number(::gettid());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        if (task == self)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread has ended
        const QByteArray line = stat.readAll();
        // "pid (name) S ...": the name may hold anything, so the state follows the last ')'.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'S')
            return false;
    }
    return true;
}

// Waits, up to a few seconds, until the other threads have slept for a while: work that
// the test itself started (a movie's first frame being decoded, a file being written)
// is done by then.
void waitForQuietThreads() {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(5);
    int quiet = 0;
    while (quiet < 10 && steady_clock::now() < deadline) {
        quiet = otherThreadsSleep() ? quiet + 1 : 0;
        std::this_thread::sleep_for(milliseconds(2));
    }
}

} // namespace

bool runWithoutRootPrivileges(const std::function<bool()>& check) {
    if (::geteuid() != 0)
        return check();
    waitForQuietThreads();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    // A child that still hangs is ended, and the check fails, rather than holding the
    // whole suite until the run's time limit.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(60);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return false;
        if (steady_clock::now() > deadline) {
            std::fprintf(stderr, "The unprivileged child did not finish within 60 s; ended it.\n");
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vesk::test
