#pragma once

#include "export/ImageExportFormat.h"
#include "foundation/Error.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class Timer;
class TimerFactory;

// How many bytes the exported file will have with the options chosen right now. It
// encodes the final image for real, in memory, and publishes the count. Option changes
// come in bursts (a dragged quality slider), so requests are debounced, one encode runs at
// a time off the GUI thread, only the newest waiting request survives, and each request
// carries a generation number: a result that arrives after a newer request, or after
// close(), is dropped.
//
// Requests whose normalised options (ImageExportOptions::normalizedForEstimate) equal the
// newest accepted ones cost nothing, which also means a failed estimate is not retried
// for the same options. GUI thread only; only the encoder runs elsewhere, on a thread of
// lowered priority, and it touches nothing here.
class ImageExportSizeEstimator : public QObject {
    Q_OBJECT
public:
    // The published result.
    struct State {
        enum class Kind { idle, calculating, ready, failed };
        Kind kind = Kind::idle;
        // calculating: the last successful count, if any; ready: the count.
        std::optional<qint64> bytes;

        static State idle() { return {}; }
        static State calculating(std::optional<qint64> previous) { return {Kind::calculating, previous}; }
        static State ready(qint64 bytes) { return {Kind::ready, bytes}; }
        static State failed() { return {Kind::failed, std::nullopt}; }
        bool operator==(const State&) const = default;
    };

    // Encodes the image with the options and returns the byte count; called on a worker
    // thread, so it must not touch GUI-thread state.
    using Encoder = std::function<Result<qint64>(const QImage&, const ImageExportOptions&)>;
    // Gives the image to encode, on the GUI thread; absent when it cannot be rendered.
    using ImageSource = std::function<std::optional<QImage>()>;

    // `timers` makes the debounce timer and must outlive the estimator.
    ImageExportSizeEstimator(Encoder encoder, ImageSource imageSource, std::chrono::nanoseconds debounce,
                             TimerFactory& timers, QObject* parent = nullptr);
    ~ImageExportSizeEstimator() override;

    // The encoder of the save panel: the export encoding of the options, counted by a
    // ByteCountingDevice so no encoded copy is kept.
    static Result<qint64> countExportBytes(const QImage& image, const ImageExportOptions& options);

    const State& state() const { return m_state; }
    quint64 generation() const { return m_generation; }
    bool isClosed() const { return m_closed; }

    // Asks for an estimate of `options`: after the debounce, or at once when `immediate`
    // is true or the debounce is 0.
    void request(const ImageExportOptions& options, bool immediate = false);
    // Ends the estimator for good: state idle, later requests ignored, a running encode's
    // result dropped when it arrives.
    void close();

signals:
    void stateChanged();

private:
    struct Request {
        ImageExportOptions options;
        quint64 generation = 0;
    };

    void publish(State state);
    void startNextIfIdle();
    void finish(quint64 generation, const Result<qint64>& result);

    Encoder m_encoder;
    ImageSource m_imageSource;
    std::chrono::nanoseconds m_debounce;
    State m_state;
    quint64 m_generation = 0;
    bool m_closed = false;
    bool m_inFlight = false;
    std::optional<Request> m_pending;
    // The request waiting for its debounce to pass, and its timer.
    std::optional<Request> m_debounced;
    std::unique_ptr<Timer> m_debounceTimer;
    std::optional<ImageExportOptions> m_latest;
    std::optional<qint64> m_lastBytes;
};

} // namespace vesk
