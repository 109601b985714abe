// The pictures of the timed annotations that the export burns into the movie: each
// region drawn once, at a fixed size, and scaled into its rectangle frame by frame.
//
// The drawings are laid out in y-up pixels (origin at the bottom left), the form the
// annotation geometry is written in: every shape is drawn under one vertical mirror, and
// text with an upright painter at the mirrored place, so that arrows point where their
// direction says and letters are never upside down.

#include "video/model/VideoEditorVM.h"

#include "layers/ArrowPolygon.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

// The format loadImageAnnotationImage converts to as well, so drawn and loaded pictures reach the
// caller alike.
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
// Text far beyond any screen's size only costs memory: the picture is scaled into its
// rectangle anyway.
constexpr double kMaxTextSize = 1000;

// The light-appearance system colours the annotation kinds fall back to.
const QColor kSystemRed = QColor(0xFF, 0x3B, 0x30);
const QColor kSystemYellow = QColor(0xFF, 0xCC, 0x00);
const QColor kSystemCyan = QColor(0x32, 0xAD, 0xE6);

// Anything not finite becomes the lower bound, positive infinity included; std::clamp alone would
// let NaN through into the geometry.
double clampTo(double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

QColor greyLevel(double white, double alpha) {
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white),
                            static_cast<float>(alpha));
}

// The pixels of a new QImage are uninitialised, hence the fill. The image is null when it could
// not be allocated, so callers test it before opening a painter on it.
QImage blank(int width, int height) {
    QImage image(width, height, kFormat);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

// A painter whose coordinates are y-up over the whole image.
void mirror(QPainter& painter, int height) { painter.setTransform(QTransform(1, 0, 0, -1, 0, height)); }

// A y-up rectangle in the image's own y-down pixels.
QRectF upright(const QRectF& r, int height) { return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height()); }

QFont semibold(double size) {
    QFont font = QGuiApplication::font();
    // A pixel size rather than a point size keeps the picture independent of the screen's
    // resolution. Qt refuses sizes of 0 or less, hence the minimum of 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::DemiBold);
    return font;
}

enum class LineStyle { solid, dashed, dotted };
// calloutGeometry takes this as an int, so the order fixes what its numbers mean: 0 is upRight, 3
// is downLeft.
enum class Direction { upRight, upLeft, downRight, downLeft };

// An absent value compares unequal to both words, so absent and unknown styles alike give a solid
// line.
LineStyle lineStyleOf(const std::optional<QString>& raw) {
    if (raw == QStringLiteral("dashed"))
        return LineStyle::dashed;
    if (raw == QStringLiteral("dotted"))
        return LineStyle::dotted;
    return LineStyle::solid;
}

// Unknown words count as an arrow with its head at the end.
ArrowHeadStyle headStyleOf(const std::optional<QString>& raw) {
    if (raw) {
        if (auto style = kArrowHeadStyles.fromRaw(*raw))
            return *style;
    }
    return ArrowHeadStyle::end;
}

// Absent and unknown words both end as upRight, the same fallback calloutGeometry has for numbers
// it does not know.
Direction directionOf(const std::optional<QString>& raw) {
    if (raw == QStringLiteral("upLeft"))
        return Direction::upLeft;
    if (raw == QStringLiteral("downRight"))
        return Direction::downRight;
    if (raw == QStringLiteral("downLeft"))
        return Direction::downLeft;
    return Direction::upRight;
}

// Start and end of an arrow or line on a canvas `width` wide, between the heights `low`
// and `high` (y-up).
QLineF directionLine(Direction d, double low, double high) {
    // The ends keep 28 pixels from both sides of a canvas 360 wide (360 - 28 = 332), so callers
    // must use that width. The order of the points matters: p2 is where an arrow's end head goes,
    // and opposite directions are the same segment reversed.
    switch (d) {
    case Direction::upRight: return QLineF(28, low, 332, high);
    case Direction::upLeft: return QLineF(332, low, 28, high);
    case Direction::downRight: return QLineF(28, high, 332, low);
    case Direction::downLeft: return QLineF(332, high, 28, low);
    }
    return QLineF(28, low, 332, high);
}

