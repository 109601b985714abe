#include "export/ImageExportSizeEstimator.h"

#include "export/ByteCountingDevice.h"
#include "export/EstimateWorkers.h"
#include "export/ImageExport.h"
#include "export/pixels/ImageExportError.h"
#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"

#include <QCoreApplication>
#include <QPointer>

namespace vesk {

ImageExportSizeEstimator::ImageExportSizeEstimator(Encoder encoder, ImageSource imageSource,
                                                   std::chrono::nanoseconds debounce, TimerFactory& timers,
                                                   QObject* parent)
    : QObject(parent), m_encoder(std::move(encoder)), m_imageSource(std::move(imageSource)), m_debounce(debounce) {
    m_debounceTimer = timers.createTimer(this, [this] {
        // The request waited out its debounce; a newer request or close() since would
        // have replaced or dropped it.
        std::optional<Request> request = std::exchange(m_debounced, std::nullopt);
        if (!request || m_closed || request->generation != m_generation)
            return;
        m_pending = std::move(request);
        startNextIfIdle();
    });
}

ImageExportSizeEstimator::~ImageExportSizeEstimator() = default;

Result<qint64> ImageExportSizeEstimator::countExportBytes(const QImage& image, const ImageExportOptions& options) {
    ByteCountingDevice counter;
    if (auto encoded = encodeExportImage(image, options, counter); !encoded)
        return fail(encoded.error());
    return counter.size();
}

void ImageExportSizeEstimator::request(const ImageExportOptions& options, bool immediate) {
    if (m_closed)
        return;
    const ImageExportOptions normal = options.normalizedForEstimate();
    // The estimate on its way, or shown already, answers this request.
    if (m_latest && *m_latest == normal)
        return;
    m_latest = normal;
    ++m_generation;
    m_pending.reset();
    publish(State::calculating(m_lastBytes));

    m_debounceTimer->stop();
    m_debounced.reset();
    if (!immediate && m_debounce > std::chrono::nanoseconds::zero()) {
        m_debounced = Request{normal, m_generation};
        m_debounceTimer->start(m_debounce);
        return;
    }
    m_pending = Request{normal, m_generation};
    startNextIfIdle();
}

void ImageExportSizeEstimator::close() {
    m_closed = true;
    ++m_generation;
    m_pending.reset();
    m_latest.reset();
    m_debounceTimer->stop();
    m_debounced.reset();
    publish(State::idle());
}

void ImageExportSizeEstimator::publish(State state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void ImageExportSizeEstimator::startNextIfIdle() {
    if (m_inFlight || m_closed || !m_pending)
        return;
    const Request request = *std::exchange(m_pending, std::nullopt);
    m_inFlight = true;

    // On the GUI thread: the save panel's source renders the final image the first time.
    std::optional<QImage> image = m_imageSource ? m_imageSource() : std::nullopt;
    if (!image || image->isNull()) {
        // Still delivered later, as an encode's outcome would be, so the order of events
        // is the same whatever failed.
        QMetaObject::invokeMethod(
            this, [this, generation = request.generation] { finish(generation, fail(toError(ImageExportError::renderFailed))); },
            Qt::QueuedConnection);
        return;
    }

    QPointer<ImageExportSizeEstimator> self(this);
    runEstimateWork([self, encoder = m_encoder, image = std::move(*image), request]() mutable {
        Result<qint64> result = encoder(image, request.options);
        image = QImage(); // let go of the pixels here, not in the GUI thread's queue
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), generation = request.generation, result = std::move(result)] {
                if (self)
                    self->finish(generation, result);
            },
            Qt::QueuedConnection);
    });
}

void ImageExportSizeEstimator::finish(quint64 generation, const Result<qint64>& result) {
    m_inFlight = false;
    if (m_closed)
        return;
    if (generation == m_generation) {
        if (!result) {
            AppLogger::log(QStringLiteral("[ImageExport] File size estimate failed: ") + describeErrorChain(result.error()),
                           LogLevel::error);
            publish(State::failed());
        } else {
            m_lastBytes = *result;
            publish(State::ready(*result));
        }
    }
    // A request that waited meanwhile goes next.
    startNextIfIdle();
}

} // namespace vesk

#include "moc_ImageExportSizeEstimator.cpp"
