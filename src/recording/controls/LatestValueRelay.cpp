/*
 * Hands the newest of a fast stream of floats to the relay's own thread. push stores the value and
 * queues take unless one is pending; take lowers that flag, then emits at once or leaves it to the
 * timer.
 */
#include "recording/controls/LatestValueRelay.h"

#include <cmath>

namespace vesk {

LatestValueRelay::LatestValueRelay(std::chrono::milliseconds minimumInterval, QObject* parent) : QObject(parent) {
    m_interval.setSingleShot(true);
    m_interval.setInterval(minimumInterval);
    connect(&m_interval, &QTimer::timeout, this, &LatestValueRelay::emitLatest);
}

void LatestValueRelay::push(float value) {
    m_latest.store(std::isfinite(value) ? value : 0.0f, std::memory_order_relaxed);
    if (!m_posted.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(this, &LatestValueRelay::take, Qt::QueuedConnection);
}

void LatestValueRelay::take() {
    // Cleared before reading, so a value stored after the read posts a new delivery.
    m_posted.store(false, std::memory_order_release);
    if (m_interval.interval() <= 0) {
        emitLatest();
        return;
    }
    // A running timer is left alone, since restarting it for each value would keep postponing the
    // delivery.
    if (!m_interval.isActive())
        m_interval.start();
}

void LatestValueRelay::emitLatest() {
    ++m_deliveries;
    emit delivered(m_latest.load(std::memory_order_relaxed));
}

} // namespace vesk
