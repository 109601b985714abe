/*
 * Runs an export behind a window-modal progress sheet, one at a time. The presenting functions
 * refuse while a sheet is counted, otherwise runSheet opens the dialog, starts the work in a later
 * turn of the event loop and watches its future. Progress and cancellation pass between work and
 * sheet through the handle. The count drops when the work ends, not when the sheet closes, so
 * after Cancel a new export is still refused until the old one has stopped.
 */
#include "export/view/ExportProgressSheet.h"

#include "export/view/Mp4ProgressView.h"
#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"
#include "ui/SystemBeeper.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace vesk {
namespace {

// A plain int, as it is raised and lowered on the GUI thread only: in runSheet and in the
// watcher's finished handler.
int g_activeSheets = 0;

// The sheet: the title as its message, the progress view, one Cancel button.
class ExportProgressDialog final : public QDialog {
public:
    ExportProgressDialog(QWidget* window, const QString& title) : QDialog(window) {
        setWindowTitle(title);
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        auto* message = new QLabel(title, this);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        layout->addWidget(message);
        m_view = new Mp4ProgressView(this);
        layout->addWidget(m_view);
        auto* buttons = new QDialogButtonBox(this);
        // The reject role leads this button to QDialog::reject, the same way Escape takes, so both
        // end in the rejected signal that runSheet listens to.
        m_cancel = buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    Mp4ProgressView* view() const { return m_view; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    Mp4ProgressView* m_view;
    QPushButton* m_cancel;
};

} // namespace

int activeExportSheetCount() { return g_activeSheets; }

// Success is announced, failure beeps, and a cancellation stays silent because the user asked for
// it.
void exportSheetCopyCompletion(ExportOutcome outcome) {
    if (outcome.completed)
        NotificationHub::shared().post(QString::fromLatin1(Notifications::kDidCopyImage));
    else if (!outcome.cancelled)
        appBeeper().beep();
}

namespace {

void runSheet(QWidget* window, const QString& title, ExportWork work, std::function<void(ExportOutcome)> completion) {
    auto* dialog = new ExportProgressDialog(window, title);
    dialog->setObjectName(QStringLiteral("exportProgressSheet"));
    // Shared between the dialog's connection and the handle, so the work can still ask after the
    // dialog is gone.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    ++g_activeSheets;
    // Cancel only sets the flag; the sheet closes, the work runs on until it looks.
    QObject::connect(dialog, &QDialog::rejected, dialog, [cancelled] { cancelled->store(true); });

    // Turns null when the view is destroyed, which makes late progress calls do nothing.
    QPointer<Mp4ProgressView> view = dialog->view();
    ExportSheetHandle handle;
    handle.context = dialog;
    handle.progress = [view](double fraction) {
        if (view)
            view->setProgress(fraction);
    };
    handle.isCancelled = [cancelled] { return cancelled->load(); };

    // On screen before the work can start: the work begins in a later turn of the loop.
    // The sheet may go with its window meanwhile; the count and the completion must not.
    dialog->open();
    QPointer<ExportProgressDialog> sheet(dialog);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sheet, work = std::move(work), handle, completion = std::move(completion)]() mutable {
            // Has no parent on purpose: owned by the dialog it would die with the window, and
            // neither the count nor the completion would be reached. It deletes itself in the
            // handler.
            auto* watcher = new QFutureWatcher<ExportOutcome>();
            QObject::connect(watcher, &QFutureWatcher<ExportOutcome>::finished, watcher, [sheet, watcher, completion] {
                const QFuture<ExportOutcome> future = watcher->future();
                // A future can finish without a result, for instance when it was cancelled, and
                // result() must not be called then. That case is reported as a failure.
                const ExportOutcome outcome = future.resultCount() > 0 ? future.result() : ExportOutcome::failure();
                if (sheet) {
                    sheet->hide();
                    sheet->deleteLater();
                }
                // Lowered before the completion runs, so the completion may present the next
                // sheet.
                g_activeSheets = std::max(0, g_activeSheets - 1);
                watcher->deleteLater();
                if (completion)
                    completion(outcome);
            });
            // The dialog may have been destroyed while this call was queued, and handle.context
            // would then dangle. The application object takes its place.
            if (!sheet)
                handle.context = QCoreApplication::instance();
            // Set only after finished is connected, so that work which is already done is still
            // noticed.
            watcher->setFuture(work(handle));
        },
        Qt::QueuedConnection);
}

} // namespace

// When refused, the completion is called at once, before this function returns, with a
// cancellation. Callers must be ready for both a direct and a later call.
void presentExportProgressSheet(QWidget* window, const QString& title, ExportWork work,
                                std::function<void(ExportOutcome)> completion) {
    if (g_activeSheets > 0) {
        appBeeper().beep();
        if (completion)
            completion(ExportOutcome::cancellation());
        return;
    }
    runSheet(window, title, std::move(work), std::move(completion));
}

void presentExportProgressSheet(QWidget* window, const QString& title, ExportWork work) {
    if (g_activeSheets > 0) {
        appBeeper().beep();
        return;
    }
    runSheet(window, title, std::move(work), exportSheetCopyCompletion);
}

} // namespace vesk
