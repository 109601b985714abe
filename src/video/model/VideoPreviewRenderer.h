#pragma once

#include "export/video/VideoFrameCompositor.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace vesk {

class VideoEditorVM;

// Draws what the editor shows through the export's own compositor, so the preview is
// the exported picture: the player's current frame at the playhead, with the frame
// settings of the editor's current state (made again once per event-loop turn after a
// change). Drawing runs on a pool of its own; a newer request makes older ones give up,
// and only the newest result is delivered. No widgets; the editor's views show `image()`.
// GUI thread.
class VideoPreviewRenderer final : public QObject {
    Q_OBJECT

public:
    // The editor's preview canvas, in device pixels: the canvas colour around the picture,
    // rounded corners showing `surround` (the black of the area the canvas sits in).
    struct CanvasLook {
        QSize canvasSize;
        QRect pictureRect;
        QColor color = Qt::black;
        double cornerRadius = 0;
        QColor surround = Qt::black;
        bool operator==(const CanvasLook&) const = default;
    };
    // Draws the canvas with `frame` in its picture rectangle through the export's
    // compositor, at once on the calling thread: a hop to the pool per frame would add to
    // the latency of scrubbing, and a frame already at the picture's size costs a fill and
    // one copy. A frame of another size is scaled first; a null frame shows black. Null
    // for an empty canvas. Any thread.
    static QImage renderCanvas(const QImage& frame, const CanvasLook& look);
    // Puts `frame` into `canvas`, drawn by renderCanvas for the same `look` from a frame of
    // the same size, in place: around the picture the canvas depends on the look alone,
    // so during playback only the picture's pixels change, and drawing the whole canvas
    // anew for each frame costs several passes over it and a fresh allocation. Gives the
    // pixels renderCanvas gives. False, `canvas` untouched, where a frame would be scaled
    // or there is no picture: render the canvas anew then.
    static bool replaceCanvasPicture(QImage& canvas, const QImage& frame, const CanvasLook& look);

    explicit VideoPreviewRenderer(VideoEditorVM& model, QObject* parent = nullptr);
    ~VideoPreviewRenderer() override;

    // The player's current frame at the playhead, at the render size (`size` empty) or
    // scaled to `size`.
    void requestCurrentFrame(QSize size = {});
    // `frame` (a source frame, upright) as the export draws it at source time `time`.
    // With `webcamFrame` the visible webcam overlay is laid in as the export lays it (a
    // null frame: the webcam is absent then); without, the webcam is left to the view
    // that shows it over the player.
    void request(const QImage& frame, double sourceTime, QSize size = {},
                 const std::optional<QImage>& webcamFrame = std::nullopt);

    // The newest drawn picture (Format_ARGB32_Premultiplied); null before the first.
    const QImage& image() const { return m_image; }
    // Waits for drawing in progress (tests and measurements).
    void waitForDone() { m_pool.waitForDone(); }

signals:
    void rendered();

private:
    SharedFrameSettings settingsFor(QSize frameSize, bool withWebcam);
    void invalidate();

    QPointer<VideoEditorVM> m_model;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    SharedFrameSettings m_settings;
    QSize m_settingsFrameSize;
    bool m_settingsWithWebcam = false;
    bool m_remakePending = false;
    QImage m_image;
};

} // namespace vesk
