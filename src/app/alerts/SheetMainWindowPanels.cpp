#include "app/alerts/SheetMainWindowPanels.h"

#include "app/alerts/FileTypeFilters.h"
#include "export/view/ImageSavePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace vesk {

QWidget* SheetMainWindowPanels::defaultSheetHost(QWidget* mainWindow) {
    if (mainWindow)
        return mainWindow->window();
    return QApplication::activeWindow();
}

QWidget* SheetMainWindowPanels::host() const { return m_sheetHost ? m_sheetHost() : QApplication::activeWindow(); }

void SheetMainWindowPanels::presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) {
    QWidget* parent = host();
    auto* panel = new ImageSavePanel(setup, nullptr, parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    if (!parent)
        panel->setWindowModality(Qt::ApplicationModal);
    QObject::connect(panel, &QDialog::finished, panel, [panel, answer = std::move(answer)](int result) {
        const QString path = panel->selectedPath();
        answer(result == QDialog::Accepted && !path.isEmpty() ? std::optional<QString>(path) : std::nullopt, panel->model());
    });
    panel->open();
}

void SheetMainWindowPanels::presentOpenPanel(const OpenRequest& request, OpenAnswer answer) {
    QWidget* parent = host();
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(request.message);
    dialog->setNameFilters(fileTypeNameFilters(request.types));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        std::optional<QString> chosen;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            const QFileInfo file(dialog->selectedFiles().constFirst());
            if (file.exists() && !file.isDir())
                chosen = file.absoluteFilePath();
        }
        answer(chosen);
    });
    dialog->open();
}

} // namespace vesk
