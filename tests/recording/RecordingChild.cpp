// A process that records, for the tests that end a recording the hard way: killed
// while it records, or writing under a file size limit until the writer fails.
//
//   recording_child start <folder> <x,y,w,h>         prints "started <file>" or "failed <error>" and ends
//   recording_child kill <folder> <x,y,w,h> [fps] [sound] [cursor]
//                                                    prints "recording <file>" after 4 s, waits to be killed;
//                                                    30 fps unless told, system audio with "sound", the
//                                                    application's cursor telemetry with "cursor"
//   recording_child efbig <folder> <x,y,w,h> <bytes>  records; 2 s in, limits the file size (RLIMIT_FSIZE)
//                                                     to `bytes` beyond what the movie holds then and prints
//                                                     "limit <size>"; stops when asked to and prints
//                                                     "stop-requested <domain>", then "result ..."

#include "RecordingTestSupport.h"

#include "recording/live/LiveRecordingParts.h"
#include "recording/values/RecordingGeometry.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace vesk;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args[1];
    const QStringList r = args[3].split(QLatin1Char(','));
    const QRect area(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt());
    // Without this the kernel ends the process at a file size limit instead of failing the write.
    if (mode == QLatin1String("efbig"))
        std::signal(SIGXFSZ, SIG_IGN);
    test::RecordingLibrary library(args[2]);
    const bool kill = mode == QLatin1String("kill");
    ScreenRecordingSvc::Environment env = library.environment();
    // The live parts wrap the frame source, so they come before the recorder.
    std::unique_ptr<LiveRecordingParts> live = kill && args.mid(4).contains(QStringLiteral("cursor")) ? std::make_unique<LiveRecordingParts>(env) : nullptr;
    ScreenRecordingSvc recorder(env);
    if (live)
        live->installInto(recorder);
    RecordingOptions options;
    options.systemAudioEnabled = kill && args.mid(4).contains(QStringLiteral("sound"));
    options.fps = kill && args.size() > 4 && args[4].toInt() > 0 ? args[4].toInt() : 30;
    recorder.setOptions(options);
    const std::uint32_t display = [&] {
        auto displays = ScreenRecordingSvc::sessionEnvironment().screens->displays();
        return displays && !displays->empty() ? displays->front().id : 0u;
    }();
    const QRectF yUp = RecordingGeometry::flipVertically(QRectF(area), QGuiApplication::primaryScreen()->geometry().height());

    QObject::connect(&recorder, &ScreenRecordingSvc::stopRequested, &app, [&](std::optional<Error> reason) {
        std::printf("stop-requested %s\n", reason ? qPrintable(reason->domain) : "none");
        std::fflush(stdout);
        recorder.stop().then(&app, [&](ScreenRecordingSvc::StopResult result) {
            std::printf("result main=%s recovery=%s\n", result.mainURL ? qPrintable(*result.mainURL) : "none",
                        result.recoveryURLs.empty() ? "none" : qPrintable(result.recoveryURLs.front()));
            std::fflush(stdout);
            app.quit();
        });
    }, Qt::SingleShotConnection);
    recorder.start(display, yUp).then(&app, [&](Result<QString> started) {
        if (!started) {
            std::printf("failed %s code=%d %s\n", qPrintable(started.error().domain), started.error().code,
                        qPrintable(started.error().description));
            std::fflush(stdout);
            app.exit(4);
            return;
        }
        if (mode == QLatin1String("start")) {
            std::printf("started %s\n", qPrintable(*started));
            std::fflush(stdout);
            recorder.stop().then(&app, [&](ScreenRecordingSvc::StopResult) { app.quit(); });
            return;
        }
        if (mode == QLatin1String("efbig")) {
            // The limit comes once the movie holds its first fragments, whose size depends
            // on how many frames a loaded machine managed in them: what was written before
            // the limit then always plays.
            QTimer::singleShot(2000, &app, [&app, path = *started, room = args.value(4).toULongLong()] {
                const rlim_t bytes = rlim_t(QFileInfo(path).size()) + room;
                const rlimit limit{bytes, bytes};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    app.exit(3);
                    return;
                }
                std::printf("limit %llu\n", static_cast<unsigned long long>(bytes));
                std::fflush(stdout);
            });
        }
        if (mode == QLatin1String("kill")) {
            // Long enough for a keyframe interval (2 s) and several fragments.
            QTimer::singleShot(4000, &app, [path = *started] {
                std::printf("recording %s\n", qPrintable(path));
                std::fflush(stdout);
            });
        }
    });
    return app.exec();
}
