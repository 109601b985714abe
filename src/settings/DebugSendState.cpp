/*
 * Derives the send button and the status line from the inputs alone, keeping no state. The two are
 * worked out separately, so a failure can be shown while the button waits out the cool-down.
 */
#include "settings/DebugSendState.h"

#include "foundation/Localization.h"

namespace vesk {

DebugSendState debugSendState(const DebugSendInputs& in) {
    DebugSendState state;
    if (in.isSending)
        state.buttonToolTip = localized("Sending...");
    else if (in.cooldownSeconds > 0)
        state.buttonToolTip = QString::number(in.cooldownSeconds) + u's';
    else
        state.buttonToolTip = localized("Send debug logs");
    // A pending crash report is worth sending even when this run has logged nothing.
    state.buttonEnabled = in.cooldownSeconds == 0 && !in.isSending && (in.hasLogs || in.hasPendingReport);

    // The first match wins: a code hides a failure, and a failure hides a pending report.
    if (in.sentCode) {
        state.status = localized("Debug logs sent. Code: %1").arg(*in.sentCode);
        state.tone = DebugSendState::Tone::success;
    } else if (in.sendFailed) {
        state.status = localized("Failed to send debug logs. Pending crash logs are kept for retry.");
        state.tone = DebugSendState::Tone::failure;
    } else if (in.hasPendingReport) {
        // The tone keeps its default, secondary.
        state.status = localized("Crash logs are waiting to be sent.");
    }
    return state;
}

} // namespace vesk
