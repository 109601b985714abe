#pragma once

#include "analysis/DetectedPII.h"
#include "analysis/DetectedSimplifyObject.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace vesk {

// The rows of the Smart Redact review: every finding with a tick, all ticked at first.
// Lives for one review; the dialog reads it, then empties it.
class SmartRedactReviewModel final : public QObject {
    Q_OBJECT

public:
    struct Row {
        DetectedPII item;
        bool isSelected = true;
    };

    explicit SmartRedactReviewModel(std::vector<DetectedPII> items, QObject* parent = nullptr);

    const std::vector<Row>& rows() const { return m_rows; }
    void setSelected(std::size_t row, bool selected);
    void clear();
    // The ticked findings, in row order.
    std::vector<DetectedPII> selectedItems() const;

    // The list's height for `rows` rows: 34 per row and 20, between 80 and 260.
    static int listHeight(std::size_t rows);

signals:
    void rowsChanged();

private:
    std::vector<Row> m_rows;
};

// The rows of the Auto Simplify review, and the geometry of its preview.
class SimplifyAutoReviewModel final : public QObject {
    Q_OBJECT

public:
    struct Row {
        DetectedSimplifyObject item;
        bool isSelected = true;
    };

    explicit SimplifyAutoReviewModel(std::vector<DetectedSimplifyObject> items, QObject* parent = nullptr);

    const std::vector<Row>& rows() const { return m_rows; }
    void setSelected(std::size_t row, bool selected);
    void clear();
    std::vector<DetectedSimplifyObject> selectedItems() const;

    // 32 per row and 20, between 76 and 150.
    static int listHeight(std::size_t rows);
    // The image fitted into the preview and centred; empty when either has no area.
    static QRectF fittedRect(QSizeF image, QSizeF preview);
    // An object's box in the preview: its image rectangle mapped into `fitted`, at least
    // 2 × 2 around the same centre.
    static QRectF previewBox(const QRectF& imageBox, const QRectF& fitted, QSizeF image);

signals:
    void rowsChanged();

private:
    std::vector<Row> m_rows;
};

} // namespace vesk
