#pragma once

#include "app/model/MainWindowAlerts.h"

namespace vesk {

// The main window's alerts as application-modal message boxes with the warning icon.
class MessageBoxMainWindowAlerts final : public MainWindowAlerts {
public:
    void showWarning(const QString& message, const QString& informativeText) override;
    SwitchAnswer askToDiscard(const QString& message, const QString& informativeText) override;
};

} // namespace vesk
