#include "analysis/OcrSvc.h"

#include "analysis/InkBounds.h"
#include "analysis/OcrBands.h"
#include "analysis/OcrEnginePool.h"
#include "analysis/ReadingOrder.h"
#include "foundation/AppLogger.h"
#include "foundation/InputLimits.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vesk {
namespace {

constexpr const char* kOcrErrors = "vesk.ocr";
constexpr int kTooLarge = 3;
// Tesseract cannot lay out an image smaller than this; there is no text in it anyway.
constexpr int kMinSide = 3;

// Makes a band look like text on paper for the line finder, and tells whether its text
// was light on dark. The ground the text stands on is the most common level near the
// image's edges (within `reach` pixels of them, where text is, its strokes being the
// fewer pixels there). Whatever lies farther from any edge and differs from that ground is
// painted over with it: a light window on a dark desktop otherwise has its edge taken for
// a line, or its dark joined to the first letter beside it. A dark ground is then turned
// light: light text on a dark theme reads as dark text on paper, which the line models are
// trained on, and Tesseract would otherwise try every doubtful line a second time inverted.
void onPaper(QImage& gray, int reach) {
    cv::Mat mat(gray.height(), gray.width(), CV_8UC1, gray.bits(), std::size_t(gray.bytesPerLine()));
    cv::Mat gradient;
    cv::morphologyEx(mat, gradient, cv::MORPH_GRADIENT, cv::Mat::ones(3, 3, CV_8U));
    cv::Mat nearEdges = gradient > 48;
    cv::dilate(nearEdges, nearEdges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1)));
    if (cv::countNonZero(nearEdges) == 0)
        return;
    cv::Mat histogram;
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&mat, 1, channels, nearEdges, histogram, 1, bins, ranges);
    cv::Point peak;
    cv::minMaxLoc(histogram, nullptr, nullptr, nullptr, &peak);
    const int ground = peak.y;
    cv::Mat away;
    cv::absdiff(mat, cv::Scalar(ground), away);
    mat.setTo(cv::Scalar(ground), (away > 32) & (nearEdges == 0));
    if (ground < 128)
        gray.invertPixels();
}

struct BandJob {
    QImage gray; // shares the whole image's pixels
    OcrBand band;
    TesseractSettings settings;
    bool upscale = true;
    OcrEnginePool* pool = nullptr;
};

struct BandLines {
    Result<std::vector<TesseractLine>> lines = std::vector<TesseractLine>{};
    int top = 0;
};

// A band ready for its engine: inverted when dark, doubled when its text is small.
struct PreparedBand {
    QImage image;
    int dpi = 96;
    bool doubled = false;
};

PreparedBand prepareBand(const BandJob& job) {
    QImage strip = job.gray.copy(0, job.band.top, job.gray.width(), job.band.height);
    onPaper(strip, std::max(6, job.band.medianLineHeight));
    const bool scale = job.upscale && job.band.medianLineHeight > 0 && job.band.medianLineHeight < OcrSvc::kUpscaleBelow;
    if (!scale)
        return {std::move(strip), job.settings.dpi, false};
    const cv::Mat source(strip.height(), strip.width(), CV_8UC1, const_cast<uchar*>(strip.constBits()),
                         std::size_t(strip.bytesPerLine()));
    QImage doubled(strip.width() * 2, strip.height() * 2, QImage::Format_Grayscale8);
    cv::Mat target(doubled.height(), doubled.width(), CV_8UC1, doubled.bits(), std::size_t(doubled.bytesPerLine()));
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_CUBIC);
    return {std::move(doubled), job.settings.dpi * 2, true};
}

// A box found on the doubled band, in the band's own pixels.
QRect halved(const QRect& box) {
    return QRect(QPoint(box.left() / 2, box.top() / 2),
                 QPoint((box.right() + 1 + 1) / 2 - 1, (box.bottom() + 1 + 1) / 2 - 1));
}

