#pragma once

#include "support/tickets/TicketRecords.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace vesk {

// This installation's tickets as rows, in the order the service sent them.
class TicketListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { UuidRole = Qt::UserRole + 1, StatusRole, MtimeRole };

    using QAbstractListModel::QAbstractListModel;
    void setTickets(const std::vector<TicketItem>& tickets);
    const std::vector<TicketItem>& tickets() const { return m_tickets; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<TicketItem> m_tickets;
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
