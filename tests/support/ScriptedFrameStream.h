#pragma once

#include "capture/scroll/ScrollFrameStream.h"

#include <QFuture>

#include <deque>
#include <functional>
#include <mutex>

namespace vesk::test {

// A frame stream played from a script: frames the test delivers (numbered as a stream
// numbers them) and stills it queues (a failed still when the queue is empty).
class ScriptedFrameStream : public ScrollFrameStream {
public:
    std::deque<std::optional<QImage>> snapshots;
    int snapshotCalls = 0;
    int stopCalls = 0;

    void deliver(const QImage& image) {
        std::lock_guard lock(m_mutex);
        m_latest = ScrollStreamFrame{image, m_latest ? m_latest->sequence + 1 : 1};
    }
    std::optional<ScrollStreamFrame> latestFrame() const override {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    QFuture<std::optional<QImage>> snapshot() override {
        ++snapshotCalls;
        std::optional<QImage> image;
        if (!snapshots.empty()) {
            image = snapshots.front();
            snapshots.pop_front();
        }
        return QtFuture::makeReadyFuture(image);
    }
    QFuture<void> stop() override {
        ++stopCalls;
        return QtFuture::makeReadyFuture();
    }

private:
    mutable std::mutex m_mutex;
    std::optional<ScrollStreamFrame> m_latest;
};

} // namespace vesk::test
