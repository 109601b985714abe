#include "export/ExportWork.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>

namespace vesk {

QFuture<ExportOutcome> finishedExport(ExportOutcome outcome) {
    QPromise<ExportOutcome> promise;
    promise.start();
    promise.addResult(outcome);
    promise.finish();
    return promise.future();
}

QFuture<ExportOutcome> keepingAlive(QFuture<ExportOutcome> future, std::shared_ptr<void> owner) {
    auto promise = std::make_shared<QPromise<ExportOutcome>>();
    promise->start();
    QFuture<ExportOutcome> kept = promise->future();
    // The watcher lives on the GUI thread, so the owner is released there. The finish
    // notice of the returned future is queued before the release, so the completion
    // that ends the sheet still finds the owner.
    auto* watcher = new QFutureWatcher<ExportOutcome>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<ExportOutcome>::finished, watcher,
                     [watcher, promise, owner = std::move(owner)]() mutable {
                         const QFuture<ExportOutcome> done = watcher->future();
                         // A work that ended without an outcome failed.
                         promise->addResult(done.resultCount() > 0 ? done.result() : ExportOutcome::failure());
                         promise->finish();
                         watcher->deleteLater();
                         QMetaObject::invokeMethod(
                             QCoreApplication::instance(), [owner = std::move(owner)] {}, Qt::QueuedConnection);
                     });
    watcher->setFuture(std::move(future));
    return kept;
}

} // namespace vesk
