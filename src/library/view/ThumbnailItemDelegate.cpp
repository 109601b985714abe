/*
 * Draws one entry of the strip straight onto the view's painter, back to front: plate, selection
 * ring, clipped picture, then the badges. The static rectangle functions all build on pictureRect,
 * and painting uses the same ones that are open to callers, so a mark lies where they say it does.
 * The model's roles for the index decide which marks appear. Rendered symbols go into a cache that
 * the const paint path fills, so repaints reuse them.
 */
#include "library/view/ThumbnailItemDelegate.h"

#include "layers/SymbolCatalog.h"
#include "library/ThumbnailStripModel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

const QColor kItemBackground = QColor::fromRgbF(0.28f, 0.21f, 0.14f, 1.0f);
const QColor kBadgeBackground = QColor::fromRgbF(0, 0, 0, 0.62f);
const QColor kDurationBackground = QColor::fromRgbF(0, 0, 0, 0.6f);

// Measuring and drawing both go through this font or smallFont, which is why a badge fits its
// text; a font changed on one side only would break the fit.
QFont badgeFont() {
    QFont font = QApplication::font();
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    return font;
}

QFont smallFont() {
    QFont font = QApplication::font();
    font.setPixelSize(9);
    font.setWeight(QFont::Medium);
    return font;
}

void fillRounded(QPainter* painter, const QRectF& rect, qreal radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, color);
}

} // namespace

// The same for every index, which the strip view relies on when it turns on uniform item sizes.
QSize ThumbnailItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kItemWidth, kItemHeight};
}

// Four in from each side: an item of 130 by 84 leaves 122 by 76 for the picture.
QRectF ThumbnailItemDelegate::pictureRect(const QRectF& item) { return item.adjusted(4, 4, -4, -4); }

// Sits in the picture's top left corner. A text 30.2 wide gives 31 + 8 = 39, one 10 wide gets the
// minimum of 28, and no text makes the badge wider than the picture.
QRectF ThumbnailItemDelegate::shortcutBadgeRect(const QRectF& item, const QString& text) {
    // Wide enough for the key text of this desktop ("Ctrl+1" is longer than one symbol
    // and a digit).
    const double width = std::max(28.0, std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(text)) + 8);
    const QRectF picture = pictureRect(item);
    return {picture.left(), picture.top(), std::min(width, picture.width()), 18};
}

// The label is exactly the rounded-up text size, with no padding, 2 in from the picture's right
// and bottom edges. For an item at the origin the picture ends at (126, 80), so a text of 21.3 by
// 10.6 becomes 22 by 11 with its corner at (102, 67).
QRectF ThumbnailItemDelegate::durationRect(const QRectF& item, const QString& text) {
    const QFontMetricsF metrics(smallFont());
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
    const QRectF picture = pictureRect(item);
    return {picture.right() - 2 - size.width(), picture.bottom() - 2 - size.height(), size.width(), size.height()};
}

// The 19 is the 15 in front of the text, where the arrow goes, plus 4 behind it. For an item at
// the origin a label 40 wide gives a badge of 59 from x = 65 to 124, an empty one leaves 19 for
// the arrow alone, and a long one stops at 116.
QRectF ThumbnailItemDelegate::saveTargetBadgeRect(const QRectF& item, const QString& label, bool video) {
    const double textWidth = label.isEmpty() ? 0 : std::ceil(QFontMetricsF(smallFont()).horizontalAdvance(label));
    const QRectF picture = pictureRect(item);
    const double right = picture.right() - 2;
    // Its leading edge stays at least 4 inside the picture.
    const double width = std::min(textWidth + 19, right - (picture.left() + 4));
    // Above the length of a recording, else just above the picture's bottom edge.
    const double bottom = picture.bottom() - (video ? 18 : 2);
    return {right - width, bottom - 14, width, 14};
}

