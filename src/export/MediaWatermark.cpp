/*
 * Builds the watermark tile and composites it onto images. layout() turns the canvas size into one
 * font size and derives every other length from it, drawTile() paints that geometry into a
 * transparent image, and makeTile() joins the two and finds the tile's place on the canvas.
 * apply() draws the result into a still image, while videoOverlay() hands it back for the caller
 * to draw. Failure travels as an absent layout or a null image, and apply() then returns its input
 * unchanged.
 */
#include "export/MediaWatermark.h"

#include "foundation/AppLogger.h"
#include "foundation/ImageBands.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace vesk::MediaWatermark {
namespace {

// Tile images are made at 72 dpi so a font's point size is its size in pixels.
constexpr int kDotsPerMeter72 = 2835;
// The mark is rendered once, larger than the largest tile needs (1.2 x 48 px), and scaled
// down when drawn.
constexpr int kMarkPixelHeight = 128;

// The colours are function-local statics, so the language guarantees one initialisation even when
// several threads draw their first tile together.
const QColor& capsuleFill() { static const QColor c = QColor::fromRgbF(0.13f, 0.10f, 0.08f, 0.78f); return c; }
const QColor& rimColor() { static const QColor c = QColor::fromRgbF(1, 1, 1, 0.16f); return c; }
constexpr double kShadowAlpha = 0.3;
const QColor& markTint() { static const QColor c = QColor::fromRgbF(0.86f, 0.69f, 0.51f, 1); return c; }
const QColor& textColor() { static const QColor c = QColor::fromRgbF(0.98f, 0.96f, 0.92f, 1); return c; }
// The same colour as textColor(), with only the alpha lowered.
const QColor& dimmedColor() { static const QColor c = QColor::fromRgbF(0.98f, 0.96f, 0.92f, 0.68f); return c; }

// Null when the size is empty or memory runs out; drawTile() and loadMark() test for that.
QImage blankImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // 72 dots per inch over 0.0254 m is 2834.6, hence 2835. Without this the point sizes set in
    // brandFont() would be scaled by the image's default resolution.
    image.setDotsPerMeterX(kDotsPerMeter72);
    image.setDotsPerMeterY(kDotsPerMeter72);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    return image;
}

