#pragma once

#include "export/video/ExportGeometry.h"
#include "export/video/VideoExportSession.h"
#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The measurement behind the effects panel's size estimate: stretches of the edit encoded
// as the export encodes them (ExportSizeSampler), on a worker of lowered priority, for the
// newest request only. Each request carries a key that stands for everything the movie's
// size depends on; a request with the newest key costs nothing, a new key stops the
// running measurement. A failed measurement is not retried for the same key.
// GUI thread only; the job is made and measured on the worker.
class VideoExportSizeEstimator : public QObject {
    Q_OBJECT
public:
    // Makes the job to measure; on the worker, so it may read files.
    using JobMaker = std::function<Result<VideoExportJob>()>;

    explicit VideoExportSizeEstimator(QObject* parent = nullptr);
    ~VideoExportSizeEstimator() override;

    // The sample for `key` once measured; none while it is measured, after a failure or
    // for another key.
    std::optional<ExportEncodeSample> sample(const QByteArray& key) const;
    // Measures what `makeJob` gives, unless `key` is the newest key already.
    void request(const QByteArray& key, JobMaker makeJob);

signals:
    // The sample of the newest key came.
    void sampled();

private:
    struct Running;
    QByteArray m_key;
    std::optional<ExportEncodeSample> m_sample;
    std::shared_ptr<Running> m_running;
};

} // namespace vesk