// The pen of a stroke `width` wide in a line style. The patterns are in pixels, grown with
// wide strokes; Qt measures dashes in pen widths, hence the division.
QPen strokePen(const QColor& color, double width, LineStyle style) {
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    if (style == LineStyle::solid) {
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    }
    QList<qreal> pattern = style == LineStyle::dashed ? QList<qreal>{8, 5} : QList<qreal>{2, 4};
    // Patterns grow only from a width of 8 on. At width 4 a dash stays 8 pixels with a gap of 5,
    // passed to Qt as 2 and 1.25; at width 16 the factor is 2, so 16 and 10 pixels become 1 and
    // 0.625.
    const double grow = width * 0.125;
    for (qreal& element : pattern) {
        if (grow >= 1)
            element *= grow;
        element = std::max(element, 1.0) / width;
    }
    // Flat caps hold a dash to its pattern length; round ones would add half the pen width at each
    // end.
    pen.setCapStyle(style == LineStyle::dotted ? Qt::RoundCap : Qt::FlatCap);
    pen.setDashPattern(pattern);
    pen.setDashOffset(0);
    return pen;
}

// Unlike the other drawings this one has no fixed canvas: the picture is as large as the text
// needs. It is drawn directly in the image's y-down pixels, so no mirror is set. Empty text gives
// no picture.
std::optional<QImage> textImage(const QString& text, const QColor& color, double fontSize) {
    if (text.isEmpty())
        return std::nullopt;
    // A size that is not finite counts as 0 and so ends at the minimum of 8.
    const QFont font = semibold(std::min(std::max(std::isfinite(fontSize) ? fontSize : 0.0, 8.0), kMaxTextSize));
    const QSizeF size = QFontMetricsF(font).size(0, text);
    // The 4 extra pixels are the margin of 2 on each side that drawText starts from below: text
    // 100.3 wide gives a picture 105 wide.
    const int width = std::max(1, static_cast<int>(std::ceil(size.width())) + 4);
    const int height = std::max(1, static_cast<int>(std::ceil(size.height())) + 4);
    QImage image = blank(width, height);
    if (image.isNull())
        return std::nullopt;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(2, 2, size.width(), size.height()), Qt::AlignLeft | Qt::AlignTop, text);
    return image;
}

// Stands in for an image annotation whose file cannot be loaded: a translucent grey panel with a
// diagonal cross, so the region remains visible in the movie. It can itself be null, which
// renderAnnotationImages checks.
QImage placeholderImage() {
    QImage image = blank(240, 160);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    mirror(painter, image.height());
    painter.fillRect(QRectF(0, 0, 240, 160), greyLevel(0.35, 0.85));
    QPen pen(greyLevel(0.8, 0.9), 8);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(24, 24), QPointF(216, 136));
    painter.drawLine(QPointF(216, 24), QPointF(24, 136));
    return image;
}

// A filled head at `tip` of a line arriving at angle `theta`.
QPolygonF headAt(QPointF tip, double theta, double length) {
    // Half the opening angle, about 25.7 degrees. The two back corners lie `length` from the tip:
    // for a line arriving along the x axis and a length of 22 they are about 19.8 behind it and
    // 9.5 to either side.
    constexpr double half = std::numbers::pi / 7;
    return QPolygonF({tip, tip - length * QPointF(std::cos(theta - half), std::sin(theta - half)),
                      tip - length * QPointF(std::cos(theta + half), std::sin(theta + half))});
}

std::optional<QImage> arrowImage(const QColor& color, LineStyle lineStyle, ArrowHeadStyle headStyle, Direction direction,
                                 double fontSize) {
    QImage image = blank(360, 220);
    if (image.isNull())
        return std::nullopt;
    // Arrows, lines and shapes have no text, so the region's font size serves as their stroke
    // width.
    const double w = clampTo(fontSize, 2, 80);
    const QLineF line = directionLine(direction, 34, 186);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    mirror(painter, image.height());
    painter.setPen(strokePen(color, w, lineStyle));
    painter.drawLine(line);
    // The head grows with the stroke but never falls below 22: a width of 4 would give 18 and gets
    // 22, a width of 10 gets 45.
    const double length = std::max(4.5 * w, 22.0);
    // Measured in the y-up coordinates the line is given in. The head is drawn under the same
    // mirror, so the angle needs no change of sign.
    const double theta = std::atan2(line.dy(), line.dx());
    // Without this the line's pen, dashed perhaps, would also outline the heads and enlarge them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (headStyle == ArrowHeadStyle::end || headStyle == ArrowHeadStyle::both)
        painter.drawPolygon(headAt(line.p2(), theta, length), Qt::WindingFill);
    // The line leaves its start point, so half a turn is added to make this head point outwards.
    // With the style `both`, each end gets one.
    if (headStyle == ArrowHeadStyle::start || headStyle == ArrowHeadStyle::both)
        painter.drawPolygon(headAt(line.p1(), theta + std::numbers::pi, length), Qt::WindingFill);
    return image;
}

