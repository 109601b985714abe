#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace vesk {

// Carries a level that an audio thread produces up to a hundred times a second to the GUI
// thread without queueing a hundred events: the producer stores the latest value and
// posts one delivery only while none is pending, so the GUI sees the newest value once
// per turn of its loop however fast the producer runs. With a minimum interval the
// deliveries are further held to one per interval, latest wins, by a single-shot timer
// that the first value after a quiet spell arms. A value that is not finite arrives as 0
// (another program can play NaN samples into the monitored output).
class LatestValueRelay : public QObject {
    Q_OBJECT
public:
    explicit LatestValueRelay(std::chrono::milliseconds minimumInterval = std::chrono::milliseconds(0),
                              QObject* parent = nullptr);

    // Any thread.
    void push(float value);
    // GUI thread: the values given to delivered() so far.
    long long deliveries() const { return m_deliveries; }

signals:
    void delivered(float value);

private:
    void take();   // GUI thread: the pending value has arrived
    void emitLatest();

    std::atomic<float> m_latest{0.0f};
    std::atomic<bool> m_posted{false};
    QTimer m_interval;
    long long m_deliveries = 0;
};

} // namespace vesk
