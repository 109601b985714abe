#include "export/encoders/ImageEncoder.h"

#include "export/pixels/ImageExportError.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vesk {
namespace {

// One page of the image's size at 72 dpi (a pixel is a point), no margins, the image
// stored losslessly (Qt would otherwise pick JPEG for photographs) with its transparency
// as a soft mask.
class PdfImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::pdf; }
    Result<void> encode(const QImage& image, int, ImageExportTIFFCompression, QIODevice& out) const override {
        const QImage bare = encoding::untaggedForWriter(image);
        if (bare.isNull())
            return fail(toError(ImageExportError::encodeFailed));
        QPdfWriter writer(&out);
        writer.setResolution(72);
        writer.setCreator(QString());
        writer.setTitle(QString());
        const QPageSize page(QSizeF(bare.width(), bare.height()), QPageSize::Point, QString(), QPageSize::ExactMatch);
        if (!writer.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0))))
            return fail(toError(ImageExportError::encodeFailed));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(toError(ImageExportError::encodeFailed));
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.drawImage(QRectF(0, 0, bare.width(), bare.height()), bare);
        if (!painter.end())
            return fail(toError(ImageExportError::encodeFailed));
        return {};
    }
};

} // namespace

std::unique_ptr<ImageEncoder> makePdfEncoder() { return std::make_unique<PdfImageEncoder>(); }

} // namespace vesk
