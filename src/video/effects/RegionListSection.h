#pragma once

#include <QUuid>
#include <QWidget>

#include <map>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class VideoEditorVM;

// The content of "Trim Regions" or "Speed Regions": "None", or one row per region in the
// model's order with its time text and a trash button. Rows select nothing; deleting goes
// through the model (one undo step). Rows are kept per id and updated in place.
class RegionListSection final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { trims, speeds };

    RegionListSection(VideoEditorVM& vm, Kind kind, QWidget* parent = nullptr);

    QLabel* noneText() const { return m_none; }
    // The row texts, top to bottom.
    QStringList rowTexts() const;
    QToolButton* deleteButton(int row) const;

private:
    struct Row {
        QWidget* widget;
        QLabel* text;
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
