#pragma once

#include <QString>

#include <optional>

namespace vesk {

// What the send button and the status line of the logs page show for the state of the
// debug-log service and the uploader's cool-down.
struct DebugSendInputs {
    bool isSending = false;
    std::optional<int> sentCode;
    bool sendFailed = false;
    bool hasPendingReport = false;
    int cooldownSeconds = 0;
    bool hasLogs = false;
};

struct DebugSendState {
    enum class Tone { secondary, success, failure };
    QString buttonToolTip;
    bool buttonEnabled = false;
    QString status; // empty: the status line is hidden
    Tone tone = Tone::secondary;
};

DebugSendState debugSendState(const DebugSendInputs& inputs);

} // namespace vesk
