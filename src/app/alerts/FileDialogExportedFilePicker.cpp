#include "app/alerts/FileDialogExportedFilePicker.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vesk {

std::optional<QString> FileDialogExportedFilePicker::chooseExportedFile(const Request& request) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowTitle(request.message);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);

    // One filter that takes every offered kind, as the panel allows them all at once.
    QStringList names;
    QStringList patterns;
    for (const FileType& type : request.types) {
        names << type.name;
        for (const QString& extension : type.extensions)
            patterns << QStringLiteral("*.") + extension;
    }
    dialog.setNameFilter(names.join(QStringLiteral(", ")) + QStringLiteral(" (") + patterns.join(u' ') + u')');
    if (request.directory)
        dialog.setDirectory(*request.directory);
    if (request.fileName)
        dialog.selectFile(*request.fileName);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    if (!chosen.exists() || chosen.isDir())
        return std::nullopt;
    return chosen.absoluteFilePath();
}

} // namespace vesk
