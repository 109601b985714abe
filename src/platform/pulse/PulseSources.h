#pragma once

#include "foundation/Error.h"
#include "platform/CaptureDevice.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::pulse {

class PulseContext;

// One source of the sound server: a microphone, a line input, or the monitor of an
// output.
struct SourceInfo {
    QByteArray name;
    QString description;
    std::uint32_t index = 0;
    bool isMonitor = false;
};

// The server's sources in its own order. Blocks until the server answered; never call
// it on the GUI thread.
Result<std::vector<SourceInfo>> listSources(PulseContext& context);
// The name of the server's default source; empty when it has none.
Result<QByteArray> defaultSourceName(PulseContext& context);

// The sources that are not monitors, and which of them is recorded when none is chosen:
// the server's default source when it is one of them, else the first.
struct Microphones {
    std::vector<SourceInfo> sources;
    std::optional<std::size_t> defaultIndex;

    // The source whose name is exactly `id`.
    const SourceInfo* find(const QString& id) const;
    const SourceInfo* defaultSource() const { return defaultIndex ? &sources[*defaultIndex] : nullptr; }
};
Result<Microphones> microphones(PulseContext& context);

// The microphones for the recording panel (id = source name, title = description),
// asked of the session's sound server on a worker; empty when it cannot be reached.
QFuture<CaptureDeviceList> listMicrophones();

} // namespace vesk::pulse
