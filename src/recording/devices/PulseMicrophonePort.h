#pragma once

#include "recording/RecordingPorts.h"

#include <cstdint>
#include <memory>

namespace vesk {

namespace pulse {
class PulseContext;
class PulseMonitorCapture;
} // namespace pulse

struct MicrophoneSourceWatch;

// The microphone through the sound server: a source that is not a monitor, recorded as
// 48 kHz stereo float with times on CLOCK_MONOTONIC, like the system audio. A source
// that goes away while it records ends the microphone's sound with one log line.
class PulseMicrophonePort final : public MicrophonePort {
public:
    PulseMicrophonePort();
    ~PulseMicrophonePort() override;

    bool start(const std::optional<QString>& deviceId, BufferCallback onBuffer) override;
    void stop() override;

private:
    std::shared_ptr<pulse::PulseContext> m_context;
    std::unique_ptr<pulse::PulseMonitorCapture> m_capture;
    std::shared_ptr<MicrophoneSourceWatch> m_watch;
};

} // namespace vesk
