#pragma once

#include "recording/ScreenRecordingSvc.h"

#include <memory>

namespace vesk {

class CursorTelemetryRecorder;
class KeepOutMask;
class LiveFrameOverlays;
class OwnWindowKeepOut;

namespace x11 {
class X11PointerProbe;
class XcbConnection;
} // namespace x11

// The parts of a recording that watch the desktop while it runs: the cursor telemetry
// and the overlays it feeds, and on X11 the keep-out of our own windows. Made for one
// recorder and living as long as it.
class LiveRecordingParts {
public:
    // Prepares `env` (before the recorder is made from it): on X11 its frames pass the
    // keep-out mask.
    explicit LiveRecordingParts(ScreenRecordingSvc::Environment& env);
    ~LiveRecordingParts();
    LiveRecordingParts(const LiveRecordingParts&) = delete;
    LiveRecordingParts& operator=(const LiveRecordingParts&) = delete;

    // Installs the parts as the recorder's ports; the overlays follow its options at
    // each start.
    void installInto(ScreenRecordingSvc& service);

    CursorTelemetryRecorder* cursor() const { return m_cursor.get(); }
    LiveFrameOverlays* overlays() const { return m_overlays.get(); }
    OwnWindowKeepOut* keepOut() const { return m_keepOut.get(); }

private:
    ScreenRecordingSvc* m_service = nullptr;
    TimerFactory* m_timers = nullptr;
    std::shared_ptr<x11::XcbConnection> m_connection;
    std::shared_ptr<KeepOutMask> m_mask;
    std::unique_ptr<x11::X11PointerProbe> m_pointer;
    std::unique_ptr<CursorTelemetryRecorder> m_cursor;
    std::unique_ptr<LiveFrameOverlays> m_overlays;
    std::unique_ptr<OwnWindowKeepOut> m_keepOut;
};

} // namespace vesk
