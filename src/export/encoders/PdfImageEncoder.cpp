#include "export/encoders/ImageEncoder.h"

#include "export/pixels/ImageExportError.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <utility>
#include <vector>

namespace vesk {
namespace {

// Metadata without a date or a random document id: Qt's own packet carries both.
constexpr char kXmpMetadata[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"application/pdf\"/>\n"
    "</rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// Overwrites bytes [from, to) of `pdf` with `fill`, repeated; the length stays, so every
// offset in the cross-reference table stays true.
void overwrite(QByteArray& pdf, qsizetype from, qsizetype to, QByteArrayView fill) {
    for (qsizetype i = from; i < to; ++i)
        pdf[i] = fill[(i - from) % fill.size()];
}

// Qt stamps every file with the time of writing (/CreationDate) and a random /ID, so the
// same image would never give the same bytes twice. The date is blanked out (spaces are
// whitespace to the dictionary that holds it) and the identifier, which readers use to
// tell files apart, becomes a digest of the content itself.
void makeReproducible(QByteArray& pdf) {
    const qsizetype date = pdf.indexOf("/CreationDate");
    if (date >= 0) {
        const qsizetype close = pdf.indexOf(')', date);
        if (close > date)
            overwrite(pdf, date, close + 1, " ");
    }
    const qsizetype id = pdf.lastIndexOf("/ID [");
    if (id < 0)
        return;
    const qsizetype end = pdf.indexOf(']', id);
    if (end < 0)
        return;
    std::vector<std::pair<qsizetype, qsizetype>> strings;
    for (qsizetype open = pdf.indexOf('<', id); open >= 0 && open < end;) {
        const qsizetype close = pdf.indexOf('>', open);
        if (close < 0 || close > end)
            break;
        strings.emplace_back(open + 1, close);
        overwrite(pdf, open + 1, close, "0");
        open = pdf.indexOf('<', close);
    }
    const QByteArray digest = QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex();
    for (const auto& [from, to] : strings)
        overwrite(pdf, from, to, digest);
}

// One page of the image's size at 72 dpi (a pixel is a point), no margins, the image
// stored losslessly (Qt would otherwise pick JPEG for photographs) with its transparency
// as a soft mask. Equal images give equal bytes.
class PdfImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::pdf; }
    Result<void> encode(const QImage& image, int, ImageExportTIFFCompression, QIODevice& out) const override {
        const QImage bare = encoding::untaggedForWriter(image);
        if (bare.isNull())
            return fail(toError(ImageExportError::encodeFailed));
        if (auto written = writePdf(bare); !written)
            return fail(written.error());
        else if (out.write(*written) != written->size())
            return fail(toError(ImageExportError::encodeFailed));
        return {};
    }

private:
    static Result<QByteArray> writePdf(const QImage& bare) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return fail(toError(ImageExportError::encodeFailed));
        if (auto drawn = drawPdf(bare, buffer); !drawn)
            return fail(drawn.error());
        buffer.close();
        makeReproducible(bytes);
        return bytes;
    }

    static Result<void> drawPdf(const QImage& bare, QIODevice& out) {
        QPdfWriter writer(&out);
        writer.setDocumentXmpMetadata(QByteArray(kXmpMetadata));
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
