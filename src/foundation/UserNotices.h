#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace vesk {

// Something the user must hear of even though no window of ours asked: a file that could
// not be written, a damaged file kept aside. The application hands each to the desktop's
// notification server; until it has installed its sink, notices wait here, so one raised
// while the program starts (a damaged index read at launch) is not lost.
//
// GUI thread only.
struct UserNotice {
    QString summary;
    QString body;
};

class UserNotices {
public:
    using Sink = std::function<void(const UserNotice&)>;

    static UserNotices& shared();

    // Delivers `notice` to the sink, or keeps it for the sink installed next.
    void post(UserNotice notice);
    // Installs the sink (none takes it away) and hands it what waited.
    void setSink(Sink sink);

private:
    Sink m_sink;
    std::vector<UserNotice> m_waiting;
};

} // namespace vesk
