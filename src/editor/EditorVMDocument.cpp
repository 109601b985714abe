// Opening and saving the image project, and the dirty test.

#include "documents/LayerCodec.h"
#include "documents/VeskDocument.h"
#include "documents/VeskDocumentError.h"
#include "editor/EditorFingerprint.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/FileRules.h"
#include "foundation/JsonWriter.h"
#include "foundation/Localization.h"
#include "layers/LayerGeometry.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <future>
#include <optional>

namespace vesk {

Result<std::unique_ptr<EditorVM>> EditorVM::load(const QString& path) {
    auto bytes = VeskDocument::readFile(path);
    if (!bytes)
        return fail(bytes.error());
    // The base picture is the largest thing a project holds, and it leads the file as this
    // program writes it: it starts decoding from there on a thread of its own while the
    // file is parsed and checked and the layers decode here. Its failure is still the one
    // reported first.
    std::optional<QByteArray> leading = VeskDocument::leadingBaseImagePNG(*bytes);
    std::future<std::optional<QImage>> early;
    if (leading)
        early = std::async(std::launch::async, [png = *leading] { return VeskDocument::decodeImageData(png); });
    auto document = VeskDocument::loadFromBytes(*bytes);
    bytes = QByteArray(); // the document holds what it needs
    if (!document) {
        if (early.valid())
            early.wait();
        return fail(document.error());
    }
    // The early decode serves only when it read the very bytes the document holds.
    std::future<Result<QImage>> decoding = std::async(
        std::launch::async, [&doc = *document, &leading, &early]() -> Result<QImage> {
            if (!early.valid())
                return doc.decodeBaseImage();
            std::optional<QImage> image = early.get();
            if (!VeskDocument::canvasWithinLimits(doc.canvasRect))
                return fail(VeskDocumentError::missingBaseImage());
            if (*leading != doc.baseImagePNG)
                return doc.decodeBaseImage();
            if (!image)
                return fail(VeskDocumentError::missingBaseImage());
            return std::move(*image);
        });
    // So does each picture a layer holds (a pasted photo, a fill's mask), on the pool.
    std::vector<std::optional<QFuture<Result<LayerPtr>>>> pictures(document->layers.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const AnyCodableLayer& record = document->layers[i];
        if (LayerCodec::holdsPicture(record.type))
            pictures[i] = QtConcurrent::run(QThreadPool::globalInstance(),
                                            [&record] { return LayerCodec::decode(record.type, record.data); });
    }
    LayerList layers;
    layers.reserve(document->layers.size());
    std::optional<Error> layerFailure;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const AnyCodableLayer& record = document->layers[i];
        auto layer = pictures[i] ? pictures[i]->result() : LayerCodec::decode(record.type, record.data);
        if (!layer) {
            layerFailure = layer.error();
            break;
        }
        layers.push_back(std::move(*layer));
    }
    // Nothing may still read the document once it is gone.
    for (auto& picture : pictures)
        if (picture)
            picture->waitForFinished();
    auto image = decoding.get();
    if (!image)
        return fail(image.error());
    if (layerFailure)
        return fail(*layerFailure);

    auto vm = std::make_unique<EditorVM>(std::move(*image));
    vm->setCanvasRect(document->canvasRect);
    // The model was sized for the whole image; a project's own canvas decides instead.
    vm->applyCanvasSizedDefaults();
    vm->m_saveTargetPath = validatedFileURL(document->saveTargetPath, allowedImageFileExtensions());
    vm->setLayers(std::move(layers));
    vm->storeOutputScale(document->outputScale.value_or(ImageOutputScale{}));

    const ImageOutputScale scale = vm->m_outputScale;
    if (scale.x != 1 || scale.y != 1) {
        const QSize size = vm->outputBasePixelSize().value_or(QSize(0, 0));
        if (!scale.outputPixelSize(size.width(), size.height()))
            AppLogger::log(QStringLiteral("[EditorVM] Stored output scale ") + shortestDecimal(scale.x) + u'x' +
                               shortestDecimal(scale.y) +
                               QStringLiteral(" is invalid for this canvas; exporting at the original size"),
                           LogLevel::warning);
    }
    vm->m_pristine = Pristine{vm->stateFingerprint()};
    return vm;
}

Result<void> EditorVM::writeDocument(const QString& path) {
    // Opening refuses such a canvas with the whole project, so it is not written at all.
    if (!VeskDocument::canvasWithinLimits(m_canvasRect))
        return fail(Error(QString::fromLatin1(CoderError::kDomain), CoderError::kInvalidValue,
                          localized("This image can't be saved because its canvas is outside the limits of a "
                                    "project file.")));
    // The base picture encodes on a thread of its own while the layers' records are made;
    // its failure is still the one reported first.
    std::future<Result<QByteArray>> basePng;
    if (!m_cachedBasePNG)
        basePng = std::async(std::launch::async, [image = m_baseImage] { return VeskDocument::encodePNG(image); });
    m_layerRecords.keepOnly(m_layers);
    auto made = m_layerRecords.records(m_layers);
    if (basePng.valid()) {
        auto png = basePng.get();
        if (!png)
            return fail(png.error());
        m_cachedBasePNG = std::move(*png);
    }
    if (!made)
        return fail(CoderError::invalidValue());
    std::vector<AnyCodableLayer> records = std::move(*made);

    VeskDocument document;
    document.schemaVersion = VeskDocument::versionFor(records);
    document.version = document.schemaVersion;
    document.baseImagePNG = *m_cachedBasePNG;
    document.canvasRect = m_canvasRect;
    document.saveTargetPath = m_saveTargetPath;
    document.layers = std::move(records);
    if (m_outputScale != ImageOutputScale{})
        document.outputScale = m_outputScale;
    if (auto written = document.write(path); !written)
        return fail(written.error());
    m_pristine = Pristine{stateFingerprint()};
    return {};
}

std::optional<QByteArray> EditorVM::stateFingerprint() const {
    m_layerRecords.keepOnly(m_layers);
    return editorStateFingerprint(m_layers, m_canvasRect, m_outputScale, m_baseIdentity, m_layerRecords);
}

bool EditorVM::hasUnsavedChanges() const {
    if (m_pristine) {
        // Two fingerprints that could not be computed say nothing about the states: the
        // edits would be lost if they counted as equal.
        const auto current = stateFingerprint();
        return !current || !m_pristine->fingerprint || *current != *m_pristine->fingerprint;
    }
    const QRectF image(0, 0, m_baseImage.width(), m_baseImage.height());
    return !m_layers.empty() || !m_undoStack.empty() || !sameRect(m_canvasRect, image) ||
           m_outputScale != ImageOutputScale{};
}

} // namespace vesk
