// Opening and saving the image project, and the dirty test.

#include "documents/LayerCodec.h"
#include "documents/VeskDocument.h"
#include "editor/EditorFingerprint.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/FileRules.h"
#include "foundation/JsonWriter.h"
#include "foundation/Localization.h"
#include "layers/LayerGeometry.h"

#include <future>
#include <optional>

namespace vesk {

Result<std::unique_ptr<EditorVM>> EditorVM::load(const QString& path) {
    auto document = VeskDocument::load(path);
    if (!document)
        return fail(document.error());
    // The base picture is the largest thing a project holds: it decodes on a thread of its
    // own while the layers decode here. Its failure is still the one reported first.
    std::future<Result<QImage>> decoding =
        std::async(std::launch::async, [&doc = *document] { return doc.decodeBaseImage(); });
    LayerList layers;
    layers.reserve(document->layers.size());
    std::optional<Error> layerFailure;
    for (const AnyCodableLayer& record : document->layers) {
        auto layer = LayerCodec::decode(record.type, record.data);
        if (!layer) {
            layerFailure = layer.error();
            break;
        }
        layers.push_back(std::move(*layer));
    }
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
    if (!m_cachedBasePNG) {
        auto png = VeskDocument::encodePNG(m_baseImage);
        if (!png)
            return fail(png.error());
        m_cachedBasePNG = std::move(*png);
    }
    m_layerRecords.keepOnly(m_layers);
    std::vector<AnyCodableLayer> records;
    records.reserve(m_layers.size());
    for (const LayerPtr& layer : m_layers) {
        auto record = m_layerRecords.record(layer);
        if (!record)
            return fail(CoderError::invalidValue());
        records.push_back(std::move(*record));
    }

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
