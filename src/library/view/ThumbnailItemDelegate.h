#pragma once

#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

namespace vesk {

// Paints one thumbnail of the strip: the rounded plate, the picture fitted into it, the
// shortcut badge, the play symbol and length of a recording, and the badge of a Save As
// copy's folder, all from the roles of ThumbnailStripModel. Nothing here is a widget, so a
// strip of a thousand entries costs only the items on screen.
class ThumbnailItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kItemWidth = 130;
    static constexpr int kItemHeight = 84;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the marks go inside an item at `item` (view coordinates); for tests that look
    // at the pixels.
    static QRectF pictureRect(const QRectF& item);
    static QRectF shortcutBadgeRect(const QRectF& item, const QString& text);
    static QRectF durationRect(const QRectF& item, const QString& text);
    static QRectF saveTargetBadgeRect(const QRectF& item, const QString& label, bool video);

private:
    // The symbol in white at `side` points for the painter's pixel density, drawn once.
    QImage symbol(const QString& name, int side, qreal devicePixelRatio) const;

    mutable QHash<QString, QImage> m_symbols;
};

} // namespace vesk
