/*
 * Places items in equal cells, row by row, and answers the size questions Qt asks beforehand.
 * heightForWidth() and sizeHint() run doLayout() as a measurement, setGeometry() runs it again to
 * move the items, so measured and placed heights come from the same arithmetic. The order of
 * m_items is the order on screen, and the layout owns those items.
 */
#include "capture/picker/view/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace vesk {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumn, int maximumColumn, int spacing, QWidget* parent)
    : QLayout(parent), m_minimumColumn(minimumColumn), m_maximumColumn(maximumColumn), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void AdaptiveGridLayout::moveWidget(QWidget* widget, int index) {
    const int from = indexOf(widget);
    if (from < 0 || from == index)
        return;
    m_items.move(from, std::clamp(index, 0, int(m_items.size()) - 1));
    // Reordering the list moves nothing by itself; invalidating makes Qt lay out again.
    invalidate();
}

int AdaptiveGridLayout::columnsFor(int width) const {
    // n columns need n - 1 gaps, hence the spacing added on both sides: width 640, minimum 180 and
    // spacing 16 give 656 / 196 = 3. The floor of 1 keeps the divisions by this number valid.
    return std::max(1, (width + m_spacing) / (m_minimumColumn + m_spacing));
}

int AdaptiveGridLayout::columnWidthFor(int width) const {
    const int columns = columnsFor(width);
    const int share = (width - (columns - 1) * m_spacing) / columns;
    // In that example (640 - 32) / 3 = 202, cut to 200 if that is the maximum; doLayout() then
    // halves the 8 spare pixels and starts 4 in.
    return std::clamp(share, 1, m_maximumColumn);
}

int AdaptiveGridLayout::rowHeight() const {
    int h = 0;
    for (QLayoutItem* item : m_items)
        h = std::max(h, item->sizeHint().height());
    return h;
}

int AdaptiveGridLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

QSize AdaptiveGridLayout::sizeHint() const {
    return QSize(m_maximumColumn * 3 + 2 * m_spacing, doLayout(QRect(0, 0, m_maximumColumn * 3 + 2 * m_spacing, 0), false));
}

QSize AdaptiveGridLayout::minimumSize() const { return QSize(m_minimumColumn, m_items.isEmpty() ? 0 : rowHeight()); }

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int AdaptiveGridLayout::doLayout(const QRect& rect, bool apply) const {
    if (m_items.isEmpty())
        return 0;
    const int columns = columnsFor(rect.width());
    const int columnWidth = columnWidthFor(rect.width());
    const int itemHeight = rowHeight();
    const int used = columns * columnWidth + (columns - 1) * m_spacing;
    const int left = rect.x() + std::max(0, (rect.width() - used) / 2);
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (int(m_items.size()) + columns - 1) / columns;
    if (apply) {
        for (int i = 0; i < m_items.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            m_items[i]->setGeometry(QRect(left + column * (columnWidth + m_spacing), rect.y() + row * (itemHeight + m_spacing),
                                          columnWidth, itemHeight));
        }
    }
    return rows * itemHeight + (rows - 1) * m_spacing;
}

} // namespace vesk
