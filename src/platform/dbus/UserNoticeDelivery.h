#pragma once

namespace vesk {

class DesktopNotifier;

// Hands every user notice (foundation/UserNotices) to the desktop's notification server
// as a warning, while it lives; notices raised before it was made are sent at once.
// Without a server the notice stays in the log, where UserNotices has put it already.
class UserNoticeDelivery {
public:
    explicit UserNoticeDelivery(DesktopNotifier& notifier);
    ~UserNoticeDelivery();
    UserNoticeDelivery(const UserNoticeDelivery&) = delete;
    UserNoticeDelivery& operator=(const UserNoticeDelivery&) = delete;
};

} // namespace vesk
