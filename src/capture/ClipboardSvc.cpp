#include "capture/ClipboardSvc.h"

#include "capture/ClipboardImagePayload.h"
#include "capture/CopyWatermark.h"
#include "export/pixels/ImageCopyPrefs.h"
#include "foundation/AppLogger.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace vesk {
namespace {

CopyWatermark* gWatermark = nullptr;
ImageCopyPrefs* gPrefs = nullptr;


// One clipboard item of an image copy: the payload's entries, then the PNG of a JPEG
// copy, which the payload has been encoding since the copy, taken the first time a paste
// target asks for it and kept for the next one.
class ImagePayloadMimeData final : public QMimeData {
public:
    explicit ImagePayloadMimeData(ClipboardImagePayload payload) : m_payload(std::move(payload)) {}

    QStringList formats() const override {
        QStringList out;
        for (const ClipboardImagePayload::Entry& e : m_payload.entries)
            out << e.type;
        if (!m_payload.pngOnDemand.isNull())
            out << QString::fromLatin1(ClipboardImagePayload::kPngType);
        return out;
    }

    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        for (const ClipboardImagePayload::Entry& e : m_payload.entries)
            if (e.type == type)
                return e.data;
        if (type == QLatin1String(ClipboardImagePayload::kPngType) && !m_payload.pngOnDemand.isNull()) {
            if (m_onDemandPng.isEmpty()) {
                m_onDemandPng = m_payload.pngEncoding.isValid() ? m_payload.pngEncoding.result() : QByteArray();
                if (m_onDemandPng.isEmpty()) // none was being made, or it failed: once more here
                    m_onDemandPng = ClipboardImagePayload::encodeOnDemandPng(m_payload.pngOnDemand);
            }
            return m_onDemandPng;
        }
        return {};
    }

private:
    ClipboardImagePayload m_payload;
    mutable QByteArray m_onDemandPng;
};

bool ownsClipboard() { return QGuiApplication::clipboard()->ownsClipboard(); }

bool watermarkApplies() { return gWatermark && !(gWatermark->pauseRemainingSeconds() > 0); }

bool keepsPNG() { return (gPrefs ? *gPrefs : ImageCopyPrefs::shared()).keepPNG(); }

// Puts an encoded copy on the clipboard; `fallback` is the image offered as it is when
// the clipboard refuses the item.
bool writePayload(std::optional<ClipboardImagePayload> payload, const std::function<QImage()>& fallback,
                  const QString& context) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!payload) {
        AppLogger::log(QStringLiteral("[Clipboard] Image encoding failed (") + context + QLatin1Char(')'), LogLevel::error);
        return false;
    }
    const bool isPNG = payload->isPNG;
    const qsizetype bytes = payload->entries.front().data.size();
    clipboard->setMimeData(new ImagePayloadMimeData(std::move(*payload)));
    if (ownsClipboard()) {
        AppLogger::log(QStringLiteral("[Clipboard] Image written (") + context + QStringLiteral(") flavour=")
                + (isPNG ? QStringLiteral("PNG") : QStringLiteral("JPEG")) + QStringLiteral(" bytes=") + QString::number(bytes), LogLevel::info);
        return true;
    }
    // The item was refused: offer the image itself and let Qt choose its formats.
    clipboard->clear();
    clipboard->setImage(fallback());
    if (ownsClipboard()) {
        AppLogger::log(QStringLiteral("[Clipboard] Image written through the image fallback (") + context
                + QStringLiteral("); Qt chose the format"), LogLevel::info);
        return true;
    }
    AppLogger::log(QStringLiteral("[Clipboard] Failed to write the image clipboard (") + context + QLatin1Char(')'), LogLevel::error);
    return false;
}

} // namespace

// What prepareImage() makes: decided on the GUI thread, made on a worker.
class PreparedImageCopy {
public:
    struct Made {
        bool rendered = false;
        QSize size; // of the image rendered
        std::optional<ClipboardImagePayload> payload;
    };
    bool watermarked = false;
    bool keepPNG = false;
    QFuture<Made> made;
};

namespace {
// The copies being prepared with the registered watermark (GUI thread).
std::vector<QFuture<PreparedImageCopy::Made>> gPreparing;

// Preparing a copy waits inside for the bands it hands to the global pool (the watermark's
// copy, the striped encoders). Run on the global pool itself, two preparations at once took
// both threads of a 2-core machine and waited for bands that no thread was left to run.
QThreadPool& preparationPool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool; // lives as long as the process; threads end when idle
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("vesk.copy.prepare"));
        return p;
    }();
    return *pool;
}
} // namespace