// The application's bold interface font, or DejaVu Sans Bold where that family is not
// installed (a bare system without the desktop's fonts).
QFont brandFont(double size) {
    // Looked up once and kept, so a later change of the application font does not reach the tiles.
    static const QString family = [] {
        const QString app = QGuiApplication::font().family();
        return QFontDatabase::families().contains(app) ? app : QStringLiteral("DejaVu Sans");
    }();
    QFont font(family);
    font.setBold(true);
    font.setPointSizeF(size);
    return font;
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Placement can go
// negative on small canvases.
double roundHalfAway(double value) { return std::round(value); }

// A rectangle measured up from the bottom edge of an area `height` high, in Qt's top-down
// space.
QRectF fromBottomUp(const QRectF& rect, double height) {
    // The rectangle's top edge is its bottom-up y plus its height: y 11 and height 77 in an area
    // 1000 high give a top of 912.
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

// Shared by layout(), which measures, and drawTile(), which draws, so the measured width is that
// of the text drawn.
void prepareText(QTextLayout& text, const QFont& font) {
    QTextCharFormat normal;
    normal.setForeground(textColor());
    QList<QTextLayout::FormatRange> formats{{0, int(text.text().size()), normal}};
    if (const auto dim = dimmedRange(text.text())) {
        QTextCharFormat dimmed;
        dimmed.setForeground(dimmedColor());
        // Added after the range that covers the whole text, so its colour wins where the two
        // overlap.
        formats.append({int(dim->first), int(dim->second), dimmed});
    }
    text.setFont(font);
    text.setFormats(formats);
    text.beginLayout();
    // Only one line is ever created; the huge width below keeps the text from wrapping out of it.
    QTextLine line = text.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    text.endLayout();
}

// The capsule's shadow: its shape moved down by the offset, blurred (standard deviation
// half the blur, as our layers' shadows) and tinted black at the shadow's alpha.
QImage capsuleShadow(const Layout& l, const QPainterPath& capsule) {
    QImage mask(l.tilePixelSize, QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(capsule.translated(0, l.shadowOffsetY), Qt::black);
    }
    // Wraps the mask's own memory without a copy, so the blur writes straight into the mask. The
    // painter above has to be finished by then, and the stride is passed because QImage pads its
    // rows.
    cv::Mat alpha(mask.height(), mask.width(), CV_8UC1, mask.bits(), std::size_t(mask.bytesPerLine()));
    // A zero kernel size makes OpenCV derive the kernel from sigma, which must then be above 0. A
    // blur of 13 gives a sigma of 6.5.
    const double sigma = l.shadowBlur / 2;
    if (sigma > 0)
        cv::GaussianBlur(alpha, alpha, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);

    // If this allocation fails the height is 0, the loop does not run, and drawTile() sees the
    // null image.
    QImage shadow(l.tilePixelSize, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shadow.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        // Scales coverage to the shadow's strength: a mask value of 200 becomes alpha 60.
        for (int x = 0; x < shadow.width(); ++x)
            out[x] = qPremultiply(qRgba(0, 0, 0, int(std::lround(in[x] * kShadowAlpha))));
    }
    return shadow;
}

// Paints from back to front: shadow, fill, rim, mark, text. The geometry is taken as it stands
// from layout().
QImage drawTile(const Layout& l) {
    QImage tile = blankImage(l.tilePixelSize);
    if (tile.isNull())
        return {};
    // Half the shorter side turns the rounded rectangle into a pill with fully round ends.
    const double radius = std::min(l.capsule.width(), l.capsule.height()) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(l.capsule, radius, radius);
    const QImage shadow = capsuleShadow(l, capsule);
    if (shadow.isNull())
        return {};

    QPainter p(&tile);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    p.drawImage(0, 0, shadow);
    p.fillPath(capsule, capsuleFill());

    // A pen is centred on its path, so the rim is pulled in by half its width to keep the stroke
    // inside the capsule's edge.
    const double hw = l.hairlineWidth;
    const QRectF rim = l.capsule.adjusted(hw / 2, hw / 2, -hw / 2, -hw / 2);
    const double rimRadius = std::min(rim.width(), rim.height()) / 2;
    p.setPen(QPen(rimColor(), hw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rim, rimRadius, rimRadius);

    if (!l.mark.isNull())
        p.drawImage(l.markRect, l.mark);

    // Naming the tile as paint device makes the text use its 72 dpi, as in layout().
    QTextLayout text(l.text, l.font, &tile);
    prepareText(text, l.font);
    if (text.lineCount() > 0)
        text.draw(&p, QPointF(l.textOrigin.x(), l.textOrigin.y() - text.lineAt(0).ascent()));
    p.end();
    return tile;
}

} // namespace

// For "vesk.app" this is start 4, length 4.
std::optional<std::pair<qsizetype, qsizetype>> dimmedRange(const QString& text) {
    const qsizetype at = text.lastIndexOf(QStringLiteral(".app"));
    if (at < 0)
        return std::nullopt;
    return std::pair<qsizetype, qsizetype>(at, 4);
}

QImage loadMark(const QString& resource, int pixelHeight) {
    QSvgRenderer renderer(resource);
    // An invalid SVG gets an empty size, which leaves the mark null and leads to the single
    // failure branch below.
    const QSizeF natural = renderer.isValid() ? QSizeF(renderer.defaultSize()) : QSizeF();
    QImage mark;
    if (natural.width() >= 1 && natural.height() >= 1 && pixelHeight >= 1) {
        // Keeps the aspect ratio: a 20 x 16 icon at height 128 becomes 160 wide. A very narrow
        // icon still gets one pixel.
        const int width = std::max(1, int(std::lround(natural.width() * pixelHeight / natural.height())));
        mark = blankImage(QSize(width, pixelHeight));
    }
    if (mark.isNull()) {
        AppLogger::log(QStringLiteral("[Watermark] Failed to load ") + QFileInfo(resource).fileName()
                           + QStringLiteral("; using text-only watermark"),
                       LogLevel::error);
        return {};
    }
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), mark.size()));
    // The icon's shape keeps its alpha and takes the tint.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(mark.rect(), markTint());
    p.end();
    return mark;
}

const QImage& sharedMark() {
    static const QImage mark = loadMark(QString::fromLatin1(kMarkResource), kMarkPixelHeight);
    return mark;
}