BandLines recognizeBand(const BandJob& job) {
    Result<OcrEnginePool::Lease> lease = job.pool->acquire(job.settings);
    if (!lease)
        return {fail(lease.error()), job.band.top};
    const PreparedBand prepared = prepareBand(job);
    Result<std::vector<TesseractLine>> lines = (*lease)->recognize(prepared.image, prepared.dpi);
    if (lines && prepared.doubled)
        for (TesseractLine& line : *lines)
            line.box = halved(line.box);
    return {std::move(lines), job.band.top};
}

struct DetailedBandLines {
    Result<std::vector<TesseractDetailedLine>> lines = std::vector<TesseractDetailedLine>{};
    int top = 0;
};

DetailedBandLines recognizeDetailedBand(const BandJob& job) {
    Result<OcrEnginePool::Lease> lease = job.pool->acquire(job.settings);
    if (!lease)
        return {fail(lease.error()), job.band.top};
    const PreparedBand prepared = prepareBand(job);
    Result<std::vector<TesseractDetailedLine>> lines = (*lease)->recognizeDetailed(prepared.image, prepared.dpi);
    if (lines && prepared.doubled)
        for (TesseractDetailedLine& line : *lines) {
            line.box = halved(line.box);
            line.textHeight /= 2;
            for (TesseractSymbol& symbol : line.symbols) {
                symbol.box = halved(symbol.box);
                symbol.wordBox = halved(symbol.wordBox);
            }
        }
    return {std::move(lines), job.band.top};
}

std::vector<BandJob> bandJobs(const QImage& gray, const TesseractSettings& settings, OcrSvc::Options options,
                              OcrEnginePool& pool) {
    const int maxBands = options.parallelBands ? OcrSvc::kBands : 1;
    std::vector<BandJob> jobs;
    for (const OcrBand& band : OcrBands::cut(gray, maxBands, OcrSvc::kTallBandRows)) {
        // A band without ink has no text; no engine needs to look at it.
        if (band.medianLineHeight > 0)
            jobs.push_back({gray, band, settings, options.upscaleSmallText, &pool});
    }
    return jobs;
}

void logFailure(const Error& error) {
    const QString line = QStringLiteral("[OCR] VNImageRequestHandler failed: ") + describeErrorChain(error);
    // From the GUI thread; the caller may have its result before the line is written.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [line] { AppLogger::log(line, LogLevel::error); }, Qt::QueuedConnection);
}

// Each line's box over all the ink of its text: the recogniser's line box can leave out a
// first or last stroke, and the Overlay covers the line with a layer of that box. A line
// grows up to the lines beside it on its row.
void growToInk(std::vector<TesseractLine>& lines, const QImage& gray) {
    std::vector<QRect> grown;
    grown.reserve(lines.size());
    for (const TesseractLine& line : lines) {
        const QRect& box = line.box;
        InkBounds::Limits limits;
        for (const TesseractLine& other : lines) {
            const QRect& o = other.box;
            if (&other == &line || o.bottom() < box.top() || o.top() > box.bottom())
                continue;
            if (o.right() < box.left())
                limits.left = std::max(limits.left, o.right() + 1);
            else if (o.left() > box.right())
                limits.right = std::min(limits.right, o.left() - 1);
        }
        grown.push_back(InkBounds::grow(gray, box, InkBounds::gapLimit(box.height()), limits));
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].box = grown[i];
}

