#pragma once

#include <QString>

namespace vesk {

// The alerts of the main window model, shown by the application (application-modal
// message boxes) and answered by tests. Texts arrive localised. GUI thread; each call
// returns once the user has answered.
class MainWindowAlerts {
public:
    enum class SwitchAnswer { discard, cancel };

    virtual ~MainWindowAlerts() = default;

    // A warning with one "OK" button.
    virtual void showWarning(const QString& message, const QString& informativeText) = 0;
    // The unsaved-work prompt: "Discard" first, then "Cancel"; closing it cancels.
    virtual SwitchAnswer askToDiscard(const QString& message, const QString& informativeText) = 0;
};

} // namespace vesk
