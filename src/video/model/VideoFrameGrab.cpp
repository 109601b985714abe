// The frame under the playhead for text recognition: decoded exactly, upright and at
// full size by a reader of its own on a worker thread, so the players are never
// disturbed and the interface never waits.

#include "video/model/VideoEditorVM.h"

#include "foundation/AppLogger.h"
#include "media/MediaReader.h"
#include "video/model/EditorBackgroundWork.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace vesk {
namespace {

// Queued ahead of ordinary work: the user is waiting for this frame.
constexpr int kFrameGrabPriority = 1;

// Holds the promise of one grab and finishes it exactly once: with the frame, or with
// none when the grab fails or its task is dropped without running (a pool that shuts
// down deletes what it has not started).
class FrameGrabPromise {
public:
    FrameGrabPromise() { m_promise.start(); }
    ~FrameGrabPromise() { finish(std::nullopt); }
    FrameGrabPromise(const FrameGrabPromise&) = delete;
    FrameGrabPromise& operator=(const FrameGrabPromise&) = delete;

    QFuture<std::optional<QImage>> future() { return m_promise.future(); }
    void finish(std::optional<QImage> frame) {
        if (m_finished)
            return;
        m_finished = true;
        m_promise.addResult(std::move(frame));
        m_promise.finish();
    }

private:
    QPromise<std::optional<QImage>> m_promise;
    bool m_finished = false;
};

Result<QImage> decodeFrame(const QString& path, double time) {
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return fail(reader.error());
    Result<media::VideoFrame> frame = (*reader)->frameAt(time);
    if (!frame)
        return fail(frame.error());
    return std::move(frame->image);
}

} // namespace

QFuture<std::optional<QImage>> VideoEditorVM::extractFrameForOCR(double time) const {
    double clamped = std::min(time, m_duration);
    if (!(clamped >= 0))
        clamped = 0; // negative or NaN
    auto promise = std::make_shared<FrameGrabPromise>();
    QFuture<std::optional<QImage>> future = promise->future();
    QThreadPool::globalInstance()->start(
        [promise, path = m_sourcePath, clamped] {
            Result<QImage> frame = decodeFrame(path, clamped);
            if (frame) {
                promise->finish(std::move(*frame));
                return;
            }
            videowork::deliverToGuiThread([error = frame.error()] {
                AppLogger::log(QStringLiteral("[VideoEditor] OCR frame capture failed: ") + describeErrorChain(error),
                               LogLevel::error);
            });
            promise->finish(std::nullopt);
        },
        kFrameGrabPriority);
    return future;
}

} // namespace vesk
