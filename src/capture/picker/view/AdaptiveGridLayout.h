#pragma once

#include <QLayout>
#include <QList>

namespace vesk {

// A grid of equal items in as many columns as the width holds: each column between
// `minimumColumn` and `maximumColumn` wide, `spacing` apart across and down, the grid
// centred when the columns reach their maximum. Items keep their own height.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumn, int maximumColumn, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // Moves the item of `widget` to `index` (the tiles follow the model's order).
    void moveWidget(QWidget* widget, int index);

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Columns and column width for an inner width.
    int columnsFor(int width) const;
    int columnWidthFor(int width) const;

private:
    int rowHeight() const;
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_minimumColumn;
    int m_maximumColumn;
    int m_spacing;
};

} // namespace vesk
