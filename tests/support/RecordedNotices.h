#pragma once

#include "foundation/UserNotices.h"

#include <vector>

namespace vesk::test {

// Takes the user notices for as long as it lives, in place of the desktop's
// notification server.
class RecordedNotices {
public:
    // What earlier tests left waiting is handed over on installing and dropped here.
    RecordedNotices() {
        UserNotices::shared().setSink([this](const UserNotice& notice) { m_notices.push_back(notice); });
        m_notices.clear();
    }
    ~RecordedNotices() { UserNotices::shared().setSink({}); }
    RecordedNotices(const RecordedNotices&) = delete;
    RecordedNotices& operator=(const RecordedNotices&) = delete;

    const std::vector<UserNotice>& all() const { return m_notices; }
    std::size_t size() const { return m_notices.size(); }
    // The bodies, joined, for a quick look at what was said.
    QString text() const {
        QString joined;
        for (const UserNotice& notice : m_notices)
            joined += notice.summary + QStringLiteral(": ") + notice.body + QLatin1Char('\n');
        return joined;
    }

private:
    std::vector<UserNotice> m_notices;
};

} // namespace vesk::test