std::optional<Layout> layout(double width, double height, const QImage& mark) {
    // Written as !(x > 0) so that NaN is refused too; infinity needs its own test.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    Layout l;
    // 2.6% of the smaller side, held between 11 and 48: 1080 gives 28.08, 400 gives 11 instead of
    // 10.4, and 2160 gives 48 instead of 56.16.
    const double s = std::max(std::min(0.026 * std::min(width, height), 48.0), 11.0);
    l.fontSize = s;
    l.text = QString::fromLatin1(kBrandText);
    l.font = brandFont(s);

    // The tile's size depends on the text's width, so the text is measured against a one-pixel
    // image of the same resolution.
    QImage device = blankImage(QSize(1, 1));
    QTextLayout text(l.text, l.font, &device);
    prepareText(text, l.font);
    if (text.lineCount() == 0)
        return std::nullopt;
    l.textWidth = text.lineAt(0).naturalTextWidth();
    if (!(l.textWidth > 0))
        return std::nullopt;
    const double xHeight = QFontMetricsF(l.font, &device).xHeight();

    const double mh = 1.2 * s;
    // Without a mark the left inset equals the right one, 0.72 of the font size; a mark sits
    // closer to the rounded end.
    double mw = 0, gap = 0, inset = 0.72 * s;
    if (!mark.isNull() && mark.height() >= 1) {
        l.mark = mark;
        mw = mark.width() * mh / mark.height();
        gap = 0.26 * s;
        inset = 0.5 * s;
    }
    l.shadowBlur = 0.5 * s;
    l.shadowOffsetY = 0.05 * s;
    // Room for the blur plus the downward offset, so the shadow is not cut off at the tile's edge.
    // A font size of 26 gives 14.3, so 15.
    const double p = std::ceil(0.05 * s + 0.5 * s);
    l.shadowPad = p;
    // Both sides are rounded up to whole pixels, so the casts to int below lose nothing. At size
    // 26 the height is 15.6 + 31.2, so 47, and the tile is 77 high.
    const double capsuleWidth = std::ceil(inset + mw + gap + l.textWidth + 0.72 * s);
    const double capsuleHeight = std::ceil(2 * 0.3 * s + mh);
    l.tilePixelSize = QSize(int(capsuleWidth + 2 * p), int(capsuleHeight + 2 * p));
    // The capsule and the mark sit symmetrically in the tile, so their rectangles read the
    // same from either edge.
    l.capsule = QRectF(p, p, capsuleWidth, capsuleHeight);
    l.markRect = QRectF(l.capsule.left() + inset, l.capsule.center().y() - mh / 2, mw, mh);
    // The x-height is centred on the capsule: the baseline half an x-height below its middle,
    // rounded as measured up from the tile's bottom edge.
    const double baselineUp = roundHalfAway(l.capsule.center().y() - xHeight / 2);
    l.textOrigin = QPointF(l.markRect.left() + mw + gap, l.tilePixelSize.height() - baselineUp);
    l.hairlineWidth = std::max(0.045 * s, 1.0);
    l.margin = std::max(std::min(s, 36.0), 8.0);
    return l;
}

Tile makeTile(double width, double height, double bottomMargin) {
    return makeTile(width, height, bottomMargin, sharedMark());
}

Tile makeTile(double width, double height, double bottomMargin, const QImage& mark) {
    const auto l = layout(width, height, mark);
    if (!l)
        return {};
    const QImage image = drawTile(*l);
    if (image.isNull())
        return {};
    const double x = std::max(width - l->margin - l->capsule.width(), 0.0);
    const double highest = height - l->margin - l->capsule.height();
    // A requested margin is capped at the highest place that still leaves the layout's margin
    // above the capsule. A canvas too low even for that puts the capsule on the bottom edge.
    const double bottom = highest >= 0 ? std::min(highest, bottomMargin > 0 ? bottomMargin : l->margin) : 0.0;
    // Margins apply to the capsule, so the shadow padding is taken off. With height 1000, margin
    // 26 and padding 15 the tile starts 11 above the bottom edge. The result may be negative, and
    // the shadow then runs off the canvas.
    const QRectF placedUp(roundHalfAway(x - l->shadowPad), roundHalfAway(bottom - l->shadowPad),
                          l->tilePixelSize.width(), l->tilePixelSize.height());
    const QRectF placed = fromBottomUp(placedUp, height);
    return Tile{image, QRect(int(std::lround(placed.x())), int(std::lround(placed.y())), l->tilePixelSize.width(),
                             l->tilePixelSize.height())};
}

QImage apply(const QImage& image) {
    if (image.width() == 0 || image.height() == 0)
        return image;
    const Tile tile = makeTile(image.width(), image.height(), 0);
    if (tile.isNull())
        return image;
    // The tile is drawn into a copy of its own: a whole screenshot's copy, made on several
    // threads, instead of the painter's detach on one.
    QImage result = image.format() == QImage::Format_ARGB32_Premultiplied
                        ? ImageBands::copied(image)
                        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Out of memory: the caller gets the image without a tile rather than no image.
    if (result.isNull())
        return image;
    // Placement is in pixels, whatever scale the image is shown at.
    result.setDevicePixelRatio(1);
    QPainter p(&result);
    p.drawImage(tile.rect.topLeft(), tile.image);
    p.end();
    // Restored only after painting, so the result is shown at the same size as the input.
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

// An empty frame size gives a null tile, because layout() refuses it.
Tile videoOverlay(QSize renderSize, double bottomMargin) {
    return makeTile(renderSize.width(), renderSize.height(), bottomMargin);
}

} // namespace vesk::MediaWatermark
