// Turning and flipping the whole document.

#include "editor/EditorVM.h"
#include "export/pixels/RotateImagePixels.h"
#include "foundation/AppLogger.h"

namespace vesk {

bool EditorVM::applyOrientation(OrientationCommand command) {
    commitPendingOutputSize();
    const QSizeF imageSize(m_baseImage.width(), m_baseImage.height());
    const Orientation o = orientationOf(command);

    // Everything is transformed before anything is stored, so a refusal leaves the
    // document exactly as it was, with no undo step.
    std::optional<QImage> image = rotateImagePixels(m_baseImage, o.quarterTurns, o.mirrored);
    if (!image) {
        AppLogger::log(QStringLiteral("[Orientation] Base image pixel format is not supported; command skipped"),
                       LogLevel::error);
        return false;
    }
    LayerList layers;
    layers.reserve(m_layers.size());
    for (const LayerPtr& layer : m_layers) {
        LayerPtr turned = layer->oriented(o.quarterTurns, o.mirrored, imageSize);
        if (!turned) {
            AppLogger::log(QStringLiteral("[Orientation] Layer ") + ToolKinds::toRaw(layer->toolKind()) +
                               QStringLiteral(" cannot be transformed; command skipped"),
                           LogLevel::error);
            return false;
        }
        turned->setLocked(layer->isLocked()); // a turned layer keeps its lock
        layers.push_back(std::move(turned));
    }

    recordUndoStep();
    storeBaseImage(std::move(*image));
    storeBaseIdentity(QUuid::createUuid());
    setLayers(std::move(layers));
    setCanvasRect(orientedRect(m_canvasRect, o.quarterTurns, o.mirrored, imageSize));
    if (o.quarterTurns % 2 != 0)
        storeOutputScale(ImageOutputScale{m_outputScale.y, m_outputScale.x});
    setSelectedLayer(nullptr);
    setPanelTargetArrow(nullptr);
    clearMultiSelection();
    m_arrowKeyMergeSnapshot.reset();
    return true;
}

} // namespace vesk
