/*
 * Hands closures to one pool of its own, created at first use, so size estimates take no threads
 * from Qt's global pool.
 */
#include "export/EstimateWorkers.h"

#include "foundation/BackgroundPriority.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace vesk {
namespace {

QThreadPool& estimatePool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool; // lives as long as the process; threads end when idle
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("vesk.export.estimate"));
        // Clearing first drops work still queued, so shutdown waits only for the closures already
        // running.
        qAddPostRoutine([] {
            pool->clear();
            pool->waitForDone();
        });
        return p;
    }();
    return *pool;
}

} // namespace

void runEstimateWork(std::function<void()> work) {
    estimatePool().start([work = std::move(work)] {
        lowerThisThreadToBackground();
        work();
    });
}

} // namespace vesk
