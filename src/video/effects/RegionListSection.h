#pragma once

#include <QUuid>
#include <QWidget>

#include <map>

class QDoubleSpinBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class VideoEditorVM;

// The content of "Trim Regions" or "Speed Regions": "None", or one row per region in the
// model's order with its time text, for a speed region a field of its speed, and a trash
// button. Rows select nothing; deleting and a new speed go through the model (one undo
// step each). Rows are kept per id and updated in place.
class RegionListSection final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { trims, speeds };

    RegionListSection(VideoEditorVM& vm, Kind kind, QWidget* parent = nullptr);

    QLabel* noneText() const { return m_none; }
    // The row texts as they read, top to bottom (a speed row with its field's text).
    QStringList rowTexts() const;
    QToolButton* deleteButton(int row) const;
    // A speed row's field; null for a trim row.
    QDoubleSpinBox* speedField(int row) const;

private:
    struct Row {
        QWidget* widget;
        QLabel* text;
        QDoubleSpinBox* speed = nullptr;
        QToolButton* trash;
    };
    void refresh();

    VideoEditorVM& m_vm;
    Kind m_kind;
    QLabel* m_none;
    QVBoxLayout* m_column;
    std::map<QUuid, Row> m_rows;
    std::vector<QUuid> m_order;
};

} // namespace vesk
