/*
 * Keeps one size measurement at a time: request() replaces the key and the sample and hands the
 * work to a worker, which makes the job, samples it and posts the outcome back through the
 * application object's event loop. `m_running` serves both as the handle that stops a measurement
 * and as its identity, by which a late outcome is recognised and dropped.
 */
#include "export/video/VideoExportSizeEstimator.h"

#include "export/EstimateWorkers.h"
#include "export/video/ExportSizeSampler.h"
#include "foundation/AppLogger.h"

#include <QCoreApplication>
#include <QPointer>

#include <stop_token>

namespace vesk {

struct VideoExportSizeEstimator::Running {
    std::stop_source stop;
};

VideoExportSizeEstimator::VideoExportSizeEstimator(QObject* parent) : QObject(parent) {}

VideoExportSizeEstimator::~VideoExportSizeEstimator() {
    if (m_running)
        m_running->stop.request_stop();
}

std::optional<ExportEncodeSample> VideoExportSizeEstimator::sample(const QByteArray& key) const {
    return key == m_key ? m_sample : std::nullopt;
}

void VideoExportSizeEstimator::request(const QByteArray& key, JobMaker makeJob) {
    if (key == m_key)
        return;
    if (m_running)
        m_running->stop.request_stop();
    m_key = key;
    m_sample.reset();
    // Shared with the worker's lambda, so the stop source stays valid after the estimator is
    // destroyed or has moved on to another run.
    auto running = std::make_shared<Running>();
    m_running = running;
    QPointer<VideoExportSizeEstimator> self(this);
    runEstimateWork([self, running, makeJob = std::move(makeJob)] {
        const std::stop_token stop = running->stop.get_token();
        if (stop.stop_requested())
            return;
        const Result<VideoExportJob> job = makeJob();
        Result<ExportEncodeSample> measured = job ? ExportSizeSampler::sample(*job, {}, stop) : fail(job.error());
        if (!measured && !stop.stop_requested())
            AppLogger::log(QStringLiteral("[VideoEditor] The export's size could not be estimated: ") +
                               describeErrorChain(measured.error()),
                           LogLevel::info);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, running, measured = std::move(measured)] {
                // The `running` captured here keeps its address from being reused, so comparing
                // pointers cannot take an old run for the newest.
                if (!self || self->m_running != running)
                    return; // a newer request replaced this one
                // Cleared before the failure check, so a failed run ends here too, while `m_key`
                // stays set.
                self->m_running.reset();
                if (!measured)
                    return;
                self->m_sample = *measured;
                emit self->sampled();
            },
            Qt::QueuedConnection);
    });
}

} // namespace vesk

#include "moc_VideoExportSizeEstimator.cpp"
