#pragma once

#include "foundation/Error.h"

#include <QString>

#include <memory>

struct pa_threaded_mainloop;
struct pa_context;

namespace vesk::pulse {

// A connection to the sound server (PulseAudio, or PipeWire through pipewire-pulse) with
// a main loop on a thread of its own. The server named by PULSE_SERVER, else the
// session's. Calls into libpulse on its objects hold the loop's lock (Lock).
class PulseContext {
public:
    static Result<std::shared_ptr<PulseContext>> connect(const QString& applicationName);
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }

    // Holds the main loop's lock for its scope.
    class Lock {
    public:
        explicit Lock(const PulseContext& owner);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

private:
    PulseContext() = default;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
};

namespace PulseError {
inline constexpr const char* kDomain = "vesk.pulse";
// libpulse's error code as an Error: "<doing>: <libpulse's text>".
Error fromCode(int code, const QString& doing);
// The server refused us for lack of access rights.
bool isAccessDenied(const Error& error);
} // namespace PulseError

} // namespace vesk::pulse
