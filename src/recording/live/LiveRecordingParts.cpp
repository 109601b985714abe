/*
 * Adds cursor samples, frame overlays and the covering of our own windows to a recording service.
 * The constructor opens the pointer probe and the X connection and replaces env's frame source
 * factory with a wrapping one, so it has to run before that factory is used. installInto then
 * builds the recorder, the overlays and the keep-out and hands them over as ports. The mask joins
 * both halves: the wrapped sources paint it, and the keep-out is built with the same one.
 */
#include "recording/live/LiveRecordingParts.h"

#include "capture/ScreenCaptureSvc.h"
#include "foundation/AppLogger.h"
#include "platform/x11/X11PointerProbe.h"
#include "platform/x11/XcbConnection.h"
#include "recording/RecordingScreens.h"
#include "recording/live/CursorTelemetryRecorder.h"
#include "recording/live/KeepOutMask.h"
#include "recording/live/LiveFrameOverlays.h"
#include "recording/live/OwnWindowKeepOut.h"

#include <QGuiApplication>

namespace vesk {

namespace {

// Without a known pointer the halo, trail and ripples stay off whatever the options say, while the
// webcam is unaffected. A webcam that goes to its own file gives pictureInPicture = false, even
// when enabled.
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

LiveRecordingParts::LiveRecordingParts(ScreenRecordingSvc::Environment& env) : m_timers(env.timers) {
    // The pointer and our windows are the X server's to tell; elsewhere there is neither.
    // Under Wayland an X server is XWayland, which sees neither the pointer over other
    // applications nor the picture the portal records.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || isWaylandSession())
        return;
    if (auto probe = x11::X11PointerProbe::open())
        m_pointer = std::move(*probe);
    // An empty factory stays empty: wrapped, it would look usable and then throw when called.
    if (!env.makeFrameSource)
        return;
    if (auto opened = x11::XcbConnection::open())
        m_connection = std::move(*opened);
    if (!m_connection)
        return;
    m_mask = std::make_shared<KeepOutMask>();
    // The capture copies the old factory before the assignment replaces it, so inner calls the
    // original and not this wrapper. An error from inner is passed on as it is, and the mask gets
    // no area then.
    env.makeFrameSource = [inner = env.makeFrameSource, mask = m_mask](std::uint32_t displayId,
                                                                       const QRect& area) -> Result<std::unique_ptr<FrameSource>> {
        auto source = inner(displayId, area);
        if (!source)
            return source;
        return std::unique_ptr<FrameSource>(std::make_unique<KeepOutFrameSource>(std::move(*source), mask, area));
    };
}

LiveRecordingParts::~LiveRecordingParts() = default;

void LiveRecordingParts::installInto(ScreenRecordingSvc& service) {
    m_service = &service;
    ScreenRecordingSvc* recorder = &service;
    m_cursor = std::make_unique<CursorTelemetryRecorder>(CursorTelemetryRecorder::Environment{
        .recordingTimeMs = [recorder] { return recorder->recordingTimeMs(); },
        .pointer = m_pointer.get(),
        .mainScreenHeight = [] { return RecordingScreens::snapshot({}).mainScreenHeight(); },
        .spoolFolder = {},
    });
    // The overlays keep a reference to the recorder, so it is built first and must outlive their
    // use.
    m_overlays = std::make_unique<LiveFrameOverlays>(
        *m_cursor, [recorder](const PictureInPictureSlot::Target& target) { return recorder->cameraPicture(target); });
    const bool cursorKnown = m_pointer != nullptr;
    LiveFrameOverlays* overlays = m_overlays.get();
    // Shared so that the flag lives on in the slot after this call returns. A resume finds it true
    // and logs nothing; reaching idle resets it for the next recording.
    auto told = std::make_shared<bool>(false);
    QObject::connect(recorder, &ScreenRecordingSvc::stateChanged, m_cursor.get(),
                     [recorder, overlays, cursorKnown, told](RecordingState state) {
                         if (state == RecordingState::idle)
                             *told = false;
                         if (state != RecordingState::recording)
                             return;
                         const RecordingOptions& options = recorder->options();
                         overlays->configure(overlaySettings(options, cursorKnown));
                         // Once per recording, not again at each resume.
                         if (!cursorKnown && options.drawsCursorOverlays() && !*told) {
                             *told = true;
                             AppLogger::log(QStringLiteral("[Recording] The pointer cannot be followed in this session: no "
                                                           "cursor file, halo, trail or click ripples"),
                                            LogLevel::info);
                         }
                     });
    // Starts from the service's present ports, so those not replaced here keep their values when
    // the set is handed back.
    RecordingPorts ports = service.ports();
    ports.cursorTelemetry = m_cursor.get();
    ports.overlays = m_overlays.get();
    if (m_connection) {
        m_keepOut = std::make_unique<OwnWindowKeepOut>(OwnWindowKeepOut::x11Environment(m_connection, m_mask, m_timers));
        ports.windowExclusion = m_keepOut.get();
    }
    service.setPorts(ports);
}

} // namespace vesk
