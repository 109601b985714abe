#pragma once

#include <QFuture>
#include <QImage>

#include <chrono>
#include <optional>

namespace vesk {

// What frame registration asks of the scroll session that runs it. GUI thread.
class RegistrationHost {
public:
    virtual ~RegistrationHost() = default;

    // The user's commands, read at the checkpoints of a registration.
    virtual bool isCancelled() const = 0;
    virtual bool isFinishRequested() const = 0;
    // A new frame of the area at the current scroll position, or nothing when none could be
    // taken.
    virtual QFuture<std::optional<QImage>> recaptureAtSamePosition() = 0;
    // Finishes after `delay` on the session's timer; an interrupted wait may finish early or
    // be cancelled, and either counts as finished.
    virtual QFuture<void> wait(std::chrono::nanoseconds delay) = 0;
};

} // namespace vesk
