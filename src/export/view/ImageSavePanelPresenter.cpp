/*
 * Puts the refusal text in a warning box that takes the panel's title, opens without blocking the
 * caller and deletes itself on closing.
 */
#include "export/view/ImageSavePanelPresenter.h"

#include <QMessageBox>

namespace vesk {

void MessageBoxSavePanelPresenter::showRefusal(QWidget* panel, const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Warning, panel ? panel->windowTitle() : QString(), message,
                                QMessageBox::Ok, panel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace vesk
