/*
 * Shows the folder dialog and the refusal alert without blocking; both delete themselves when
 * closed. A pick's answer goes through a completion wrapped by answerOnce, which is called from
 * the dialog's finished signal and again from its destroyed signal.
 */
#include "ui/FileDialogFolderPicker.h"

#include "foundation/Localization.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vesk {

void FileDialogFolderPicker::pickFolder(const QString& prompt, const std::optional<QString>& startDirectory,
                                        Completion done) {
    auto* dialog = new QFileDialog(nullptr, prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, localized("Choose"));
    if (startDirectory)
        dialog->setDirectory(*startDirectory);

    // finished() normally answers; a dialog destroyed some other way still answers once.
    const Completion finish = answerOnce(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, finish](int result) {
        std::optional<QString> folder;
        const QStringList chosen = dialog->selectedFiles();
        // Cancelling, an empty selection and an empty path all answer with no folder.
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty())
            folder = chosen.constFirst();
        finish(folder);
    });
    // Captures only the completion, because by the time destroyed is emitted the object is no
    // longer a usable QFileDialog.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(std::nullopt); });
    dialog->open();
}

void showFolderRefusedAlert(const QString& folder, const QString& reason) {
    auto* alert = new QMessageBox(QMessageBox::Warning, localized("This folder cannot be used"),
                                  localized("Vesk cannot save captures in “%1”.").arg(folder), QMessageBox::Ok);
    alert->setObjectName(QStringLiteral("folderRefusedAlert"));
    // Folder names may contain characters that look like markup, such as "<b>"; plain text shows
    // them literally.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(reason + u'\n' + localized("The save folder was not changed."));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace vesk
