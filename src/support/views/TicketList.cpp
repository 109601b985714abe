/*
 * Lists tickets as painted rows and reports the uuid of the one the user opens. The model only
 * points at a vector kept elsewhere, the delegate draws each row from the model's roles, and the
 * view turns a click or Enter into openRequested(). Time texts and the chevron pixmap are made on
 * first use and kept, because every repaint asks for them.
 */
#include "support/views/TicketList.h"

#include "support/views/FeedbackLook.h"
#include "support/views/TicketDisplay.h"

#include <QKeyEvent>
#include <QPainter>

namespace vesk {

// The vector is not copied: it must stay alive and unchanged until the next call, and changed
// contents need a new call even with the same pointer. Null gives an empty list.
void TicketListModel::setTickets(const std::vector<TicketItem>* tickets) {
    beginResetModel();
    m_tickets = tickets;
    m_timeTexts.clear();
    m_timeTextKnown.clear();
    endResetModel();
}

int TicketListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_tickets ? 0 : int(m_tickets->size());
}

QVariant TicketListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = std::size_t(index.row());
    const TicketItem& ticket = (*m_tickets)[row];
    switch (role) {
    case Qt::DisplayRole: return ticket.title;
    case UuidRole: return ticket.uuid;
    case StatusRole: return ticket.status;
    case TimeTextRole:
        // The first request after a reset sizes both caches. Separate flags are needed because an
        // empty text can be a valid result: ticketTimeText() returns an empty field unchanged.
        if (m_timeTextKnown.size() != m_tickets->size()) {
            m_timeTextKnown.assign(m_tickets->size(), false);
            m_timeTexts.assign(m_tickets->size(), QString());
        }
        if (!m_timeTextKnown[row]) {
            m_timeTexts[row] = ticketTimeText(ticket.mtime);
            m_timeTextKnown[row] = true;
        }
        return m_timeTexts[row];
    default: return {};
    }
}

// The height includes the gap between rows, which paint() takes off again. The width is nominal,
// as the list stretches its rows to the viewport.
QSize TicketRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {100, kRowHeight + kRowSpacing};
}

void TicketRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    const QPalette& palette = option.palette;
    const QRect row = option.rect.adjusted(0, 0, 0, -kRowSpacing);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Filled before the opacity drops, so hovering fades the dot, texts and chevron but not the
    // background.
    painter->fillRect(row, palette.color(QPalette::Base));
    // The row is a plain hover button: dimmed under the pointer.
    if (option.state & QStyle::State_MouseOver)
        painter->setOpacity(0.8);

    const QString status = index.data(TicketListModel::StatusRole).toString();
    const int left = row.left() + 12;
    const int right = row.right() - 12;
    painter->setPen(Qt::NoPen);
    painter->setBrush(ticketStatusColor(status, palette));
    painter->drawEllipse(QRectF(left, row.center().y() - 3.5, 8, 8));

    const QFont base = widget ? widget->font() : option.font;
    const QFont titleFont = feedback_look::sizedFont(base, 13);
    const QFont timeFont = feedback_look::sizedFont(base, 11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics timeMetrics(timeFont);
    const int textLeft = left + 8 + 10;
    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide starting at 0,
    // `right` is 287, the chevron covers 276 to 287, the text starts at 30 and gets 236 pixels.
    const int chevronLeft = right - 12 + 1;
    const int textWidth = std::max(0, chevronLeft - 10 - textLeft);
    const int textHeight = titleMetrics.height() + 2 + timeMetrics.height();
    const int top = row.top() + (row.height() - textHeight) / 2;

    // Drawn as plain text: markup and direction marks of a title are characters like others.
    painter->setPen(palette.color(QPalette::WindowText));
    painter->setFont(titleFont);
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      feedback_look::oneLine(index.data(Qt::DisplayRole).toString(), titleMetrics, textWidth));
    painter->setPen(feedback_look::secondary(palette));
    painter->setFont(timeFont);
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, timeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      feedback_look::oneLine(index.data(TicketListModel::TimeTextRole).toString(), timeMetrics, textWidth));

    const qreal ratio = widget ? widget->devicePixelRatioF() : 1;
    const QColor chevronColor = feedback_look::withOpacity(feedback_look::secondary(palette), 0.5);
    // One pixmap serves all rows and is rendered again only when the colour or the screen's pixel
    // ratio changes.
    if (m_chevron.isNull() || chevronColor != m_chevronColor || ratio != m_chevronRatio) {
        m_chevron = feedback_look::symbol(QStringLiteral("chevron.right"), 12, chevronColor, ratio);
        m_chevronColor = chevronColor;
        m_chevronRatio = ratio;
    }
    painter->drawPixmap(chevronLeft, row.center().y() - 6, m_chevron);
    painter->restore();
}

TicketListView::TicketListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new TicketRowDelegate(this));
    // Lets the view measure one row for all, which holds because sizeHint() is the same for each.
    setUniformItemSizes(true);
    // Rows are never highlighted, but the arrow keys still move the current index, which
    // keyPressEvent() opens.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    setViewportMargins(0, 4, 0, 4);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { emit openRequested(index.data(TicketListModel::UuidRole).toString()); });
}

// Enter on a current row ends here, so neither the base class nor a parent widget acts on it too.
// Without a current row it takes the usual path.
void TicketListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit openRequested(currentIndex().data(TicketListModel::UuidRole).toString());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vesk