// Laid out like the arrow but on a lower canvas: the ends stay 34 pixels from bottom and top (180
// - 34 = 146), and there are no heads.
std::optional<QImage> lineImage(const QColor& color, LineStyle lineStyle, Direction direction, double fontSize) {
    QImage image = blank(360, 180);
    if (image.isNull())
        return std::nullopt;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    mirror(painter, image.height());
    painter.setPen(strokePen(color, clampTo(fontSize, 2, 80), lineStyle));
    painter.drawLine(directionLine(direction, 34, 146));
    return image;
}

// Draws the body and its tail under the mirror, then the text upright over them. The order
// matters, since the filled body would cover text drawn before it.
std::optional<QImage> calloutImage(const std::optional<QString>& text, const QColor& color, Direction direction,
                                   double fontSize) {
    QImage image = blank(360, 220);
    if (image.isNull())
        return std::nullopt;
    const VideoEditorVM::CalloutGeometry g =
        VideoEditorVM::calloutGeometry(image.width(), image.height(), static_cast<int>(direction));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    mirror(painter, image.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(g.body, 18, 18);
    const double tailWidth = clampTo(std::min(g.body.width(), g.body.height()) * 0.12, 8, 18);
    // The tail starts inside the body and has the same brush and no outline, so the two read as
    // one figure. When no polygon can be made, the body stands alone.
    if (auto tail = makeArrowPolygon(g.tailBase, g.tailTip, tailWidth))
        painter.drawPolygon(tail->data(), static_cast<int>(tail->size()), Qt::WindingFill);

    // Missing and empty text differ: missing text shows the translated word, empty text a single
    // letter, so the body is never drawn without a label.
    const QString shown = !text ? QCoreApplication::translate("VideoAnnotation", "Text")
                                : (text->isEmpty() ? QStringLiteral("A") : *text);
    const QFont font = semibold(clampTo(fontSize, 18, 88));
    const QSizeF size = QFontMetricsF(font).size(0, shown);
    const QPointF centre = g.body.center();
    const QRectF textRect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    // The text rectangle was computed around the body's centre in y-up coordinates. With the
    // mirror gone it must be converted, or the text would miss the body: in a height of 220, a
    // rectangle at y 120 and 30 high moves to y 70.
    painter.resetTransform();
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(upright(textRect, image.height()), Qt::AlignLeft | Qt::AlignTop, shown);
    return image;
}

// The shape's word arrives in the region's text field. Absent or unknown words draw a rectangle.
std::optional<QImage> shapeImage(const std::optional<QString>& shape, const QColor& color, double fontSize) {
    QImage image = blank(320, 220);
    if (image.isNull())
        return std::nullopt;
    const double lw = clampTo(fontSize, 4, 36);
    const QRectF frame(18, 18, 284, 184);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    mirror(painter, image.height());
    QPen pen(color, lw);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the path moves in by half the width and the outer edge
    // meets the frame. At width 36 the path is 248 by 148 inside the 284 by 184 frame.
    const QRectF inset = frame.adjusted(lw / 2, lw / 2, -lw / 2, -lw / 2);
    if (shape == QStringLiteral("ellipse")) {
        painter.drawEllipse(inset);
    } else if (shape == QStringLiteral("polygon")) {
        // Taking off the whole stroke width leaves room for its outer half and the mitred corners:
        // width 4 gives a radius of 88. Starting at 30 degrees puts corners at 90 and 270, so the
        // hexagon stands on a point.
        const double radius = std::min(frame.width(), frame.height()) * 0.5 - lw;
        QPolygonF hexagon;
        for (int k = 0; k < 6; ++k) {
            const double angle = (30.0 + 60.0 * k) * std::numbers::pi / 180;
            hexagon << frame.center() + radius * QPointF(std::cos(angle), std::sin(angle));
        }
        painter.drawPolygon(hexagon);
    } else {
        painter.drawRect(inset);
    }
    return image;
}

// One even fill, so neither the mirror nor smoothing is needed.
std::optional<QImage> highlightImage(const AnnotationRegion& region) {
    QImage image = blank(320, 120);
    if (image.isNull())
        return std::nullopt;
    QColor color = VideoEditorVM::color(region.colorRGBA, QColor::fromRgbF(1, 0.8f, 0, 0.42f));
    // Keeps the highlight visible yet translucent whatever the stored colour says: an opaque
    // colour is reduced to 0.74, a fully transparent one raised to 0.18.
    color.setAlphaF(static_cast<float>(std::clamp(static_cast<double>(color.alphaF()), 0.18, 0.74)));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

// Places a callout's body and tail on a canvas, in y-up coordinates. QRectF's top() is therefore
// the lower edge as seen in the picture. The direction says where the body is pushed and the tail
// points to the opposite corner: upRight has its tip at outer.topLeft(), which appears at the
// bottom left.
VideoEditorVM::CalloutGeometry VideoEditorVM::calloutGeometry(double width, double height, int direction) {
    const QRectF outer(16, 16, width - 32, height - 32);
    // For 360 by 220 the outer area is 328 by 188, so s is 63.92 limited to 54, t is 33.48 and k
    // is 11.88. The body measures 294.52 by 154.52, and the strip of width t left free on two
    // sides holds the tail.
    const double s = clampTo(std::min(outer.width(), outer.height()) * 0.34, 28, 54);
    const double t = 0.62 * s;
    const double k = clampTo(0.22 * s, 8, 16);
    const QSizeF bodySize(outer.width() - t, outer.height() - t);
    CalloutGeometry g;
    switch (static_cast<Direction>(direction)) {
    case Direction::upLeft:
        g.body = QRectF(QPointF(outer.left(), outer.top() + t), bodySize);
        g.tailTip = QPointF(outer.right(), outer.top());
        // The tail begins k inside both edges, which puts it within the body's rounded corner;
        // starting at the bare corner would leave a gap where the rounding cuts it away.
        g.tailBase = QPointF(g.body.right() - k, g.body.top() + k);
        break;
    case Direction::downRight:
        g.body = QRectF(QPointF(outer.left() + t, outer.top()), bodySize);
        g.tailTip = QPointF(outer.left(), outer.bottom());
        g.tailBase = QPointF(g.body.left() + k, g.body.bottom() - k);
        break;
    case Direction::downLeft:
        g.body = QRectF(outer.topLeft(), bodySize);
        g.tailTip = outer.bottomRight();
        g.tailBase = QPointF(g.body.right() - k, g.body.bottom() - k);
        break;
    case Direction::upRight:
    // Numbers outside the enumeration land here too, so the geometry is filled in for whatever int
    // is passed.
    default:
        g.body = QRectF(QPointF(outer.left() + t, outer.top() + t), bodySize);
        g.tailTip = outer.topLeft();
        g.tailBase = QPointF(g.body.left() + k, g.body.top() + k);
        break;
    }
    return g;
}

// Returns the pictures keyed by region id. A region that yields none has no entry, so callers must
// expect ids to be missing.
AnnotationImages VideoEditorVM::renderAnnotationImages(const std::vector<AnnotationRegion>& regions,
                                                       const std::optional<QString>& assetDirectory) {
    AnnotationImages images;
    for (const AnnotationRegion& region : regions) {
        std::optional<QImage> image;
        switch (region.kind) {
        case AnnotationKind::text:
            image = textImage(region.text.value_or(QString()), color(region.colorRGBA, Qt::white), region.fontSize);
            break;
        case AnnotationKind::image:
            image = loadImageAnnotationImage(region.imageFileName, assetDirectory);
            // Missing, refused and undecodable files look the same from here, and one bad file
            // does not stop the other regions from being drawn.
            if (!image)
                image = placeholderImage();
            break;
        case AnnotationKind::arrow:
            image = arrowImage(color(region.colorRGBA, Qt::white), lineStyleOf(region.lineStyleRaw),
                               headStyleOf(region.arrowHeadStyleRaw), directionOf(region.lineDirectionRaw), region.fontSize);
            break;
        case AnnotationKind::line:
            image = lineImage(color(region.colorRGBA, kSystemYellow), lineStyleOf(region.lineStyleRaw),
                              directionOf(region.lineDirectionRaw), region.fontSize);
            break;
        case AnnotationKind::callout:
            image = calloutImage(region.text, color(region.colorRGBA, kSystemRed), directionOf(region.lineDirectionRaw),
                                 region.fontSize);
            break;
        case AnnotationKind::shape:
            image = shapeImage(region.text, color(region.colorRGBA, kSystemCyan), region.fontSize);
            break;
        case AnnotationKind::highlight: image = highlightImage(region); break;
        // Moves straight to the next region, past the storing and erasing below.
        case AnnotationKind::spotlight: continue; // the compositor dims around it itself
        }
        // When two regions share an id the later one decides: its picture replaces the earlier
        // one, and if it has none the earlier entry is erased rather than left to stand for it.
        if (image && !image->isNull())
            images[region.id] = std::move(*image);
        else
            images.erase(region.id);
    }
    return images;
}

} // namespace vesk
