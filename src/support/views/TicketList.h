#pragma once

#include "support/tickets/TicketRecords.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace vesk {

// This installation's tickets as rows, in the order the service sent them. The model
// reads the list where it is kept (the panel's FeedbackVM) instead of copying it, and works
// out a row's time text only when the row is first drawn.
class TicketListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The time text as the row shows it.
    enum Role { UuidRole = Qt::UserRole + 1, StatusRole, TimeTextRole };

    using QAbstractListModel::QAbstractListModel;
    // Shows `tickets` (null: none), which must stay unchanged until the next call.
    void setTickets(const std::vector<TicketItem>* tickets);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const std::vector<TicketItem>* m_tickets = nullptr;
    mutable std::vector<QString> m_timeTexts;
    mutable std::vector<bool> m_timeTextKnown;
};

// One ticket row: the status dot, the title on one line over its time, a chevron. Every
// row is as high as the others, so the list lays out and paints only the rows in view.
class TicketRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kRowSpacing = 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The chevron is the same on every row: drawn from its SVG once per colour and scale.
    mutable QPixmap m_chevron;
    mutable QColor m_chevronColor;
    mutable qreal m_chevronRatio = 0;
};

// The list of ticket rows: a click or Return on a row asks to open it.
class TicketListView : public QListView {
    Q_OBJECT
public:
    explicit TicketListView(QWidget* parent = nullptr);

signals:
    void openRequested(const QString& uuid);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vesk
