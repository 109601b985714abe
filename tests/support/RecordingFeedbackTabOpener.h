#pragma once

#include "support/tickets/FeedbackTabOpener.h"

namespace vesk::test {

// Stands in for the settings window: counts the times it was asked to show the feedback tab.
class RecordingFeedbackTabOpener final : public FeedbackTabOpener {
public:
    void showFeedbackTab() override { ++shown; }
    int shown = 0;
};

} // namespace vesk::test
