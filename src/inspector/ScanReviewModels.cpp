/*
 * Keeps the ticked rows behind two scan review dialogs and computes the sizes their lists and
 * preview need. Both models work alike: the constructor takes over the findings, setSelected()
 * changes ticks, selectedItems() collects the result and clear() drops the rows, so the result
 * must be read before clearing. The geometry functions are static and use no row state.
 */
#include "inspector/ScanReviewModels.h"

#include "inspector/tiles/TilePalette.h"

#include <algorithm>

namespace vesk {

SmartRedactReviewModel::SmartRedactReviewModel(std::vector<DetectedPII> items, QObject* parent) : QObject(parent) {
    for (DetectedPII& item : items)
        m_rows.push_back({std::move(item), true});
}

void SmartRedactReviewModel::setSelected(std::size_t row, bool selected) {
    // An unknown row or an unchanged tick emits nothing, so a view that writes its state back
    // while refreshing does not start a loop.
    if (row >= m_rows.size() || m_rows[row].isSelected == selected)
        return;
    m_rows[row].isSelected = selected;
    emit rowsChanged();
}

void SmartRedactReviewModel::clear() {
    m_rows.clear();
    emit rowsChanged();
}

// Returns copies, which stay valid after clear() has emptied the rows.
std::vector<DetectedPII> SmartRedactReviewModel::selectedItems() const {
    std::vector<DetectedPII> items;
    for (const Row& row : m_rows)
        if (row.isSelected)
            items.push_back(row.item);
    return items;
}

int SmartRedactReviewModel::listHeight(std::size_t rows) {
    // One row gives 54 and is raised to 80, five give 190, and eight give 292, cut to 260.
    return std::min(std::max(int(rows) * 34 + 20, 80), 260);
}

SimplifyAutoReviewModel::SimplifyAutoReviewModel(std::vector<DetectedSimplifyObject> items, QObject* parent)
    : QObject(parent) {
    for (DetectedSimplifyObject& item : items)
        m_rows.push_back({std::move(item), true});
}

void SimplifyAutoReviewModel::setSelected(std::size_t row, bool selected) {
    if (row >= m_rows.size() || m_rows[row].isSelected == selected)
        return;
    m_rows[row].isSelected = selected;
    emit rowsChanged();
}

void SimplifyAutoReviewModel::clear() {
    m_rows.clear();
    emit rowsChanged();
}

std::vector<DetectedSimplifyObject> SimplifyAutoReviewModel::selectedItems() const {
    std::vector<DetectedSimplifyObject> items;
    for (const Row& row : m_rows)
        if (row.isSelected)
            items.push_back(row.item);
    return items;
}

int SimplifyAutoReviewModel::listHeight(std::size_t rows) {
    // One row gives 52 and is raised to 76, three give 116, and five give 180, cut to 150.
    return std::min(std::max(int(rows) * 32 + 20, 76), 150);
}

QRectF SimplifyAutoReviewModel::fittedRect(QSizeF image, QSizeF preview) {
    // Written as a negated test so that a NaN size is refused along with zero and negative ones,
    // before the division below.
    if (!(image.width() > 0 && image.height() > 0 && preview.width() > 0 && preview.height() > 0))
        return {};
    // The smaller ratio keeps the whole image visible: 200 × 100 in a 100 × 100 preview scales by
    // 0.5 to 100 × 50, placed at (0, 25).
    const double scale = std::min(preview.height() / image.height(), preview.width() / image.width());
    const QSizeF fitted = image * scale;
    return QRectF(QPointF((preview.width() - fitted.width()) / 2, (preview.height() - fitted.height()) / 2), fitted);
}

QRectF SimplifyAutoReviewModel::previewBox(const QRectF& imageBox, const QRectF& fitted, QSizeF image) {
    const QRectF r = mapImageRectToPreview(imageBox, fitted, image);
    // A box of 10 × 0.5 becomes 10 × 2; moving the corner by half the new size keeps the centre in
    // place.
    const QSizeF size(std::max(r.width(), 2.0), std::max(r.height(), 2.0));
    return QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace vesk
