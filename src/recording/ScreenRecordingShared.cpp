// The application's recorder: the session's screen, sound, microphone and camera, names
// from the library, and the cursor telemetry with the overlays it feeds.
#include "library/VideoStore.h"
#include "platform/x11/X11PointerProbe.h"
#include "recording/RecordingScreens.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/devices/PulseMicrophonePort.h"
#include "recording/devices/V4l2CameraPort.h"
#include "recording/live/CursorTelemetryRecorder.h"
#include "recording/live/LiveFrameOverlays.h"

#include <QGuiApplication>

namespace vesk {

namespace {

LiveFrameOverlays::Settings overlaySettings(const RecordingOptions& options, bool cursorKnown) {
    LiveFrameOverlays::Settings settings;
    settings.halo = cursorKnown && options.recordCursorHaloEnabled;
    settings.trail = cursorKnown && options.recordCursorTrailEnabled;
    settings.ripples = cursorKnown && options.recordClickRippleEnabled;
    settings.pictureInPicture = options.webcamEnabled && !options.webcamSeparateFile;
    settings.webcamScale = options.webcamScale;
    settings.webcamPosition = options.webcamPosition;
    return settings;
}

} // namespace

ScreenRecordingSvc& ScreenRecordingSvc::shared() {
    static ScreenRecordingSvc* recorder = [] {
        Environment env = sessionEnvironment();
        env.makeRecordingURL = [](const QDateTime& date) { return VideoStore::shared().makeRecordingURL(date); };
        auto* service = new ScreenRecordingSvc(std::move(env));
        // The real devices and the live parts; all live as long as the recorder.
        static PulseMicrophonePort microphone;
        static V4l2CameraPort camera;
        // The pointer is read from the X server; elsewhere there is none to sample.
        static std::unique_ptr<x11::X11PointerProbe> pointer = [] {
            if (QGuiApplication::platformName() != QLatin1String("xcb"))
                return std::unique_ptr<x11::X11PointerProbe>();
            auto probe = x11::X11PointerProbe::open();
            return probe ? std::move(*probe) : std::unique_ptr<x11::X11PointerProbe>();
        }();
        static CursorTelemetryRecorder cursor({
            .recordingTimeMs = [service] { return service->recordingTimeMs(); },
            .pointer = pointer.get(),
            .mainScreenHeight = [] { return RecordingScreens::snapshot({}).mainScreenHeight(); },
            .spoolFolder = {},
        });
        static LiveFrameOverlays overlays(cursor, [service] { return service->latestCameraFrame(); });
        QObject::connect(service, &ScreenRecordingSvc::stateChanged, service, [service](RecordingState state) {
            if (state == RecordingState::recording)
                overlays.configure(overlaySettings(service->options(), pointer != nullptr));
        });
        RecordingPorts ports = service->ports();
        ports.microphone = &microphone;
        ports.camera = &camera;
        ports.cursorTelemetry = &cursor;
        ports.overlays = &overlays;
        service->setPorts(ports);
        return service;
    }();
    return *recorder;
}

} // namespace vesk
