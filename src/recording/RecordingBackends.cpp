// The screen and sound a recording takes in this session.
#include "capture/ScreenCaptureSvc.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseMonitorCapture.h"
#include "platform/x11/X11FrameSource.h"
#include "recording/FrameBudget.h"
#include "recording/ScreenRecordingSvc.h"

namespace vesk {

ScreenRecordingSvc::Environment ScreenRecordingSvc::sessionEnvironment() {
    Environment env;
    env.screens = sessionScreenSource();
    if (env.screens && env.screens->backendName() == QLatin1StringView("x11")) {
        env.makeFrameSource = [](std::uint32_t displayId, const QRect& area) -> Result<std::unique_ptr<FrameSource>> {
            x11::X11FrameSource::Options options;
            options.ringSize = recordingFramesInFlight(area.size());
            auto source = x11::X11FrameSource::open({}, displayId, area, options);
            if (!source)
                return fail(source.error());
            return std::unique_ptr<FrameSource>(std::move(*source));
        };
    }
    env.makeSystemAudioSource = []() -> Result<std::unique_ptr<AudioCaptureSource>> {
        auto context = pulse::PulseContext::connect(QStringLiteral("Vesk"));
        if (!context)
            return fail(context.error());
        return std::unique_ptr<AudioCaptureSource>(std::make_unique<pulse::PulseMonitorCapture>(*context));
    };
    env.clock = &SystemClock::shared();
    env.timers = &SystemClock::shared();
    return env;
}

} // namespace vesk
