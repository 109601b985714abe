// The recorder as a process of its own, so the benchmark can pin it to two cores and
// read its CPU time as it reads ffmpeg's.
//
//   recording_bench_recorder <folder> <x,y,w,h> <seconds> <fps> <system audio 0|1>
//
// Records the rectangle (root pixels of the primary display) for the given time, stops,
// and prints "movie <path> frames=<n> skipped=<n> noFreeBuffer=<n>".

#include "recording/ScreenRecordingSvc.h"
#include "recording/values/RecordingGeometry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace vesk;

namespace {

// The first free "rec-N.mp4" in the folder, reserved by creating it, as the library does.
Result<QString> reserve(const QString& folder) {
    for (int n = 0;; ++n) {
        const QString path = QDir(folder).filePath(QStringLiteral("rec-%1.mp4").arg(n));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return fail(posixError(errno));
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    const QString folder = args[1];
    const QStringList r = args[2].split(QLatin1Char(','));
    const QRect area(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt());
    const int seconds = args[3].toInt();

    ScreenRecordingSvc::Environment env = ScreenRecordingSvc::sessionEnvironment();
    env.makeRecordingURL = [folder](const QDateTime&) { return reserve(folder); };
    ScreenRecordingSvc recorder(env);
    RecordingOptions options;
    options.fps = args[4].toInt();
    options.systemAudioEnabled = args[5] == QLatin1String("1");
    recorder.setOptions(options);
    auto displays = env.screens ? env.screens->displays() : Result<std::vector<DisplayInfo>>(fail(Error()));
    if (!displays || displays->empty())
        return 3;
    const QRectF yUp = RecordingGeometry::flipVertically(QRectF(area), QGuiApplication::primaryScreen()->geometry().height());

    recorder.start(displays->front().id, yUp).then(&app, [&](Result<QString> started) {
        if (!started) {
            std::fprintf(stderr, "start failed: %s\n", qPrintable(started.error().description));
            app.exit(4);
            return;
        }
        QTimer::singleShot(seconds * 1000, &app, [&] {
            const ScreenRecordingSvc::FrameClockCounts running = recorder.frameClockCounts();
            recorder.stop().then(&app, [&, running](ScreenRecordingSvc::StopResult result) {
                const ScreenRecordingSvc::FrameClockCounts counts = recorder.frameClockCounts();
                std::printf("movie %s frames=%lld skipped=%lld noFreeBuffer=%lld\n",
                            result.mainURL ? qPrintable(*result.mainURL) : "none", (long long)counts.framesAppended,
                            (long long)counts.skippedTicks, (long long)counts.noFreeBuffer);
                std::fflush(stdout);
                (void)running;
                app.quit();
            });
        });
    });
    return app.exec();
}
