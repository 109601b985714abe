#include "app/EngineRecordingPort.h"

#include "foundation/AppLogger.h"
#include "recording/ScreenRecordingSvc.h"

namespace vesk {

EngineRecordingPort::EngineRecordingPort(ScreenRecordingSvc& engine, QObject* parent)
    : RecordingCommandPort(parent), m_engine(engine) {
    connect(&m_engine, &ScreenRecordingSvc::stateChanged, this, &RecordingCommandPort::stateChanged);
}

RecordingState EngineRecordingPort::state() const { return m_engine.state(); }
void EngineRecordingPort::pause() { m_engine.pause(); }
void EngineRecordingPort::resume() { m_engine.resume(); }

void EngineRecordingPort::stop() {
    AppLogger::log(QStringLiteral("[AppDelegate] Recording stop is not available yet"), LogLevel::warning);
}

} // namespace vesk

#include "moc_EngineRecordingPort.cpp"