void ClipboardSvc::setCopyWatermark(CopyWatermark* watermark) {
    // A copy being prepared draws the mark it was given: it finishes before that one may go.
    for (QFuture<PreparedImageCopy::Made>& made : gPreparing)
        made.waitForFinished();
    gPreparing.clear();
    gWatermark = watermark;
}

void ClipboardSvc::setCopyPrefs(ImageCopyPrefs* prefs) { gPrefs = prefs; }

bool ClipboardSvc::writeImage(const QImage& image, const QString& context) {
    const QImage copied = watermarkApplies() ? gWatermark->apply(image) : image;
    return writePayload(ClipboardImagePayload::make(copied, keepsPNG()), [&] { return copied; }, context);
}

std::shared_ptr<const PreparedImageCopy> ClipboardSvc::prepareImage(std::function<std::optional<QImage>()> render) {
    auto prepared = std::make_shared<PreparedImageCopy>();
    prepared->watermarked = watermarkApplies();
    prepared->keepPNG = keepsPNG();
    CopyWatermark* watermark = prepared->watermarked ? gWatermark : nullptr;
    prepared->made = QtConcurrent::run(&preparationPool(),
                                       [render = std::move(render), watermark, keepPNG = prepared->keepPNG] {
                                           PreparedImageCopy::Made made;
                                           std::optional<QImage> image = render ? render() : std::nullopt;
                                           if (!image)
                                               return made;
                                           made.rendered = true;
                                           made.size = image->size();
                                           made.payload = ClipboardImagePayload::make(
                                               watermark ? watermark->apply(*image) : *image, keepPNG);
                                           return made;
                                       });
    std::erase_if(gPreparing, [](const QFuture<PreparedImageCopy::Made>& made) { return made.isFinished(); });
    if (watermark)
        gPreparing.push_back(prepared->made);
    return prepared;
}

std::optional<bool> ClipboardSvc::writePrepared(const PreparedImageCopy& prepared, const QString& context, QSize* size) {
    if (prepared.watermarked != watermarkApplies() || prepared.keepPNG != keepsPNG())
        return std::nullopt;
    PreparedImageCopy::Made made = prepared.made.result();
    if (!made.rendered)
        return std::nullopt;
    if (size)
        *size = made.size;
    // The image itself only where the clipboard refuses the item: read back from the copy
    // (shared, not copied, here).
    QImage flattened;
    QByteArray first;
    if (made.payload) {
        flattened = made.payload->pngOnDemand;
        first = made.payload->entries.front().data;
    }
    const auto fallback = [&] { return flattened.isNull() ? QImage::fromData(first) : flattened; };
    return writePayload(std::move(made.payload), fallback, context);
}

std::shared_ptr<const PreparedImageCopy> ClipboardSvc::writeImageKept(const QImage& image, const QString& context) {
    auto prepared = std::make_shared<PreparedImageCopy>();
    prepared->watermarked = watermarkApplies();
    prepared->keepPNG = keepsPNG();
    const QImage copied = prepared->watermarked ? gWatermark->apply(image) : image;
    PreparedImageCopy::Made made;
    made.rendered = true;
    made.size = image.size();
    made.payload = ClipboardImagePayload::make(copied, prepared->keepPNG);
    std::optional<ClipboardImagePayload> payload = made.payload;
    prepared->made = QtFuture::makeReadyFuture(std::move(made));
    if (!writePayload(std::move(payload), [&] { return copied; }, context))
        return nullptr;
    return prepared;
}

bool ClipboardSvc::writeFile(const QString& path, const QString& context) {
    const QFileInfo info(path);
    if (!info.exists()) {
        AppLogger::log(QStringLiteral("[Clipboard] File missing; cannot copy: ") + path, LogLevel::error);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    auto* mime = new QMimeData;
    mime->setUrls({url});
    mime->setData(QString::fromLatin1(kGnomeCopiedFilesType), QByteArray("copy\n") + url.toEncoded());
    mime->setText(info.absoluteFilePath());
    QGuiApplication::clipboard()->setMimeData(mime);
    if (!ownsClipboard()) {
        AppLogger::log(QStringLiteral("[Clipboard] Failed to write the file clipboard (") + context + QStringLiteral("): ")
                 + info.fileName(), LogLevel::error);
        return false;
    }
    AppLogger::log(QStringLiteral("[Clipboard] File written to the clipboard (") + context + QStringLiteral("): ") + info.fileName()
            + QStringLiteral(", string=true"), LogLevel::info);
    return true;
}

} // namespace vesk
