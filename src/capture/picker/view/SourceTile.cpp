/*
 * Paints the source picker's tiles by hand from stored state. The display and window tiles pass a
 * fixed symbol name to the base class and forward their entry's fields to setContents, which
 * stores them and requests a repaint. Selection arrives through its setter and hover through the
 * enter and leave events, and either one lights the tile. Painting then prefers a thumbnail, next
 * an icon, and last the symbol, whose rendered image is cached until the palette changes.
 */
#include "capture/picker/view/SourceTile.h"

#include "layers/SymbolCatalog.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace vesk::detail {
namespace {

constexpr int kCaptionGap = 6;
constexpr int kSymbolSide = 44; // a 36-point glyph with its ascent and descent
constexpr int kIconSide = 64;
constexpr int kCaptionIconSide = 14;

QColor secondaryColour(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

// Scales up as well as down and centres the result: 1600x900 into 200x120 becomes 200x112.5,
// starting 3.75 below the top.
QRectF fitted(QSizeF size, const QRectF& into) {
    size.scale(into.size(), Qt::KeepAspectRatio);
    return QRectF(into.center().x() - size.width() / 2, into.center().y() - size.height() / 2, size.width(), size.height());
}

} // namespace

SourceTile::SourceTile(std::uint32_t id, QString symbol, QWidget* parent)
    : QAbstractButton(parent), m_id(id), m_symbol(std::move(symbol)) {
    // A click must not take the keyboard focus away from a field the user is typing in.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void SourceTile::setContents(const QString& title, const std::optional<QImage>& thumbnail, const std::optional<QImage>& icon,
                             bool iconInCaption) {
    m_title = title;
    m_thumbnail = thumbnail;
    m_icon = icon;
    m_iconInCaption = iconInCaption;
    // The caption may be elided, so the tooltip carries the whole title.
    setToolTip(title);
    setAccessibleName(title);
    update();
}

void SourceTile::setSelectedTile(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QFont SourceTile::captionFont() const {
    QFont f = font();
    // A font sized in pixels reports -1 here and keeps its size; a 10-point font becomes 8.5.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}

QSize SourceTile::sizeHint() const {
    return QSize(220, kPictureHeight + kCaptionGap + std::max(QFontMetrics(captionFont()).height(), kCaptionIconSide));
}

QRect SourceTile::thumbnailRect() const {
    if (!m_thumbnail)
        return {};
    // The inset of 4 is paintEvent's 1 for the outline plus its 3 around the thumbnail, so change
    // them together. Rounding outward can make this rectangle slightly larger than the drawn one.
    return fitted(QSizeF(m_thumbnail->size()), QRectF(pictureArea()).adjusted(4, 4, -4, -4)).toAlignedRect();
}

void SourceTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPalette& pal = palette();
    const bool lit = isHighlighted();
    QColor accent = pal.color(QPalette::Highlight);

    // The outline is stroked centred on the edge; keep all of it inside the widget.
    const QRectF area = QRectF(pictureArea()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(area, 8, 8);
    QColor fill = accent;
    fill.setAlphaF(0.08f);
    p.fillPath(shape, lit ? fill : pal.color(QPalette::Base));

    if (m_thumbnail) {
        const QRectF target = fitted(QSizeF(m_thumbnail->size()), area.adjusted(3, 3, -3, -3));
        QPainterPath clip;
        clip.addRoundedRect(target, 6, 6);
        // Without the restore, the rounded clip would also cut off the outline and the caption.
        p.save();
        p.setClipPath(clip);
        p.drawImage(target, *m_thumbnail);
        p.restore();
    } else if (m_icon) {
        p.drawImage(fitted(QSizeF(m_icon->size()), QRectF(area.center() - QPointF(kIconSide / 2.0, kIconSide / 2.0),
                                                        QSizeF(kIconSide, kIconSide))),
                    *m_icon);
    } else {
        const qreal ratio = devicePixelRatioF();
        if (m_symbolImage.isNull()) {
            // Rendered in device pixels: at ratio 2 the image is 88x88, and tagging it with that
            // ratio makes it draw at 44x44.
            m_symbolImage = SymbolCatalog::render(m_symbol, QSize(kSymbolSide, kSymbolSide) * ratio, secondaryColour(pal));
            m_symbolImage.setDevicePixelRatio(ratio);
        }
        if (!m_symbolImage.isNull())
            p.drawImage(area.center() - QPointF(kSymbolSide / 2.0, kSymbolSide / 2.0), m_symbolImage);
    }

    QColor outline = lit ? accent : QColor(128, 128, 128);
    if (!lit)
        outline.setAlphaF(0.3f);
    // Half of the 2-wide pen falls outside the path, which uses up the area's inset of 1.
    p.setPen(QPen(outline, lit ? 2.0 : 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(area, 8, 8);

    // Caption: one line, shortened in the middle.
    const QFont caption = captionFont();
    const QFontMetrics fm(caption);
    QRect line(0, kPictureHeight + kCaptionGap, width(), std::max(fm.height(), kCaptionIconSide));
    if (m_iconInCaption && m_icon) {
        // QRect::center() is a whole number: a 17-high line at 136 gives 144, so the added half
        // reaches the true middle, 144.5.
        p.drawImage(fitted(QSizeF(m_icon->size()), QRectF(line.left(), line.center().y() - kCaptionIconSide / 2.0 + 0.5,
                                                        kCaptionIconSide, kCaptionIconSide)),
                    *m_icon);
        // Moving the left edge also narrows the line, so the elision below allows for the icon.
        line.setLeft(line.left() + kCaptionIconSide + 4);
    }
    p.setFont(caption);
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(m_title, Qt::ElideMiddle, line.width()));
}

void SourceTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Set before the signal goes out, so a slot that asks isHighlighted() sees the new state.
    m_hovering = true;
    update();
    emit hoverChanged(true);
}

void SourceTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
    emit hoverChanged(false);
}

void SourceTile::changeEvent(QEvent* event) {
    // The cached symbol has the old palette's colour baked in; a null image makes the next paint
    // that needs it render it again.
    if (event->type() == QEvent::PaletteChange)
        m_symbolImage = QImage();
    QAbstractButton::changeEvent(event);
}

DisplayTile::DisplayTile(const DisplayEntry& entry, QWidget* parent) : SourceTile(entry.id, QStringLiteral("display"), parent) {
    setEntry(entry);
}

void DisplayTile::setEntry(const DisplayEntry& entry) { setContents(entry.title, entry.thumbnail, std::nullopt, false); }

WindowTile::WindowTile(const WindowEntry& entry, QWidget* parent) : SourceTile(entry.id, QStringLiteral("macwindow"), parent) {
    setEntry(entry);
}

// The icon serves twice: small in the caption, and large in the picture area while there is no
// thumbnail.
void WindowTile::setEntry(const WindowEntry& entry) { setContents(entry.title, entry.thumbnail, entry.appIcon, true); }

} // namespace vesk::detail
