#pragma once

namespace vesk {

// Brings the settings window to the front on its feedback tab, whose list panel then opens
// the ticket of the pending open request. Implemented by the settings window; until one is
// registered with TicketPushSvc, replies are not looked for (nothing could show them).
class FeedbackTabOpener {
public:
    virtual ~FeedbackTabOpener() = default;
    virtual void showFeedbackTab() = 0;
};

} // namespace vesk
