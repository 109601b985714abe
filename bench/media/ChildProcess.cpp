#include "ChildProcess.h"

#include <QTemporaryFile>

#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace vesk::bench {

std::optional<ProcessCost> runProcess(const QString& program, const QStringList& arguments) {
    // GNU time runs the program as its own child and reports that child's largest
    // resident set. wait4 on a child of ours would not do: a child keeps the high-water
    // mark of the process it came from across exec, which is ours.
    QTemporaryFile report;
    if (!report.open())
        return std::nullopt;
    std::vector<QByteArray> storage{QByteArrayLiteral("/usr/bin/time"), QByteArrayLiteral("-f"), QByteArrayLiteral("%M"),
                                    QByteArrayLiteral("-o"), report.fileName().toLocal8Bit()};
    storage.push_back(program.toLocal8Bit());
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing to read: ffmpeg takes its standard input for keyboard commands, and the
    // bytes of whatever started the benchmark would reach it as such ("q" ends it early).
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return std::nullopt;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s exited with %d\n", argv[0], WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return std::nullopt;
    }
    const auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    // The report's last line is the figure (earlier lines would be time's own notes).
    const QList<QByteArray> lines = report.readAll().trimmed().split('\n');
    bool ok = false;
    const double peakKilobytes = lines.isEmpty() ? 0 : lines.last().trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // wait4 on time counts the program it waited for: its user and system time.
    return ProcessCost{std::chrono::duration<double>(end - start).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
                       peakKilobytes / 1024.0};
}

} // namespace vesk::bench
