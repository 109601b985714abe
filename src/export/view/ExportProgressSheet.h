#pragma once

#include "export/ExportOutcome.h"
#include "export/ExportWork.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace vesk {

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
