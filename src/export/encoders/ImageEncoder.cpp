/*
 * Builds the process-wide list of encoders from their factories, answers lookups from it, and
 * prepares pixels in the few layouts the encoders read. The list is filled on the first call and
 * not changed afterwards, so the raw pointers that imageEncoder returns stay valid until static
 * destruction. The pixel helpers are layered: untaggedForWriter starts from the result of
 * rgbPixels.
 */
#include "export/encoders/ImageEncoder.h"

#include "export/pixels/SrgbPixels.h"

#include <QColorSpace>

namespace vesk {

const std::vector<std::unique_ptr<ImageEncoder>>& imageEncoders() {
    static const std::vector<std::unique_ptr<ImageEncoder>> encoders = [] {
        std::vector<std::unique_ptr<ImageEncoder>> list;
        // A factory that returns null drops its format from the list. The order here is the order
        // of availableImageExportTypes.
        for (auto make : {makePngEncoder, makeJpegEncoder, makeHeicEncoder, makeTiffEncoder, makeJpeg2000Encoder,
                          makeOpenExrEncoder, makePdfEncoder})
            if (auto encoder = make())
                list.push_back(std::move(encoder));
        return list;
    }();
    return encoders;
}

const ImageEncoder* imageEncoder(ImageExportFormat format) {
    for (const auto& encoder : imageEncoders())
        if (encoder->format() == format)
            return encoder.get();
    return nullptr;
}

QStringList availableImageExportTypes() {
    QStringList types;
    for (const auto& encoder : imageEncoders())
        types << ImageExportFormats::contentType(encoder->format());
    return types;
}

namespace encoding {

QImage rgbPixels(const QImage& original) {
    const QImage image = srgbPixels(original);
    if (image.isNull())
        return {};
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return image;
    default: return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

QImage untaggedForWriter(const QImage& image) {
    const QImage rgb = rgbPixels(image);
    if (rgb.isNull())
        return {};
    // A view of the same pixels: no text comes along, and tagging it copies nothing.
    QImage view(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), rgb.format());
    if (rgb.constBits() != image.constBits())
        view = view.copy(); // the converted pixels would not outlive this call
    view.setColorSpace(QColorSpace::SRgb);
    // The view was made from bare bits and has no resolution of its own, so the original's density
    // is copied over.
    view.setDotsPerMeterX(image.dotsPerMeterX());
    view.setDotsPerMeterY(image.dotsPerMeterY());
    return view;
}

} // namespace encoding
} // namespace vesk
