// The recorder as a process of its own, so the benchmark can pin it to two cores and
// read its CPU time as it reads ffmpeg's.
//
//   recording_bench_recorder <folder> <x,y,w,h> <seconds> <fps> <system audio 0|1> [microphone source]
//
// With a microphone source (the sound server's name of it) the microphone goes on too.
// Records the rectangle (root pixels of the primary display) for the given time, stops,
// and prints "movie <path> frames=<n> skipped=<n> noFreeBuffer=<n>". On the way it prints
// "started <ms>" when start() has finished and "first-frame <ms>" when the first frame
// was handed to the encoder, both counted from the call of start().

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/VideoStore.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/devices/PulseMicrophonePort.h"
#include "recording/values/RecordingGeometry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace vesk;


int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 && args.size() != 7)
        return 2;
    const QString folder = args[1];
    const QStringList r = args[2].split(QLatin1Char(','));
    const QRect area(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt());
    const int seconds = args[3].toInt();

    // Named by the library in the folder given, with settings of its own.
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("defaults.json")));
    Cfg cfg(defaults, folder);
    VideoStore store(cfg);
    ScreenRecordingSvc::Environment env = ScreenRecordingSvc::sessionEnvironment();
    env.makeRecordingURL = [&store](const QDateTime& date) { return store.makeRecordingURL(date); };
    ScreenRecordingSvc recorder(env);
    RecordingOptions options;
    options.fps = args[4].toInt();
    options.systemAudioEnabled = args[5] == QLatin1String("1");
    PulseMicrophonePort microphone;
    if (args.size() == 7) {
        options.microphoneEnabled = true;
        options.selectedMicDeviceId = args[6];
        RecordingPorts ports;
        ports.microphone = &microphone;
        recorder.setPorts(ports);
    }
    recorder.setOptions(options);
    auto displays = env.screens ? env.screens->displays() : Result<std::vector<DisplayInfo>>(fail(Error()));
    if (!displays || displays->empty())
        return 3;
    const QRectF yUp = RecordingGeometry::flipVertically(QRectF(area), QGuiApplication::primaryScreen()->geometry().height());

    QElapsedTimer sinceStart;
    QTimer firstFrame;
    firstFrame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&firstFrame, &QTimer::timeout, &app, [&] {
        if (recorder.frameClockCounts().framesAppended < 1)
            return;
        firstFrame.stop();
        std::printf("first-frame %.1f\n", double(sinceStart.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    });
    sinceStart.start();
    firstFrame.start(1);
    recorder.start(displays->front().id, yUp).then(&app, [&](Result<QString> started) {
        if (!started) {
            std::fprintf(stderr, "start failed: %s\n", qPrintable(started.error().description));
            app.exit(4);
            return;
        }
        std::printf("started %.1f\n", double(sinceStart.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        QTimer::singleShot(seconds * 1000, &app, [&] {
            recorder.stop().then(&app, [&](ScreenRecordingSvc::StopResult result) {
                const ScreenRecordingSvc::FrameClockCounts counts = recorder.frameClockCounts();
                std::printf("movie %s frames=%lld skipped=%lld noFreeBuffer=%lld\n",
                            result.mainURL ? qPrintable(*result.mainURL) : "none", (long long)counts.framesAppended,
                            (long long)counts.skippedTicks, (long long)counts.noFreeBuffer);
                std::fflush(stdout);
                app.quit();
            });
        });
    });
    return app.exec();
}
