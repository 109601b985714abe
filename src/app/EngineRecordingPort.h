#pragma once

#include "app/shell/RecordingCommandPort.h"

namespace vesk {

class ScreenRecordingSvc;

// The recording engine as the URL commands and the tray see it.
class EngineRecordingPort final : public shell_model::RecordingCommandPort {
    Q_OBJECT
public:
    explicit EngineRecordingPort(ScreenRecordingSvc& engine, QObject* parent = nullptr);

    RecordingState state() const override;
    void pause() override;
    void resume() override;
    // The stop of a recording belongs to the capture coordinator's recording road, which
    // comes with the recording set-up; until then no recording can be running, and a stop
    // says so.
    void stop() override;

private:
    ScreenRecordingSvc& m_engine;
};

} // namespace vesk
