#include "app/EngineRecordingPort.h"

#include "capture/CaptureMgr.h"
#include "recording/ScreenRecordingSvc.h"

namespace vesk {

EngineRecordingPort::EngineRecordingPort(ScreenRecordingSvc& engine, QObject* parent)
    : RecordingCommandPort(parent), m_engine(engine) {
    connect(&m_engine, &ScreenRecordingSvc::stateChanged, this, &RecordingCommandPort::stateChanged);
}

RecordingState EngineRecordingPort::state() const { return m_engine.state(); }
void EngineRecordingPort::pause() { m_engine.pause(); }
void EngineRecordingPort::resume() { m_engine.resume(); }

// The link's stop ends the take the way the panel's Stop does, and keeps it.
void EngineRecordingPort::stop() { CaptureMgr::shared()._stopRecord(); }

} // namespace vesk

#include "moc_EngineRecordingPort.cpp"
