/*
 * Asks for one existing file in a blocking dialog and returns its absolute path, or nothing when
 * the user cancels or the choice is not a file.
 */
#include "app/alerts/FileDialogExportedFilePicker.h"

#include "app/alerts/FileTypeFilters.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vesk {

// The request must offer at least one type, because the first name filter is taken without a check
// for an empty list.
std::optional<QString> FileDialogExportedFilePicker::chooseExportedFile(const Request& request) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowTitle(request.message);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);

    // One filter that takes every offered kind, as the panel allows them all at once.
    dialog.setNameFilter(fileTypeNameFilters(request.types).constFirst());
    if (request.directory)
        dialog.setDirectory(*request.directory);
    if (request.fileName)
        dialog.selectFile(*request.fileName);

    // exec() runs its own event loop, so other events of the application are still handled before
    // this returns.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    // Checked again after the dialog, since the file can be gone by the time it closes.
    if (!chosen.exists() || chosen.isDir())
        return std::nullopt;
    return chosen.absoluteFilePath();
}

} // namespace vesk
