#pragma once

#include "export/ImageExportFinalImageCache.h"
#include "export/ImageExportFormat.h"
#include "export/ImageExportSizeEstimator.h"
#include "foundation/Error.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace vesk {

class TimerFactory;

// What the main window's Save As hands the save panel.
struct ImageExportPanelSetup {
    QString suggestedName;                // the name field's first text, before its extension is fixed
    QString directory;                    // the folder the panel opens in
    ImageExportOptions options;           // normally ImageExportOptions::loadLast
    std::optional<QSizeF> outputPixelSize; // only shown
    ImageExportFinalImageCache::Render renderFinalImage;
};

// The model of the image Save As panel: the chosen format and its options, the final
// image rendered once and the live size estimate of the options, the name rules that keep
// the file name's extension in step with the format, and the check of a confirmed name.
// It owns the estimator and the image cache. No widgets: ImageSavePanel shows it. GUI
// thread only.
class ImageExportPanelModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kEstimateDebounce{250};
    // The domain of the refusal a confirmed name gets; code 1.
    static constexpr const char* kErrorDomain = "app.vesk.Vesk.imageExport";

    // What the model takes from the system; system() gives the real ones.
    struct Environment {
        // The formats offered, in format order.
        std::vector<ImageExportFormat> formats;
        ImageExportSizeEstimator::Encoder encoder;
        TimerFactory* timers = nullptr; // must outlive the model
        static Environment system();
    };

    // What the file-size row shows for an estimator state.
    struct FileSizeDisplay {
        std::optional<QString> text;
        bool dimmed = false;
        bool calculating = false;
        bool operator==(const FileSizeDisplay&) const = default;
    };

    ImageExportPanelModel(const ImageExportPanelSetup& setup, Environment environment, QObject* parent = nullptr);
    ~ImageExportPanelModel() override;

    const std::vector<ImageExportFormat>& formats() const { return m_formats; }
    const std::optional<QSizeF>& outputPixelSize() const { return m_outputPixelSize; }
    ImageExportSizeEstimator& estimator() { return *m_estimator; }
    ImageExportFinalImageCache& finalImageCache() { return m_finalImageCache; }

    ImageExportFormat format() const { return m_format; }
    // A new format tells formatChanged (the panel then fixes its file type and name) and
    // asks for an estimate after the debounce; the same format changes nothing.
    void setFormat(ImageExportFormat format);
    // Percent, 0 to 100, as the slider sets it (not rounded).
    double quality() const { return m_quality; }
    void setQuality(double quality);
    bool includeAlpha() const { return m_includeAlpha; }
    void setIncludeAlpha(bool includeAlpha);
    ImageExportTIFFCompression tiffCompression() const { return m_tiffCompression; }
    void setTiffCompression(ImageExportTIFFCompression compression);

    // The options handed out: the quality rounded half away from zero, and the values the
    // format does not use kept as they are, so a switch back finds them again.
    ImageExportOptions currentOptions() const;
    // The quality as the pane shows it ("85%").
    QString qualityText() const;

    // The estimate of the options at once: the panel's first, which renders the image.
    void requestInitialEstimate();

    // The name field's first text: the suggested name with the format's extension.
    QString initialFileName() const { return fileName(m_suggestedName, m_format); }
    const QString& directory() const { return m_directory; }

    // `name` with its extension made to match `format`: an extension of another format is
    // replaced by the format's preferred one; a name without a known extension gets it
    // appended (one trailing "." dropped first; "scan.raw" becomes "scan.raw.png"); an
    // extension of the format itself stays as typed ("Shot.JPG" for JPEG); a name that is
    // empty, or only a ".", stays as it is.
    static QString fileName(const QString& name, ImageExportFormat format);
    // The extension of a file name or path: the text after the last "." of its last part
    // ("" for none, or for a hidden file's only dot).
    static QString pathExtension(const QString& path);

    // Whether a confirmed name may be used: its extension must name the chosen format.
    // A refusal is logged as a warning and carries the text the panel shows.
    Result<void> validate(const QString& path) const;
    // After approval: closes the estimator, then the options, or extensionMismatch when
    // `path` does not carry the chosen format's extension.
    Result<ImageExportOptions> approvedOptions(const QString& path);

    // "1920 × 1080 px", or "—" without a size of at least one pixel each way.
    QString outputSizeText() const;
    static FileSizeDisplay fileSizeDisplay(const ImageExportSizeEstimator::State& state);

    // The text the panel shows above the file browser on every export.
    static QString panelMessage();
    // The refusal of a name whose extension does not name the chosen format.
    static QString extensionRefusalText();

signals:
    void formatChanged();
    void qualityChanged();
    void includeAlphaChanged();
    void tiffCompressionChanged();

private:
    void requestEstimate(bool immediate);

    std::vector<ImageExportFormat> m_formats;
    std::optional<QSizeF> m_outputPixelSize;
    QString m_suggestedName;
    QString m_directory;
    ImageExportFinalImageCache m_finalImageCache;
    ImageExportSizeEstimator* m_estimator = nullptr; // child
    ImageExportFormat m_format = ImageExportFormat::png;
    double m_quality = 85;
    bool m_includeAlpha = true;
    ImageExportTIFFCompression m_tiffCompression = ImageExportTIFFCompression::lzw;
};

} // namespace vesk
