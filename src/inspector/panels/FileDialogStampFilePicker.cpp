/*
 * Shows a file dialog and hands the chosen path to a completion. pickPng() returns at once; the
 * dialog deletes itself on close and answers through its finished signal. Both that signal and the
 * dialog's destruction lead to one shared completion, which is emptied by the first answer.
 */
#include "inspector/panels/FileDialogStampFilePicker.h"

#include "foundation/Localization.h"

#include <QFileDialog>

#include <memory>
#include <utility>

namespace vesk {

void FileDialogStampFilePicker::pickPng(const QString& prompt, std::function<void(std::optional<QString>)> completion) {
    auto* dialog = new QFileDialog(nullptr, localized("Import a custom PNG stamp"));
    dialog->setObjectName(QStringLiteral("stampImportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The portal's dialog filters by the MIME type, Qt's own by the pattern.
    dialog->setMimeTypeFilters({QStringLiteral("image/png")});
    dialog->setNameFilter(localized("PNG images (*.png)"));
    dialog->setLabelText(QFileDialog::Accept, prompt);

    // finished() normally answers; a dialog destroyed some other way still answers once.
    auto pending = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(completion));
    const auto finish = [pending](std::optional<QString> path) {
        if (!*pending)
            return;
        // Emptied before the call: the destroyed signal that follows a normal finish, or a nested
        // call, then finds nothing left to run.
        auto answer = std::exchange(*pending, nullptr);
        answer(std::move(path));
    };
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, finish](int result) {
        std::optional<QString> path;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty())
            path = chosen.constFirst();
        finish(path);
    });
    // Connected without the dialog as context and without touching it, since by then it is being
    // torn down.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(std::nullopt); });
    dialog->open();
}

} // namespace vesk
