#pragma once

#include "video/TimeRangeRecords.h"

#include <QFrame>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vesk {

class ChapterColorPicker;
class ChapterSectionModel;
class NumberField;

// One chapter of the Chapter section: header (title, range, go to start, split, delete
// marker), "Skip This Chapter", the title field, the colour row and the Start and End
// fields. The section keeps one card per chapter id and updates it in place, so fields
// keep their focus and caret while the model republishes under the user's typing.
//
// A field the user is editing is only replaced when the stored value differs from what
// it shows: the title being typed comes back unchanged and stays as typed, while an undo
// made from the menu replaces it.
class ChapterCard final : public QFrame {
    Q_OBJECT

public:
    ChapterCard(ChapterSectionModel& model, const ChapterSegment& chapter, QWidget* parent = nullptr);

    const ChapterSegment& chapter() const { return m_chapter; }
    // Takes the chapter as the model stores it now, at `position` in chapter order.
    void refresh(const ChapterSegment& chapter, std::size_t position, const QString& splitHelp);
    bool isSelected() const { return m_selected; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* rangeLabel() const { return m_range; }
    QToolButton* goToStartButton() const { return m_goToStart; }
    QToolButton* splitButton() const { return m_split; }
    QToolButton* deleteButton() const { return m_delete; }
    QCheckBox* skipBox() const { return m_skip; }
    QLineEdit* titleField() const { return m_titleField; }
    ChapterColorPicker* colorPicker() const { return m_color; }
    NumberField* startField() const { return m_start; }
    NumberField* endField() const { return m_end; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshIcons();

    ChapterSectionModel& m_model;
    ChapterSegment m_chapter;
    bool m_selected = false;
    bool m_pressed = false;
    bool m_skipped = false;
    std::optional<CodableColor> m_shownColor;
    QLabel* m_title;
    QLabel* m_range;
    QToolButton* m_goToStart;
    QToolButton* m_split;
    QToolButton* m_delete;
    QCheckBox* m_skip;
    QLineEdit* m_titleField;
    ChapterColorPicker* m_color;
    NumberField* m_start;
    NumberField* m_end;
};

} // namespace vesk
