// The output size: typed pixel sizes, the scale they give, and the output image.

#include "editor/EditorVM.h"
#include "export/pixels/ScaleImage.h"
#include "foundation/AppLogger.h"

namespace vesk {

std::optional<QSize> EditorVM::outputBasePixelSize() const {
    // Measured where the composite is cut: a canvas grown left of or above the image
    // keeps its whole width and height there, which a clip in image coordinates would cut
    // short, so that a typed size would come out larger than typed.
    const auto geometry = CompositeGeometry::of(m_canvasRect, m_baseImage.size(), m_layers);
    if (!geometry)
        return std::nullopt;
    return geometry->outputPixels.size();
}

void EditorVM::commitPendingOutputSize(std::optional<OutputSizeField> field) {
    std::vector<OutputSizeField> fields;
    if (field)
        fields = {*field};
    else
        fields = {OutputSizeField::width, OutputSizeField::height};

    for (const OutputSizeField f : fields) {
        // The text is used up by the commit, accepted or not.
        std::optional<QString> text;
        if (f == OutputSizeField::width) {
            text = m_pendingOutputWidthText;
            setPendingOutputWidthText(std::nullopt);
        } else {
            text = m_pendingOutputHeightText;
            setPendingOutputHeightText(std::nullopt);
        }
        if (!text)
            continue;

        std::optional<ImageOutputScale> scale;
        if (const std::optional<QSize> base = outputBasePixelSize())
            if (const std::optional<qint64> pixels = parseOutputPixelCount(*text))
                scale = proposedOutputScale(f, *pixels, *base);
        if (!scale) {
            AppLogger::log(QStringLiteral("[ImageInfo] Rejected output size input for ") + kOutputSizeFields.toRaw(f),
                           LogLevel::info);
            continue;
        }
        setOutputScale(scale->x, scale->y);
    }
}

std::optional<ImageOutputScale> EditorVM::proposedOutputScale(OutputSizeField field, qint64 pixels,
                                                              QSize basePixelSize) const {
    const ImageOutputScale effective = effectiveOutputScale();
    const double bw = basePixelSize.width(), bh = basePixelSize.height();
    ImageOutputScale scale;
    if (field == OutputSizeField::width) {
        if (pixels <= 0 || bw < 1)
            return std::nullopt;
        scale.x = double(pixels) / bw;
        scale.y = m_outputLockRatio ? scale.x : effective.y;
    } else {
        if (pixels <= 0 || bh < 1)
            return std::nullopt;
        scale.y = double(pixels) / bh;
        scale.x = m_outputLockRatio ? scale.y : effective.x;
    }
    if (!scale.outputPixelSize(bw, bh))
        return std::nullopt;
    return scale;
}

void EditorVM::setOutputScale(double x, double y) {
    if (x == m_outputScale.x && y == m_outputScale.y)
        return;
    recordUndoStep();
    storeOutputScale(ImageOutputScale{x, y});
}

ImageOutputScale EditorVM::effectiveOutputScale() const {
    const std::optional<QSize> base = outputBasePixelSize();
    if (!base || m_outputScale == ImageOutputScale{})
        return {};
    // A scale that no longer fits (a grown canvas, a damaged project) is ignored, not
    // changed.
    if (!m_outputScale.outputPixelSize(base->width(), base->height()))
        return {};
    return m_outputScale;
}

namespace {

std::optional<QImage> atOutputScale(QImage composite, const ImageOutputScale& scale) {
    if (scale == ImageOutputScale{})
        return composite;
    const std::optional<QSize> size = scale.outputPixelSize(composite.width(), composite.height());
    if (!size)
        return composite;
    // A failed scaling gives nothing, never the unscaled image in its place.
    return scaleImage(composite, size->width(), size->height());
}

} // namespace

std::optional<QImage> EditorVM::renderOutputImage() {
    std::optional<QImage> composite = renderComposite();
    if (!composite)
        return std::nullopt;
    return atOutputScale(std::move(*composite), m_outputScale);
}

std::function<std::optional<QImage>()> EditorVM::outputImageRenderer() {
    const std::optional<QImage> erased = erasedBaseImage();
    if (!erased)
        return {};
    return [erased = *erased, layers = m_layers, canvas = m_canvasRect, baseSize = m_baseImage.size(),
            scale = m_outputScale]() -> std::optional<QImage> {
        std::optional<QImage> composite = compositeOf(erased, layers, canvas, baseSize, {}).image;
        if (!composite)
            return std::nullopt;
        return atOutputScale(std::move(*composite), scale);
    };
}

} // namespace vesk
