// A trim in a process of its own, for what a test process cannot do to itself:
//
//   export_video_trim_child fsize <bytes> <source> <start> <end> <output>
//       trims under RLIMIT_FSIZE (a real EFBIG from the kernel)
//   export_video_trim_child unprivileged <source> <start> <end> <output>
//       trims as the unprivileged user when run as root (file permissions apply)
//
// Times are in 1/600 s. Prints every line that reaches the system log, then
// "result true" or "result false".

#include "export/video/VideoTrimmer.h"
#include "foundation/AppLogger.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace vesk;

namespace {

bool trimFrom(char** argv) {
    AppLogger::shared().setSystemLogWriter([](SystemLogType, const QString& record) {
        std::printf("%s\n", record.toUtf8().constData());
        std::fflush(stdout);
    });
    const bool ok = VideoTrimmer::trim(QString::fromLocal8Bit(argv[0]), media::MediaTime{std::atoll(argv[1])},
                                       media::MediaTime{std::atoll(argv[2])}, QString::fromLocal8Bit(argv[3]))
                        .result();
    std::printf("result %s\n", ok ? "true" : "false");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("fsize") && argc == 7) {
        const rlim_t bytes = std::strtoull(argv[2], nullptr, 10);
        rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        // Without this the kernel ends the process at the limit instead of failing the write.
        std::signal(SIGXFSZ, SIG_IGN);
        QCoreApplication app(argc, argv);
        trimFrom(argv + 3);
        return 0;
    }
    if (mode == QLatin1String("unprivileged") && argc == 6) {
        // Before any thread exists, so the forked child may start its own.
        test::runWithoutRootPrivileges([&] {
            QCoreApplication app(argc, argv);
            return trimFrom(argv + 2);
        });
        return 0;
    }
    std::fprintf(stderr, "usage: see the comment at the top of TrimChild.cpp\n");
    return 2;
}
