// An export in a process of its own, for what a test process cannot do to itself:
//
//   export_video_session_child fsize <bytes> <source> <seconds> <output>
//       exports the first <seconds> of <source> under RLIMIT_FSIZE (a real EFBIG)
//   export_video_session_child unprivileged <source> <seconds> <output>
//       exports as the unprivileged user when run as root (file permissions apply)
//
// Prints every line that reaches the system log, then "result completed", "result
// cancelled" or "result failed".

#include "export/video/VideoExportSession.h"
#include "foundation/AppLogger.h"
#include "media/MediaReader.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace vesk;

namespace {

bool exportFrom(char** argv) {
    AppLogger::shared().setSystemLogWriter([](SystemLogType, const QString& record) {
        std::printf("%s\n", record.toUtf8().constData());
        std::fflush(stdout);
    });
    VideoExportJob job;
    job.sourcePath = QString::fromLocal8Bit(argv[0]);
    job.destination = QString::fromLocal8Bit(argv[2]);
    const double seconds = std::atof(argv[1]);
    VideoExportCompositionInputs in;
    in.keptRanges = {{0, seconds}};
    in.movieLength = in.duration = seconds;
    job.composition = *buildComposition(in);
    auto reader = media::MediaReader::open(job.sourcePath);
    if (!reader)
        return false;
    job.renderSize = (*reader)->naturalSize();
    for (const media::AudioTrackInfo& track : (*reader)->audioTracks())
        job.audio.push_back({track.streamIndex, {}});
    reader->reset();
    QFuture<VideoExportResult> future = VideoExportSession::run(job);
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const ExportOutcome outcome = future.result().outcome;
    std::printf("result %s\n", outcome.completed ? "completed" : outcome.cancelled ? "cancelled" : "failed");
    std::fflush(stdout);
    return outcome.completed;
}

} // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("fsize") && argc == 6) {
        const rlim_t bytes = std::strtoull(argv[2], nullptr, 10);
        rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        // Without this the kernel ends the process at the limit instead of failing the write.
        std::signal(SIGXFSZ, SIG_IGN);
        QCoreApplication app(argc, argv);
        exportFrom(argv + 3);
        return 0;
    }
    if (mode == QLatin1String("unprivileged") && argc == 5) {
        // Before any thread exists, so the forked child may start its own.
        test::runWithoutRootPrivileges([&] {
            QCoreApplication app(argc, argv);
            return exportFrom(argv + 2);
        });
        return 0;
    }
    std::fprintf(stderr, "usage: export_video_session_child fsize <bytes> <source> <seconds> <output>\n"
                         "       export_video_session_child unprivileged <source> <seconds> <output>\n");
    return 2;
}
