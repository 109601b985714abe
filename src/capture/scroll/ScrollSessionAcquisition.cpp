// Frame acquisition: a newer frame of the stream, a still of the same geometry when none
// comes in time, retries at the same scroll position, the second look after the stability
// window, and the recapture that confirms a doubtful registration.

#include "capture/scroll/ScrollSession.h"
#include "capture/scroll/ScrollSessionAsync.h"

#include "foundation/AppLogger.h"

namespace vesk {

namespace {

// How often the stream is looked at while a newer frame is awaited.
constexpr std::chrono::milliseconds kStreamPollInterval{24};
// Looks after the second one while consecutive looks still differ; a page that never
// stops changing (an animation) costs at most this many stability windows more.
constexpr int kExtraStabilityLooks = 3;
// Looks after the second one while the page still shows the last registered frame: a busy
// target may not have applied the step yet. A page at its end costs this many windows more.
constexpr int kExtraUnmovedLooks = 3;

using Frame = std::optional<QImage>;

QString sequenceText(const std::optional<ScrollStreamFrame>& frame) {
    return frame ? QString::number(frame->sequence) : QStringLiteral("none");
}

} // namespace

struct ScrollSession::StreamWait {
    detail::Answer<Frame> answer;
    std::shared_ptr<ScrollFrameStream> stream;
    int consumed = 0;
    std::chrono::nanoseconds start{0};
};

QFuture<Frame> ScrollSession::perFrameStill() {
    return m_env.captureArea(m_displayId, m_rect, excludedWindowIDs())
        .then(this, [](const std::optional<CaptureResult>& result) -> Frame {
            if (!result || result->image.isNull())
                return std::nullopt;
            return result->image;
        });
}

QFuture<Frame> ScrollSession::captureFrame() {
    if (!m_frameStream) {
        return perFrameStill().then(this, [](Frame image) {
            if (!image)
                AppLogger::log(QStringLiteral("[ScrollSession] Per-frame capture produced no frame"), LogLevel::warning);
            return image;
        });
    }
    auto w = std::make_shared<StreamWait>();
    w->stream = m_frameStream;
    w->consumed = m_lastStreamSequence;
    w->start = m_env.clock->now();
    pollStream(w);
    return w->answer.future();
}

void ScrollSession::pollStream(const std::shared_ptr<StreamWait>& w) {
    if (auto frame = w->stream->latestFrameIfNewer(w->consumed)) {
        m_lastStreamSequence = std::max(m_lastStreamSequence, frame->sequence);
        w->answer(frame->image);
        return;
    }
    if (m_env.clock->now() - w->start < m_tuning.frameStreamTimeout) {
        wait(kStreamPollInterval).then(this, [this, w] { pollStream(w); });
        return;
    }
    w->stream->snapshot().then(this, [w](Frame image) {
        if (image)
            AppLogger::log(QStringLiteral("[ScrollSession] Stream timed out; requesting a snapshot with the same geometry"),
                           LogLevel::info);
        else
            AppLogger::log(QStringLiteral("[ScrollSession] Neither SCStream nor the same-source snapshot produced a frame"),
                           LogLevel::warning);
        w->answer(std::move(image));
    });
}

QFuture<Frame> ScrollSession::acquireFrameWithRetries() {
    detail::Answer<Frame> answer;
    captureFrame().then(this, [this, answer](Frame image) {
        if (image)
            return answer(std::move(image));
        if (m_tuning.frameAcquisitionRetryDelays.empty()) {
            AppLogger::log(QStringLiteral("[ScrollSession] Frame capture retries at the same scroll position exhausted"),
                           LogLevel::warning);
            return answer(std::nullopt);
        }
        auto promise = std::make_shared<detail::Answer<Frame>>(answer);
        retryCapture(promise, 1);
    });
    return answer.future();
}

void ScrollSession::retryCapture(const std::shared_ptr<detail::Answer<Frame>>& answer, std::size_t n) {
    const auto& delays = m_tuning.frameAcquisitionRetryDelays;
    if (m_isCancelled || m_isFinishRequested)
        return (*answer)(std::nullopt);
    AppLogger::log(
        QStringLiteral("[ScrollSession] Retrying frame capture at the same scroll position after waiting #%1").arg(n),
        LogLevel::info);
    wait(delays[n - 1]).then(this, [this, answer, n, count = delays.size()] {
        if (m_isCancelled || m_isFinishRequested)
            return (*answer)(std::nullopt);
        captureFrame().then(this, [this, answer, n, count](Frame image) {
            if (image)
                return (*answer)(std::move(image));
            if (n < count)
                return retryCapture(answer, n + 1);
            AppLogger::log(QStringLiteral("[ScrollSession] Frame capture retries at the same scroll position exhausted"),
                           LogLevel::warning);
            (*answer)(std::nullopt);
        });
    });
}

QFuture<Frame> ScrollSession::acquireFrame() {
    detail::Answer<Frame> answer;
    acquireFrameWithRetries().then(this, [this, answer](Frame first) {
        if (!first)
            return answer(std::nullopt);
        lookAgain(answer, *first, kExtraStabilityLooks, kExtraUnmovedLooks);
    });
    return answer.future();
}

void ScrollSession::lookAgain(const detail::Answer<Frame>& answer, const QImage& previous, int changingLeft,
                              int unmovedLeft) {
    // A look that differs from the one before caught the page still moving: a busy target
    // applies the wheel and repaints late, and a frame of a page in motion registers a
    // part of the step while the rest lands in the next one, beyond its overlap. A look
    // that still shows the last registered frame may be one the target has not repainted
    // yet; taken as it is, it reads as a duplicate and the step lands in the next frame.
    const auto settled = [this, answer, previous, changingLeft, unmovedLeft](const QImage& image) {
        if (!m_isCancelled && !m_isFinishRequested) {
            if (changingLeft > 0 && image != previous) {
                AppLogger::log(QStringLiteral("[ScrollSession] Content still changing after the stability window; "
                                              "looking again"),
                               LogLevel::info);
                return lookAgain(answer, image, changingLeft - 1, unmovedLeft);
            }
            const QImage& last = m_registrar.lastFrame();
            // A blank stretch looks unmoved whether or not it moved: no look can tell.
            if (unmovedLeft > 0 && !last.isNull() && !m_registrar.lastFrameIsBlank() && image.size() == last.size() &&
                image.convertToFormat(last.format()) == last) {
                AppLogger::log(QStringLiteral("[ScrollSession] No movement seen yet after the step; looking again"),
                               LogLevel::info);
                return lookAgain(answer, image, changingLeft, unmovedLeft - 1);
            }
        }
        answer(image);
    };
    wait(m_tuning.frameStabilityDelay).then(this, [this, answer, previous, settled] {
        if (m_isCancelled || m_isFinishRequested)
            return answer(std::nullopt); // the first frame is dropped
        if (const std::shared_ptr<ScrollFrameStream> stream = m_frameStream) {
            if (auto frame = stream->latestFrameIfNewer(m_lastStreamSequence)) {
                m_lastStreamSequence = std::max(m_lastStreamSequence, frame->sequence);
                return settled(frame->image);
            }
            stream->snapshot().then(this, [this, answer, previous, stream, settled](Frame image) {
                if (image)
                    return settled(*image);
                AppLogger::log(QStringLiteral("[ScrollSession] No fresh stream frame and snapshot failed; retaining "
                                              "the earlier frame observed=%1 consumed=%2")
                                   .arg(sequenceText(stream->latestFrame()))
                                   .arg(m_lastStreamSequence),
                               LogLevel::warning);
                answer(previous);
            });
            return;
        }
        perFrameStill().then(this, [answer, previous, settled](Frame image) {
            if (image)
                return settled(*image);
            AppLogger::log(QStringLiteral("[ScrollSession] Stability-window recapture failed; retaining the earlier "
                                          "frame"),
                           LogLevel::warning);
            answer(previous);
        });
    });
}

QFuture<Frame> ScrollSession::recaptureAtSamePosition() {
    const std::shared_ptr<ScrollFrameStream> stream = m_frameStream;
    if (!stream) {
        return perFrameStill().then(this, [](Frame image) {
            if (!image)
                AppLogger::log(QStringLiteral("[ScrollSession] Per-frame capture failed at the same position"),
                               LogLevel::warning);
            return image;
        });
    }
    const int consumed = m_lastStreamSequence;
    return stream->snapshot().then(this, [this, stream, consumed](Frame snapshot) -> Frame {
        const std::optional<ScrollStreamFrame> latest = stream->latestFrame();
        const bool newer = latest && latest->sequence > consumed;
        if (newer)
            // Marked even when the still is used, so that the next capture waits for a frame
            // delivered after this one.
            m_lastStreamSequence = std::max(m_lastStreamSequence, latest->sequence);
        if (snapshot)
            return snapshot;
        if (newer)
            return latest->image;
        AppLogger::log(QStringLiteral("[ScrollSession] Snapshot failed; stale stream-frame fallback refused observed=%1 "
                                      "consumed=%2")
                           .arg(sequenceText(stream->latestFrame()))
                           .arg(consumed),
                       LogLevel::warning);
        return std::nullopt;
    });
}

} // namespace vesk