OcrResult recognizeNow(const QImage& image, const TesseractSettings& settings, OcrSvc::Options options,
                       OcrEnginePool& pool) {
    if (image.isNull() || image.width() < kMinSide || image.height() < kMinSide)
        return {};
    const QImage gray = InkBounds::grayOverWhite(image);
    const std::vector<BandJob> jobs = bandJobs(gray, settings, options, pool);
    const std::vector<BandLines> bands =
        QtConcurrent::blockingMapped<std::vector<BandLines>>(&pool.threads(), jobs, recognizeBand);

    const double w = gray.width();
    const double h = gray.height();
    std::vector<TesseractLine> lines;
    for (const BandLines& band : bands) {
        if (!band.lines) {
            logFailure(band.lines.error());
            return {};
        }
        for (const TesseractLine& line : *band.lines)
            lines.push_back({line.text, line.box.translated(0, band.top)});
    }
    growToInk(lines, gray);
    std::vector<ReadingOrder::LineShape> shapes;
    shapes.reserve(lines.size());
    for (const TesseractLine& line : lines)
        shapes.push_back({QRectF(line.box), int(line.text.size())});
    std::vector<OcrTextBlock> blocks;
    blocks.reserve(lines.size());
    for (std::size_t i : ReadingOrder::layoutOrder(shapes, QSizeF(w, h))) {
        const QRect& box = lines[i].box;
        const double bottom = box.bottom() + 1;
        blocks.push_back({lines[i].text, QRectF(box.left() / w, 1.0 - bottom / h, box.width() / w, box.height() / h)});
    }
    return OcrResult::fromBlocks(std::move(blocks));
}

} // namespace

OcrSvc& OcrSvc::shared() {
    static OcrSvc svc(OcrEnginePool::shared());
    return svc;
}

OcrSvc::OcrSvc(OcrEnginePool& pool) : m_pool(pool) {}

TesseractSettings OcrSvc::currentSettings() {
    TesseractSettings settings;
    settings.dataPath = TesseractEngine::dataPath();
    settings.languages = TesseractEngine::languagesFor(QLocale().uiLanguages(), settings.dataPath);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        settings.dpi = std::max(1, int(std::lround(screen->logicalDotsPerInch() * screen->devicePixelRatio())));
    return settings;
}

Result<std::vector<TesseractDetailedLine>> OcrSvc::recognizeDetailed(const QImage& image,
                                                                      const TesseractSettings& settings,
                                                                      Options options) const {
    if (image.isNull() || image.width() < kMinSide || image.height() < kMinSide)
        return std::vector<TesseractDetailedLine>{};
    if (!checkedPixelSize(image.width(), image.height()))
        return fail(Error(kOcrErrors, kTooLarge,
                          QStringLiteral("The image of %1 x %2 pixels is too large to recognise")
                              .arg(image.width())
                              .arg(image.height())));
    const QImage gray = InkBounds::grayOverWhite(image);
    const std::vector<BandJob> jobs = bandJobs(gray, settings, options, m_pool);
    std::vector<DetailedBandLines> bands =
        QtConcurrent::blockingMapped<std::vector<DetailedBandLines>>(&m_pool.threads(), jobs, recognizeDetailedBand);
    std::vector<TesseractDetailedLine> lines;
    for (DetailedBandLines& band : bands) {
        if (!band.lines)
            return fail(band.lines.error());
        for (TesseractDetailedLine& line : *band.lines) {
            line.box.translate(0, band.top);
            for (TesseractSymbol& symbol : line.symbols) {
                symbol.box.translate(0, band.top);
                symbol.wordBox.translate(0, band.top);
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

QFuture<OcrResult> OcrSvc::_recognize(const QImage& image) const { return _recognize(image, Options{}); }

QFuture<OcrResult> OcrSvc::_recognize(const QImage& image, Options options) const {
    if (!image.isNull() && !checkedPixelSize(image.width(), image.height())) {
        logFailure(Error(kOcrErrors, kTooLarge,
                         QStringLiteral("The image of %1 x %2 pixels is too large to recognise")
                             .arg(image.width())
                             .arg(image.height())));
        return QtFuture::makeReadyFuture(OcrResult{});
    }
    const TesseractSettings settings = currentSettings();
    OcrEnginePool* pool = &m_pool;
    return QtConcurrent::run([image, settings, options, pool] { return recognizeNow(image, settings, options, *pool); });
}

void OcrSvc::warmUp() const { m_pool.warmUp(currentSettings()); }

} // namespace vesk
