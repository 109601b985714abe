// The application's recorder: the session's screen, sound, microphone and camera, names
// from the library, and the live parts that watch the desktop while it records.
#include "library/VideoStore.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/devices/PulseMicrophonePort.h"
#include "recording/devices/V4l2CameraPort.h"
#include "recording/live/LiveRecordingParts.h"

namespace vesk {

ScreenRecordingSvc& ScreenRecordingSvc::shared() {
    static ScreenRecordingSvc* recorder = [] {
        Environment env = sessionEnvironment();
        env.makeRecordingURL = [](const QDateTime& date) { return VideoStore::shared().makeRecordingURL(date); };
        // All of these live as long as the recorder.
        static LiveRecordingParts live(env);
        auto* service = new ScreenRecordingSvc(std::move(env));
        static PulseMicrophonePort microphone;
        static V4l2CameraPort camera;
        RecordingPorts ports = service->ports();
        ports.microphone = &microphone;
        ports.camera = &camera;
        service->setPorts(ports);
        live.installInto(*service);
        return service;
    }();
    return *recorder;
}

} // namespace vesk
