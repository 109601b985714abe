/*
 * Keeps the save panel's format and options and turns changes to them into a signal followed by a
 * request to the size estimator. The estimator pulls its image through the model's cache, so
 * option changes do not render again once an image is held. The name rules look up which format an
 * extension belongs to, and both checks of a confirmed name rest on that lookup. validate leaves
 * the model running, whereas approvedOptions closes the estimator and so ends the estimates for
 * good.
 */
#include "export/ImageExportPanelModel.h"

#include "export/encoders/ImageEncoder.h"
#include "export/pixels/ImageExportError.h"
#include "foundation/AppLogger.h"
#include "foundation/ByteCountText.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// constFirst needs a non-empty list, which holds because each row of the format table has a first
// extension.
QString preferredExtension(ImageExportFormat format) { return ImageExportFormats::fileExtensions(format).constFirst(); }

// The offered format the panel opens on: the requested one, else PNG, else the first
// offered; PNG when nothing is offered.
ImageExportFormat initialFormat(ImageExportFormat requested, const std::vector<ImageExportFormat>& formats) {
    const auto offered = [&](ImageExportFormat f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
    if (offered(requested))
        return requested;
    if (offered(ImageExportFormat::png) || formats.empty())
        return ImageExportFormat::png;
    return formats.front();
}

} // namespace

ImageExportPanelModel::Environment ImageExportPanelModel::Environment::system() {
    return {ImageExportFormats::available(availableImageExportTypes()), &ImageExportSizeEstimator::countExportBytes,
            &SystemClock::shared()};
}

// m_format is initialised by searching m_formats, which works because m_formats is declared first
// in the class and is therefore already filled. Moving the members around would break this.
ImageExportPanelModel::ImageExportPanelModel(const ImageExportPanelSetup& setup, Environment environment,
                                             QObject* parent)
    : QObject(parent), m_formats(std::move(environment.formats)), m_outputPixelSize(setup.outputPixelSize),
      m_suggestedName(setup.suggestedName), m_directory(setup.directory), m_finalImageCache(setup.renderFinalImage),
      m_format(initialFormat(setup.options.format, m_formats)), m_quality(setup.options.quality),
      m_includeAlpha(setup.options.includeAlpha), m_tiffCompression(setup.options.tiffCompression) {
    // An environment without timers or an encoder falls back to the same ones that system()
    // supplies.
    TimerFactory& timers = environment.timers ? *environment.timers : SystemClock::shared();
    auto encoder = environment.encoder ? std::move(environment.encoder) : &ImageExportSizeEstimator::countExportBytes;
    // The image source captures `this`, and the estimator is a child deleted along with the model.
    // Nothing renders here; the source runs only once a request starts.
    m_estimator = new ImageExportSizeEstimator(
        std::move(encoder), [this] { return m_finalImageCache.image(); },
        std::chrono::duration_cast<std::chrono::nanoseconds>(kEstimateDebounce), timers, this);
}

ImageExportPanelModel::~ImageExportPanelModel() = default;

void ImageExportPanelModel::setFormat(ImageExportFormat format) {
    if (format == m_format)
        return;
    m_format = format;
    // The new format is stored before the signal, so a slot that reads format() or
    // currentOptions() already sees it.
    emit formatChanged();
    requestEstimate(false);
}

void ImageExportPanelModel::setQuality(double quality) {
    // std::clamp would let NaN through, and currentOptions would then convert it to int, which is
    // undefined.
    if (std::isnan(quality))
        return;
    m_quality = std::clamp(quality, 0.0, 100.0);
    emit qualityChanged();
    // Small slider steps often cost no encode: 84.6 and 85.2 both round to 85, so the estimator
    // sees equal options and returns early. That is also why the setters below need no test for an
    // unchanged value.
    requestEstimate(false);
}

void ImageExportPanelModel::setIncludeAlpha(bool includeAlpha) {
    m_includeAlpha = includeAlpha;
    emit includeAlphaChanged();
    requestEstimate(false);
}

void ImageExportPanelModel::setTiffCompression(ImageExportTIFFCompression compression) {
    m_tiffCompression = compression;
    emit tiffCompressionChanged();
    requestEstimate(false);
}

ImageExportOptions ImageExportPanelModel::currentOptions() const {
    // std::round takes halves away from zero: 84.5 is 85, 84.49 is 84.
    return {m_format, int(std::round(m_quality)), m_includeAlpha, m_tiffCompression};
}

