#pragma once

#include "export/ExportOutcome.h"

#include <QFuture>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace vesk {

// What an export work gets from the sheet it runs under.
struct ExportSheetHandle {
    // Lives until the work has returned; a work that reports progress from a worker
    // thread delivers it queued to this object's (the GUI) thread.
    QObject* context = nullptr;
    // GUI thread only: moves the sheet's bar (0…1).
    std::function<void(double)> progress;
    // Any thread: true once the user pressed Cancel.
    std::function<bool()> isCancelled;
};

// A long export: started on the GUI thread, it finishes its future with its outcome.
using ExportWork = std::function<QFuture<ExportOutcome>(const ExportSheetHandle&)>;

// Export sheets running in the whole application (0 or 1). GUI thread only.
int activeExportSheetCount();

// Runs `work` under a window-modal sheet on `window` showing `title`, a progress bar and
// Cancel. Only one sheet runs at a time: while one runs, a request beeps and reports
// (false, true) at once. Cancel closes the sheet at once and tells the work through its
// query; the work decides when to stop. The count drops and `completion` runs (on the
// GUI thread, once) only when the work has returned, with its outcome as it is.
void presentExportProgressSheet(QWidget* window, const QString& title, ExportWork work,
                                std::function<void(ExportOutcome)> completion);

// The same for a copy of the edited video: on completion "vesk.didCopyImage" is posted,
// a failure beeps, a cancellation does nothing; a busy refusal only beeps.
void presentExportProgressSheet(QWidget* window, const QString& title, ExportWork work);

// The built-in completion of the copy variant.
void exportSheetCopyCompletion(ExportOutcome outcome);

} // namespace vesk
