// The screen and sound a recording takes in this session.
#include "capture/ScreenCaptureSvc.h"
#include "platform/pulse/PulseContext.h"
#include "platform/portal/ScreenCastFrameSource.h"
#include "platform/pulse/PulseMonitorCapture.h"
#include "platform/x11/X11FrameSource.h"
#include "recording/FrameBudget.h"
#include "recording/ScreenRecordingSvc.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace vesk {

// Builds the set of factories and clocks the engine works with. The frame source is chosen by the
// backend's name, while the sound factory is the same for both. Nothing is opened here: the X11
// window grab, the portal session and the PulseAudio connection start only when their factory is
// called, and its failure is returned to that caller.
ScreenRecordingSvc::Environment ScreenRecordingSvc::sessionEnvironment() {
    Environment env;
    env.screens = sessionScreenSource();
    if (env.screens && env.screens->backendName() == QLatin1StringView("x11")) {
        env.makeFrameSource = [](std::uint32_t displayId, const QRect& area) -> Result<std::unique_ptr<FrameSource>> {
            x11::X11FrameSource::Options options;
            // The ring follows the size of the recorded area, not of the display: 1920x1080 gives
            // 6 frames, 3840x2160 gives 5.
            options.ringSize = recordingFramesInFlight(area.size());
            auto source = x11::X11FrameSource::open({}, displayId, area, options);
            if (!source)
                return fail(source.error());
            return std::unique_ptr<FrameSource>(std::move(*source));
        };
    } else if (env.screens) {
        // Wayland: the desktop portal shares a monitor, whose PipeWire stream is cropped
        // to the area. The desktop (or the user) chooses the monitor.
        env.makeFrameSource = [screens = env.screens](std::uint32_t displayId, const QRect& area) -> Result<std::unique_ptr<FrameSource>> {
            // Stays empty when the displays cannot be listed or none has this id; the crop below
            // then stays empty too.
            QRect monitor;
            if (auto displays = screens->displays()) {
                for (const DisplayInfo& d : *displays)
                    if (d.id == displayId)
                        monitor = d.geometry;
            }
            // The crop is relative to the monitor's own corner, as the stream shows one monitor.
            // With a monitor at (1920, 0), an area at (2020, 50) becomes (100, 50). An area equal
            // to the monitor needs no crop.
            const QRect crop = monitor.isEmpty() || area == monitor ? QRect() : area.translated(-monitor.topLeft());
            auto source = ScreenCastFrameSource::open(QDBusConnection::sessionBus(), QCoreApplication::instance(), crop,
                                                      monitor.size(), 60);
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
    // Clock and timers are the same shared object, so deadlines and time readings come from one
    // time base.
    env.clock = &SystemClock::shared();
    env.timers = &SystemClock::shared();
    return env;
}

} // namespace vesk
