#pragma once

#include "export/ExportOutcome.h"

#include <QFuture>

#include <functional>
#include <memory>

class QObject;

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

// A future already finished with `outcome`.
QFuture<ExportOutcome> finishedExport(ExportOutcome outcome);

// `future`, passed through unchanged, with `owner` kept alive until it has finished: a
// work holds what it renders from while it runs, and lets go of it on the GUI thread in a
// later turn of the event loop, after whoever watches the returned future (the sheet and
// its completion) has been told. Call on the GUI thread.
QFuture<ExportOutcome> keepingAlive(QFuture<ExportOutcome> future, std::shared_ptr<void> owner);

} // namespace vesk
