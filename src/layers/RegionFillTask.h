#pragma once

#include "layers/FloodFill.h"

#include <QFuture>
#include <QImage>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QObject;

namespace vesk {

// A flood fill or global fill run off the GUI thread. The result comes back on the
// receiver's thread; a fill that is cancelled first, or whose receiver is gone, reports
// nothing.
class RegionFillTask {
public:
    using Result = std::optional<FloodFillResult>;
    using Done = std::function<void(Result)>;

    // Starts the fill on the global thread pool; call on `receiver`'s thread. `done` runs
    // there later (never within this call) with the fill's result.
    static std::shared_ptr<RegionFillTask> start(bool globalMode, QImage image, QPointF seed, double tolerance,
                                                 QObject* receiver, Done done);

    // Stops the fill at its next checkpoint; `done` will not be called.
    void cancel() { m_stop.request_stop(); }
    bool isCancelled() const { return m_stop.stop_requested(); }
    // The running computation (for waiting on it at shutdown or in tests).
    QFuture<Result> future() const { return m_future; }

private:
    std::stop_source m_stop;
    QFuture<Result> m_future;
};

} // namespace vesk
