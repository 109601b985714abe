#include "layers/RegionFillTask.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

std::shared_ptr<RegionFillTask> RegionFillTask::start(bool globalMode, QImage image, QPointF seed, double tolerance,
                                                      QObject* receiver, Done done) {
    auto task = std::make_shared<RegionFillTask>();
    const std::stop_token stop = task->m_stop.get_token();
    task->m_future = QtConcurrent::run(QThreadPool::globalInstance(), [globalMode, image, seed, tolerance, stop] {
        return globalMode ? globalFill(image, seed, tolerance, stop) : floodFill(image, seed, tolerance, stop);
    });
    // The watcher belongs to the receiver: it reports on the receiver's thread and goes
    // with it, so a result never reaches a receiver that no longer exists.
    auto* watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, receiver,
                     [watcher, stop, done = std::move(done)] {
                         watcher->deleteLater();
                         if (!stop.stop_requested() && done)
                             done(watcher->result());
                     });
    watcher->setFuture(task->m_future);
    return task;
}

} // namespace vesk
