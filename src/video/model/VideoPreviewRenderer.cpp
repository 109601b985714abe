#include "video/model/VideoPreviewRenderer.h"

#include "export/WatermarkPause.h"
#include "video/model/VideoEditorVM.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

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
