// The application's recorder: the session's screen, sound, microphone and camera, names
// from the library.
#include "library/VideoStore.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/devices/PulseMicrophonePort.h"
#include "recording/devices/V4l2CameraPort.h"

namespace vesk {

ScreenRecordingSvc& ScreenRecordingSvc::shared() {
    static ScreenRecordingSvc* recorder = [] {
        Environment env = sessionEnvironment();
        env.makeRecordingURL = [](const QDateTime& date) { return VideoStore::shared().makeRecordingURL(date); };
        auto* service = new ScreenRecordingSvc(std::move(env));
        // The real microphone and camera; both live as long as the recorder.
        static PulseMicrophonePort microphone;
        static V4l2CameraPort camera;
        RecordingPorts ports = service->ports();
        ports.microphone = &microphone;
        ports.camera = &camera;
        service->setPorts(ports);
        return service;
    }();
    return *recorder;
}

} // namespace vesk
