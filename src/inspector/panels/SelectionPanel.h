#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QAbstractButton;

namespace vesk {

class EditorVM;
class ImageInfoInspector;

// The selection tool's panel: the hint, then "Delete Selected" while a layer is selected,
// or the image's information while nothing is selected at all.
class SelectionPanel final : public QWidget {
    Q_OBJECT

public:
    explicit SelectionPanel(EditorVM& vm, QWidget* parent = nullptr);
    void refresh();

    QLabel* hint() const { return m_hint; }
    QAbstractButton* deleteButton() const { return m_delete; }
    // Built once with the panel; shown only while nothing is selected.
    QWidget* imageInfo() const { return m_info; }

private:
    EditorVM& m_vm;
    QLabel* m_hint;
    QAbstractButton* m_delete;
    QWidget* m_info;
};

} // namespace vesk
