/*
 * Shows the image file dialog and the failure alert of the annotation tools without blocking the
 * caller. Both are created on the heap, opened with open() and deleted when they close, so the
 * code after the call runs while they are still on screen. The picked path comes back later
 * through the completion. Callers reach the picker through imageAnnotationPicker(), which prefers
 * an installed replacement.
 */
#include "video/effects/AnnotationDialogs.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "ui/SystemBeeper.h"
#include "video/effects/model/AnnotationAdds.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <utility>

namespace vesk {
namespace {

// An installed picker must stay alive until it is replaced or cleared, since this pointer is used
// without any check of its lifetime.
ImageAnnotationPicker* g_picker = nullptr;

// "*.png" that also finds "X.PNG" and "x.Png": the dialog's filters follow the file
// system's case rules.
QString anyCase(QStringView extension) {
    // Each letter becomes a two-way character class: "png" gives *.[pP][nN][gG].
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension)
        pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    return pattern;
}

} // namespace

void FileDialogImageAnnotationPicker::pickImage(QWidget* anchor, Completion done) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    auto* dialog = new QFileDialog(window, localized("Choose an image annotation."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(localized("Images") + QStringLiteral(" (") + anyCase(u"png") + QLatin1Char(' ') +
                          anyCase(u"jpg") + QLatin1Char(' ') + anyCase(u"jpeg") + QLatin1Char(' ') + anyCase(u"webp") +
                          QLatin1Char(')'));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // finished() normally answers; a dialog destroyed some other way (its window went)
    // still answers, once.
    auto once = std::make_shared<Completion>(std::move(done));
    const auto finish = [once](std::optional<QString> path) {
        // The completion is emptied before it is called, so a second signal, even one arriving
        // while the answer runs, finds nothing to call.
        if (Completion answer = std::exchange(*once, nullptr))
            answer(std::move(path));
    };
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, finish](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // Accepting without a usable path counts as a cancel.
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty())
            finish(chosen.constFirst());
        else
            finish(std::nullopt);
    });
    // After a normal close the dialog is deleted and this runs as well, but finds the completion
    // used up. It must not touch the dialog, whose QFileDialog part is already gone when
    // destroyed() is sent.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(std::nullopt); });
    dialog->open();
}

ImageAnnotationPicker& imageAnnotationPicker() {
    static FileDialogImageAnnotationPicker dialog;
    // The choice is made at each call, so a newly installed picker serves the next request.
    return g_picker ? *g_picker : dialog;
}

void setImageAnnotationPicker(ImageAnnotationPicker* picker) { g_picker = picker; }

void reportAnnotationFailure(QWidget* anchor, const QString& userText, const QString& logText) {
    appBeeper().beep();
    AppLogger::log(logText, LogLevel::warning);
    QWidget* window = anchor ? anchor->window() : nullptr;
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), userText, QMessageBox::NoButton, window);
    alert->addButton(localized("OK"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
}

void reportAnnotationFailure(QWidget* anchor, const AnnotationFailure& failure) {
    reportAnnotationFailure(anchor, failure.userText, failure.logText);
}

} // namespace vesk
