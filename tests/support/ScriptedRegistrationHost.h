#pragma once

#include "capture/scroll/stitch/RegistrationHost.h"

#include "WaitUntil.h"

#include <QFuture>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace vesk::test {

// A scroll session as frame registration sees it, played from a script: flags the test
// sets, recaptures it queues (nothing when the queue is empty) and waits that finish at
// once and are recorded.
class ScriptedRegistrationHost : public RegistrationHost {
public:
    bool cancelled = false;
    bool finishRequested = false;
    std::deque<std::optional<QImage>> recaptures;
    int recaptureCalls = 0;
    std::vector<std::chrono::nanoseconds> waits;
    // Runs inside each wait, before it finishes (a key press during the sleep).
    std::function<void()> duringWait;

    bool isCancelled() const override { return cancelled; }
    bool isFinishRequested() const override { return finishRequested; }

    QFuture<std::optional<QImage>> recaptureAtSamePosition() override {
        ++recaptureCalls;
        std::optional<QImage> frame;
        if (!recaptures.empty()) {
            frame = recaptures.front();
            recaptures.pop_front();
        }
        return QtFuture::makeReadyFuture(frame);
    }

    QFuture<void> wait(std::chrono::nanoseconds delay) override {
        waits.push_back(delay);
        if (duringWait)
            duringWait();
        return QtFuture::makeReadyFuture();
    }
};

// The result of a registration future, once the event loop has delivered it.
template <typename T>
T awaitResult(QFuture<T> future) {
    const bool finished = waitUntil([&] { return future.isFinished(); });
    return finished ? future.result() : T{};
}

} // namespace vesk::test
