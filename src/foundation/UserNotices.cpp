#include "foundation/UserNotices.h"

#include "foundation/AppLogger.h"

namespace vesk {

UserNotices& UserNotices::shared() {
    static UserNotices notices;
    return notices;
}

void UserNotices::post(UserNotice notice) {
    // The log keeps it too, for a report written after the notification has gone.
    AppLogger::log(QStringLiteral("[Notice] ") + notice.summary + QStringLiteral(": ") + notice.body, LogLevel::warning);
    if (m_sink) {
        m_sink(notice);
        return;
    }
    // A start that fails over and over must not grow this without bound.
    constexpr std::size_t kMaxWaiting = 32;
    if (m_waiting.size() < kMaxWaiting)
        m_waiting.push_back(std::move(notice));
}

void UserNotices::setSink(Sink sink) {
    m_sink = std::move(sink);
    if (!m_sink)
        return;
    std::vector<UserNotice> waiting = std::exchange(m_waiting, {});
    for (const UserNotice& notice : waiting)
        m_sink(notice);
}

} // namespace vesk