// Side and pixel density are part of the key, because each pair needs its own rendering: 24 points
// at a ratio of 1.5 are 36 pixels. The image then carries that ratio. Callers must be ready for a
// null image.
QImage ThumbnailItemDelegate::symbol(const QString& name, int side, qreal devicePixelRatio) const {
    const QString key = QStringLiteral("%1@%2x%3").arg(name).arg(side).arg(devicePixelRatio);
    auto found = m_symbols.constFind(key);
    if (found != m_symbols.cend())
        return *found;
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QImage image = SymbolCatalog::render(name, QSize(pixels, pixels), Qt::white);
    if (!image.isNull())
        image.setDevicePixelRatio(devicePixelRatio);
    // A null image is stored too, so a symbol that could not be rendered is not tried again on
    // every repaint.
    m_symbols.insert(key, image);
    return image;
}

void ThumbnailItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRectF item(option.rect);
    const QRectF picture = pictureRect(item);

    fillRounded(painter, item, 4, kItemBackground);
    if (option.state & QStyle::State_Selected) {
        // The 2 wide pen is centred on its path, so the inset of 1 keeps the whole ring inside the
        // item. The Active group keeps its colour when the window loses focus.
        painter->setPen(QPen(option.palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(item.adjusted(1, 1, -1, -1), 3, 3);
    }

    // The picture fitted into its place with its proportions kept, enlarged when small.
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (!image.isNull()) {
        // A picture of 640 by 360 in 122 by 76 is limited by its width and becomes 122 by about
        // 68.6, centred with an equal gap above and below.
        const QSizeF size = image.deviceIndependentSize().scaled(picture.size(), Qt::KeepAspectRatio);
        const QRectF target(picture.center().x() - size.width() / 2, picture.center().y() - size.height() / 2, size.width(),
                            size.height());
        // The inner save and restore confine the rounded clip to the picture, so it does not apply
        // to the badges drawn afterwards.
        painter->save();
        QPainterPath clip;
        clip.addRoundedRect(picture, 3, 3);
        painter->setClipPath(clip);
        painter->drawImage(target, image);
        painter->restore();
    }

    const QString shortcut = index.data(ThumbnailStripModel::ShortcutRole).toString();
    if (!shortcut.isEmpty()) {
        const QRectF badge = shortcutBadgeRect(item, shortcut);
        fillRounded(painter, badge, 4, kBadgeBackground);
        painter->setFont(badgeFont());
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, shortcut);
    }

    const bool video = index.data(ThumbnailStripModel::VideoRole).toBool();
    if (video) {
        const QImage play = symbol(QStringLiteral("play.circle.fill"), 24, dpr);
        if (!play.isNull())
            painter->drawImage(QRectF(picture.center() - QPointF(12, 12), QSizeF(24, 24)), play);
        // No length known: no label at all rather than a guess.
        const QString duration = index.data(ThumbnailStripModel::DurationRole).toString();
        if (!duration.isEmpty()) {
            const QRectF label = durationRect(item, duration);
            fillRounded(painter, label, 2, kDurationBackground);
            painter->setFont(smallFont());
            painter->setPen(Qt::white);
            painter->drawText(label, Qt::AlignCenter, duration);
        }
    }

    const QVariant saveTarget = index.data(ThumbnailStripModel::SaveTargetLabelRole);
    // An invalid value means no badge at all, while a valid but empty label still draws the badge
    // with only the arrow in it.
    if (saveTarget.isValid()) {
        const QString label = saveTarget.toString();
        const QRectF badge = saveTargetBadgeRect(item, label, video);
        fillRounded(painter, badge, 3, kBadgeBackground);
        const QImage arrow = symbol(QStringLiteral("arrow.up.forward.app"), 9, dpr);
        if (!arrow.isNull())
            painter->drawImage(QRectF(badge.left() + 4, badge.top() + (badge.height() - 9) * 0.5, 9, 9), arrow);
        if (!label.isEmpty()) {
            const QFont font = smallFont();
            const QFontMetricsF metrics(font);
            // Starts behind the arrow, which takes 4 to 13. When the badge width was capped, this
            // is narrower than the label, and the elision shortens the text to fit.
            const QRectF text(badge.left() + 15, badge.top(), badge.width() - 15, badge.height());
            painter->setFont(font);
            painter->setPen(Qt::white);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(label, Qt::ElideRight, text.width()));
        }
    }
    painter->restore();
}

} // namespace vesk

#include "moc_ThumbnailItemDelegate.cpp"
