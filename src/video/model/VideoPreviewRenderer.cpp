#include "video/model/VideoPreviewRenderer.h"

#include "export/WatermarkPause.h"
#include "video/model/VideoEditorVM.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vesk {

VideoPreviewRenderer::VideoPreviewRenderer(VideoEditorVM& model, QObject* parent) : QObject(parent), m_model(&model) {
    m_pool.setMaxThreadCount(1);
    connect(&model, &VideoEditorVM::changed, this, &VideoPreviewRenderer::invalidate);
    connect(&model, &VideoEditorVM::cursorTelemetryChanged, this, &VideoPreviewRenderer::invalidate);
}

VideoPreviewRenderer::~VideoPreviewRenderer() {
    ++*m_generation;
    m_pool.waitForDone();
}

void VideoPreviewRenderer::invalidate() {
    // A burst of writes (one edit publishes several properties) costs one new capture.
    if (m_remakePending)
        return;
    m_remakePending = true;
    QTimer::singleShot(0, this, [this] {
        m_remakePending = false;
        m_settings.reset();
    });
}

SharedFrameSettings VideoPreviewRenderer::settingsFor(QSize frameSize, bool withWebcam) {
    if (!m_settings || m_settingsFrameSize != frameSize || m_settingsWithWebcam != withWebcam) {
        const std::optional<WebcamLayout>& layout = m_model->webcamLayout();
        m_settings = m_model->makeFrameSettings(QSizeF(frameSize), WatermarkPause::remainingSeconds() <= 0,
                                                withWebcam ? &*layout : nullptr);
        m_settingsFrameSize = frameSize;
        m_settingsWithWebcam = withWebcam;
    }
    return m_settings;
}

namespace {

// The canvas's rounded corners, showing the surround outside them.
void roundCorners(QImage& canvas, const VideoPreviewRenderer::CanvasLook& look) {
    if (!(look.cornerRadius > 0) || canvas.isNull())
        return;
    QPainterPath outside;
    outside.addRect(QRectF(canvas.rect()));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(canvas.rect()), look.cornerRadius, look.cornerRadius);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outside.subtracted(rounded), look.surround);
}

} // namespace

QImage VideoPreviewRenderer::renderCanvas(const QImage& frame, const CanvasLook& look) {
    if (look.canvasSize.isEmpty())
        return {};
    const QRect picture = look.pictureRect;
    auto settings = std::make_shared<VideoFrameSettings>();
    // A canvas of its own, no crop, shadow, effects or chapter bar: those are edited over
    // the picture by the editor's overlays.
    settings->geometryFlag = true;
    settings->canvas.width = look.canvasSize.width();
    settings->canvas.height = look.canvasSize.height();
    settings->canvas.contentSize = QSizeF(picture.size());
    settings->canvas.contentOffset = QPointF(picture.topLeft());
    settings->canvas.renderSize = look.canvasSize;
    settings->backgroundColor = look.color;
    // The compositor centres the picture; a frame a pixel off the rectangle's size (the
    // player rounds its own way) is copied as it is rather than resampled.
    QImage source = frame;
    const QSize want = picture.size().expandedTo(QSize(1, 1));
    if (source.isNull()) {
        source = QImage(want, QImage::Format_RGB32);
        source.fill(Qt::black);
    } else if (std::abs(source.width() - want.width()) > 1 || std::abs(source.height() - want.height()) > 1) {
        source = source.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage drawn = VideoFrameCompositor(std::move(settings)).render(source, 0);
    if (picture.isEmpty()) {
        // Too small to show a picture: the canvas alone.
        drawn.fill(look.color);
    }
    roundCorners(drawn, look);
    return drawn;
}

bool VideoPreviewRenderer::replaceCanvasPicture(QImage& canvas, const QImage& frame, const CanvasLook& look) {
    const QRect picture = look.pictureRect;
    if (canvas.isNull() || frame.isNull() || picture.isEmpty() || canvas.size() != look.canvasSize ||
        std::abs(frame.width() - picture.width()) > 1 || std::abs(frame.height() - picture.height()) > 1)
        return false;
    // Painted in device pixels whatever ratio the view gave the canvas.
    const double ratio = canvas.devicePixelRatio();
    canvas.setDevicePixelRatio(1);
    {
        // Where the compositor puts an unscaled picture: centred on the canvas.
        const QRect target(QPoint(int(std::round((canvas.width() - frame.width()) / 2.0)),
                                  int(std::round((canvas.height() - frame.height()) / 2.0))),
                           frame.size());
        QPainter painter(&canvas);
        if (look.cornerRadius > 0) {
            // The corners are blended into the canvas colour once, as a fresh canvas has
            // them: blended again they would darken their edges.
            const int r = int(std::ceil(look.cornerRadius)) + 1;
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QPoint corner : {QPoint(0, 0), QPoint(canvas.width() - r, 0), QPoint(0, canvas.height() - r),
                                        QPoint(canvas.width() - r, canvas.height() - r)})
                painter.fillRect(QRect(corner, QSize(r, r)), look.color);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        if (frame.hasAlphaChannel()) {
            // Over the canvas colour, as the compositor lays it over its background.
            painter.fillRect(target, look.color);
            painter.drawImage(target.topLeft(), frame);
        } else {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(target.topLeft(), frame);
        }
    }
    roundCorners(canvas, look);
    canvas.setDevicePixelRatio(ratio);
    return true;
}

void VideoPreviewRenderer::requestCurrentFrame(QSize size) {
    if (!m_model)
        return;
    request(m_model->player().currentFrame(), m_model->playheadPosition(), size);
}

void VideoPreviewRenderer::request(const QImage& frame, double sourceTime, QSize size,
                                   const std::optional<QImage>& webcamFrame) {
    if (!m_model || frame.isNull())
        return;
    const std::optional<WebcamLayout>& layout = m_model->webcamLayout();
    const bool withWebcam = webcamFrame && m_model->webcamPath() && layout && layout->visible;
    const SharedFrameSettings settings = settingsFor(frame.size(), withWebcam);
    const QImage webcam = withWebcam ? *webcamFrame : QImage();
    const std::uint64_t mine = ++*m_generation;
    (void)QtConcurrent::run(&m_pool, [this, generation = m_generation, mine, settings, frame, sourceTime, size, withWebcam,
                                      webcam] {
        if (generation->load() != mine)
            return; // a newer request came
        const VideoFrameCompositor compositor(settings);
        QImage drawn = withWebcam ? compositor.renderWithWebcam(frame, sourceTime, webcam) : compositor.render(frame, sourceTime);
        if (!size.isEmpty())
            drawn = resampleCanvas(drawn, size);
        QMetaObject::invokeMethod(
            this,
            [this, generation, mine, drawn = std::move(drawn)]() mutable {
                if (generation->load() != mine)
                    return;
                m_image = std::move(drawn);
                emit rendered();
            },
            Qt::QueuedConnection);
    });
}

} // namespace vesk