// Taken from the rounded options, so the text matches the quality the encoder gets: 84.5 shows as
// "85%".
QString ImageExportPanelModel::qualityText() const { return QString::number(currentOptions().quality) + QLatin1Char('%'); }

void ImageExportPanelModel::requestInitialEstimate() { requestEstimate(true); }

void ImageExportPanelModel::requestEstimate(bool immediate) { m_estimator->request(currentOptions(), immediate); }

QString ImageExportPanelModel::pathExtension(const QString& path) {
    // Only the last path part counts, so a dot in a folder name, as in "a.b/scan", is not taken
    // for an extension.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot and 0 a leading one, so ".png" has no extension. "scan." also gives an empty
    // string, since nothing follows its dot.
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

QString ImageExportPanelModel::fileName(const QString& name, ImageExportFormat format) {
    const QString extension = pathExtension(name);
    const std::optional<ImageExportFormat> owner = ImageExportFormats::fromFileExtension(extension);
    if (!owner) {
        QString base = name;
        // Without this, "scan." would become "scan..png" instead of "scan.png".
        if (base.endsWith(QLatin1Char('.')))
            base.chop(1);
        if (base.isEmpty())
            return name;
        return base + QLatin1Char('.') + preferredExtension(format);
    }
    // Formats are compared, not spellings, so "a.jpg" stays for JPEG although "jpeg" is preferred.
    // Otherwise only the letters after the dot are cut: "Shot.tif" for JPEG keeps "Shot." and
    // becomes "Shot.jpeg".
    if (*owner == format)
        return name;
    // The extension of another format gives way to this format's.
    return name.left(name.size() - extension.size()) + preferredExtension(format);
}

Result<void> ImageExportPanelModel::validate(const QString& path) const {
    const QString extension = pathExtension(path);
    // An unknown or missing extension gives an empty optional, which equals no format, so it is
    // refused as well.
    if (ImageExportFormats::fromFileExtension(extension) == m_format)
        return {};
    AppLogger::log(QStringLiteral("[ImageSaveAsPanel] Rejected file name extension ") + extension
                       + QStringLiteral(" for format ") + kImageExportFormats.toRaw(m_format),
                   LogLevel::warning);
    return fail(Error(QString::fromLatin1(kErrorDomain), 1, extensionRefusalText()));
}

Result<ImageExportOptions> ImageExportPanelModel::approvedOptions(const QString& path) {
    // The close happens even when the name is then refused, and it is final: setters still emit
    // their signals afterwards, but the estimator ignores their requests.
    m_estimator->close();
    const ImageExportOptions options = currentOptions();
    if (ImageExportFormats::fromFileExtension(pathExtension(path)) != options.format)
        return fail(toError(ImageExportError::extensionMismatch));
    return options;
}

QString ImageExportPanelModel::outputSizeText() const {
    // Written as !(side >= 1) rather than side < 1 so that NaN also ends in the dash.
    if (!m_outputPixelSize || !(m_outputPixelSize->width() >= 1) || !(m_outputPixelSize->height() >= 1))
        return QStringLiteral("—");
    // Truncating first keeps the formatting from rounding up: 1919.9 shows as 1919.
    const auto whole = [](double side) { return QString::number(std::trunc(side), 'f', 0); };
    return whole(m_outputPixelSize->width()) + QStringLiteral(" × ") + whole(m_outputPixelSize->height())
           + QStringLiteral(" px");
}

ImageExportPanelModel::FileSizeDisplay ImageExportPanelModel::fileSizeDisplay(const ImageExportSizeEstimator::State& state) {
    using Kind = ImageExportSizeEstimator::State::Kind;
    switch (state.kind) {
    case Kind::calculating:
        // The previous count stays visible but dimmed while a new one is worked out. Before any
        // success the text is absent, which callers can tell from the dash of idle and failed.
        return {state.bytes ? std::optional(formatFileByteCount(*state.bytes)) : std::nullopt, true, true};
    case Kind::ready:
        return {formatFileByteCount(state.bytes.value_or(0)), false, false};
    case Kind::idle:
    case Kind::failed:
        break;
    }
    return {QStringLiteral("—"), false, false};
}

QString ImageExportPanelModel::panelMessage() {
    return localized("Share the exported file only. The Vesk library and project retain the unredacted original.");
}

QString ImageExportPanelModel::extensionRefusalText() {
    return localized("The file name extension does not match the selected format. Change the file name or the Format option.");
}

} // namespace vesk

#include "moc_ImageExportPanelModel.cpp"
