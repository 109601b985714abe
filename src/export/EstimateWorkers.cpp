#include "export/EstimateWorkers.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

namespace vesk {
namespace {

QThreadPool& estimatePool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool; // lives as long as the process; threads end when idle
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("vesk.export.estimate"));
        qAddPostRoutine([] {
            pool->clear();
            pool->waitForDone();
        });
        return p;
    }();
    return *pool;
}

void lowerThisThreadsPriority() {
    // Linux keeps niceness per thread; Qt's own thread priorities change nothing under the
    // default scheduling policy.
    thread_local bool lowered = false;
    if (!lowered) {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        lowered = true;
    }
}

} // namespace

void runEstimateWork(std::function<void()> work) {
    estimatePool().start([work = std::move(work)] {
        lowerThisThreadsPriority();
        work();
    });
}

} // namespace vesk
