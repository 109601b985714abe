#include "app/alerts/MessageBoxMainWindowAlerts.h"

#include "foundation/Localization.h"

#include <QMessageBox>
#include <QPushButton>

namespace vesk {
namespace {

// No parent: the alert belongs to the application, not to one window, and blocks all.
void prepare(QMessageBox& box, const QString& message, const QString& informativeText) {
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(message);
    box.setText(message);
    box.setInformativeText(informativeText);
    box.setWindowModality(Qt::ApplicationModal);
}

} // namespace

void MessageBoxMainWindowAlerts::showWarning(const QString& message, const QString& informativeText) {
    QMessageBox box;
    prepare(box, message, informativeText);
    QPushButton* ok = box.addButton(localized("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

MainWindowAlerts::SwitchAnswer MessageBoxMainWindowAlerts::askToDiscard(const QString& message, const QString& informativeText) {
    QMessageBox box;
    prepare(box, message, informativeText);
    QPushButton* discard = box.addButton(localized("Discard"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(localized("Cancel"), QMessageBox::RejectRole);
    // As on the other platform, the first button answers Return and Escape cancels.
    box.setDefaultButton(discard);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == discard ? SwitchAnswer::discard : SwitchAnswer::cancel;
}

} // namespace vesk
