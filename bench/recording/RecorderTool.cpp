// The recorder as a process of its own, so the benchmark can pin it to two cores and
// read its CPU time as it reads ffmpeg's.
//
//   recording_bench_recorder [options] <folder> <x,y,w,h> <seconds> <fps> <system audio 0|1> [microphone source]
//
// With a microphone source (the sound server's name of it) the microphone goes on too.
// Records the rectangle (root pixels of the primary display) for the given time, stops,
// and prints "movie <path> frames=<n> skipped=<n> noFreeBuffer=<n>". On the way it prints
// "started <ms>" when start() has finished and "first-frame <ms>" when the first frame
// was handed to the encoder, both counted from the call of start().
//
// Options:
//   --live             the application's live parts as the recorder's ports (cursor
//                      telemetry, halo, trail and click ripples drawn into the frames,
//                      the keep-out of our own windows), and a window of our own shown
//                      inside the rectangle before the start, at --window; prints
//                      "cursor points=<n> clicks=<n>" from the cursor file at the end
//   --window x,y,w,h   where that window goes (root pixels; default 1300,400,400,300),
//                      filled with #ff00ff, the colour the benchmark looks for
//   --fragment-ms <n>  a new movie fragment at least this often; 0: at keyframes only
//   --encoder-delay-ms <n>
//                      the longest the encoder may hold a frame; 0: its preset's own
// The last two default to the application's crash bound.

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/VideoStore.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/devices/PulseMicrophonePort.h"
#include "recording/live/LiveRecordingParts.h"
#include "recording/values/RecordingGeometry.h"
#include "video/CursorTelemetry.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

using namespace vesk;

namespace {

QRect rectFrom(const QString& text) {
    const QStringList r = text.split(QLatin1Char(','));
    return QRect(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt());
}

// A top-level of the recorder's own inside the recorded rectangle, for the keep-out to
// take out of the frames.
class OwnWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0xff, 0x00, 0xff)); }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption liveOption(QStringLiteral("live"));
    const QCommandLineOption windowOption(QStringLiteral("window"), {}, QStringLiteral("x,y,w,h"), QStringLiteral("1300,400,400,300"));
    const QCommandLineOption fragmentOption(QStringLiteral("fragment-ms"), {}, QStringLiteral("ms"));
    const QCommandLineOption delayOption(QStringLiteral("encoder-delay-ms"), {}, QStringLiteral("ms"));
    parser.addOptions({liveOption, windowOption, fragmentOption, delayOption});
    if (!parser.parse(app.arguments()))
        return 2;
    const QStringList args = parser.positionalArguments();
    if (args.size() != 5 && args.size() != 6)
        return 2;
    const QString folder = args[0];
    const QRect area = rectFrom(args[1]);
    const int seconds = args[2].toInt();
    const bool live = parser.isSet(liveOption);

    // Named by the library in the folder given, with settings of its own.
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("defaults.json")));
    Cfg cfg(defaults, folder);
    VideoStore store(cfg);
    ScreenRecordingSvc::Environment env = ScreenRecordingSvc::sessionEnvironment();
    env.makeRecordingURL = [&store](const QDateTime& date) { return store.makeRecordingURL(date); };
    // The live parts wrap the frame source, so they come before the recorder is made.
    std::unique_ptr<LiveRecordingParts> liveParts = live ? std::make_unique<LiveRecordingParts>(env) : nullptr;
    ScreenRecordingSvc recorder(env);
    RecordingOptions options;
    options.fps = args[3].toInt();
    options.systemAudioEnabled = args[4] == QLatin1String("1");
    options.recordCursorHaloEnabled = live;
    options.recordCursorTrailEnabled = live;
    options.recordClickRippleEnabled = live;
    if (parser.isSet(fragmentOption))
        options.crashBound.fragmentInterval = std::chrono::milliseconds(parser.value(fragmentOption).toInt());
    if (parser.isSet(delayOption))
        options.crashBound.maxEncoderDelay = std::chrono::milliseconds(parser.value(delayOption).toInt());
    PulseMicrophonePort microphone;
    if (args.size() == 6) {
        options.microphoneEnabled = true;
        options.selectedMicDeviceId = args[5];
        RecordingPorts ports;
        ports.microphone = &microphone;
        recorder.setPorts(ports);
    }
    if (liveParts)
        liveParts->installInto(recorder);
    recorder.setOptions(options);
    auto displays = env.screens ? env.screens->displays() : Result<std::vector<DisplayInfo>>(fail(Error()));
    if (!displays || displays->empty())
        return 3;
    const QRectF yUp = RecordingGeometry::flipVertically(QRectF(area), QGuiApplication::primaryScreen()->geometry().height());

    std::optional<OwnWindow> ownWindow;
    if (live) {
        ownWindow.emplace();
        ownWindow->setFlag(Qt::FramelessWindowHint);
        ownWindow->setGeometry(rectFrom(parser.value(windowOption)));
        ownWindow->show();
        // On the screen before the start, so the keep-out meets it there.
        const QDeadlineTimer deadline(10000);
        while (!ownWindow->isExposed() && !deadline.hasExpired())
            app.processEvents(QEventLoop::AllEvents, 10);
        if (!ownWindow->isExposed()) {
            std::fprintf(stderr, "own window never shown\n");
            return 5;
        }
    }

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
                if (live && result.mainURL) {
                    const CursorTelemetry cursor = CursorTelemetry::read(CursorTelemetry::pathForMovie(*result.mainURL));
                    std::printf("cursor points=%zu clicks=%zu\n", cursor.points.size(), cursor.clicks.size());
                }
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
