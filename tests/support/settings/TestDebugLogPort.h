#pragma once

#include "foundation/SteadyClock.h"
#include "settings/SettingsPorts.h"

#include <chrono>
#include <cmath>

namespace vesk::test {

// The debug-log service as the settings window meets it, driven by the test: a send
// starts and stays running until the test finishes it; a successful send starts the
// uploader's 60-second cool-down on the given clock.
class TestDebugLogPort final : public DebugLogPort {
public:
    explicit TestDebugLogPort(const SteadyClock& clock) : m_clock(clock) {}

    bool isSending() const override { return m_sending; }
    std::optional<int> sentCode() const override { return m_sentCode; }
    bool sendFailed() const override { return m_failed; }
    bool hasPendingReport() const override { return m_pending; }
    void sendPendingReport(bool includeCurrentSession) override {
        if (m_sending)
            return;
        ++sends;
        lastIncludedCurrentSession = includeCurrentSession;
        m_sending = true;
        m_sentCode.reset();
        m_failed = false;
        emit changed();
    }
    int cooldownRemaining() const override {
        const double left = std::chrono::duration<double>(m_cooldownUntil - m_clock.now()).count();
        return left > 0 ? static_cast<int>(std::ceil(std::min(left, 60.0))) : 0;
    }

    void finishSend(std::optional<int> code) {
        m_sending = false;
        if (code) {
            m_sentCode = code;
            m_pending = false;
            m_cooldownUntil = m_clock.now() + std::chrono::seconds(60);
        } else {
            m_failed = true;
        }
        emit changed();
    }
    void setPending(bool pending) {
        m_pending = pending;
        emit changed();
    }

    int sends = 0;
    bool lastIncludedCurrentSession = false;

private:
    const SteadyClock& m_clock;
    bool m_sending = false;
    std::optional<int> m_sentCode;
    bool m_failed = false;
    bool m_pending = false;
    std::chrono::nanoseconds m_cooldownUntil{0};
};

} // namespace vesk::test
