#pragma once

#include "video/AnnotationRegion.h"

#include <QFrame>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class AnnotationColorSliderRow;
class AnnotationLineStyleRow;
class HighlightColorEditorView;
class VideoEditorVM;

// One annotation in the list: its times and kind, a delete button, and the editor of its
// kind. A press on the row outside its controls selects the annotation and brings the
// playhead to its start when it lies outside. Updated in place as the list changes, so
// a text field being typed in keeps its caret.
class AnnotationRow final : public QFrame {
    Q_OBJECT

public:
    AnnotationRow(VideoEditorVM& vm, const AnnotationRegion& region, QWidget* parent = nullptr);

    const AnnotationRegion& region() const { return m_region; }
    void follow(const AnnotationRegion& region);
    void setSelected(bool selected);
    bool isSelectedRow() const { return m_selected; }

    QLabel* header() const { return m_header; }
    QToolButton* trashButton() const { return m_trash; }
    QLineEdit* textField() const { return m_text; }
    QLabel* fileLine() const { return m_file; }
    AnnotationColorSliderRow* colorSliderRow() const { return m_colorSlider; }
    AnnotationLineStyleRow* lineStyleRow() const { return m_lineStyle; }
    HighlightColorEditorView* highlightEditor() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFileName();

    VideoEditorVM& m_vm;
    AnnotationRegion m_region;
    bool m_selected = false;
    QLabel* m_header;
    QToolButton* m_trash;
    QLineEdit* m_text = nullptr;
    QLabel* m_file = nullptr;
    AnnotationColorSliderRow* m_colorSlider = nullptr;
    AnnotationLineStyleRow* m_lineStyle = nullptr;
    HighlightColorEditorView* m_highlight = nullptr;
};

// The Annotations section's content: the Text, Image and Arrow add buttons, then "None"
// or one row and a divider per annotation, in stored order.
class AnnotationsSection final : public QWidget {
    Q_OBJECT

public:
    explicit AnnotationsSection(VideoEditorVM& vm, QWidget* parent = nullptr);

    QToolButton* textButton() const { return m_addText; }
    QToolButton* imageButton() const { return m_addImage; }
    QToolButton* arrowButton() const { return m_addArrow; }
    QLabel* noneLabel() const { return m_none; }
    // Top to bottom.
    std::vector<AnnotationRow*> rows() const;

    void addTextAnnotation();
    void addArrowAnnotation();
    // Asks for a file (imageAnnotationPicker) and adds it when one is chosen.
    void chooseImageAnnotation();

private:
    void followRegions();
    void followSelection();

    struct Entry {
        QUuid id;
        int occurrence; // among the records sharing the id, in list order
        AnnotationKind kind;
        AnnotationRow* row;
        QFrame* divider;
    };

    VideoEditorVM& m_vm;
    QToolButton* m_addText;
    QToolButton* m_addImage;
    QToolButton* m_addArrow;
    QLabel* m_none;
    QVBoxLayout* m_list;
    std::vector<Entry> m_entries;
};

} // namespace vesk
