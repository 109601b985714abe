#pragma once

#include <QString>

namespace vesk {

// Shows the editor model's alerts to the user; the application shell supplies one, tests
// supply their own. The model never touches a widget itself.
class EditorAlertPresenter {
public:
    virtual ~EditorAlertPresenter() = default;
    // A modal warning with a message, an informative text and one button; returns once
    // the user has dismissed it. The texts arrive localised.
    virtual void showWarning(const QString& message, const QString& informativeText, const QString& buttonTitle) = 0;
};

} // namespace vesk
