#pragma once

#include "video/effects/model/ChapterSectionModel.h"

#include <QUuid>
#include <QWidget>

#include <map>

class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class ChapterCard;
class ChapterColorPicker;
class SwitchToggle;
class VideoEffectsPanelModel;
class VideoPanelSection;

// The "Chapter" section: the progress-bar switch in the header; the display-style row,
// "Split Chapter", and, once there are chapters, the search and batch controls, the
// "All Colors" picker and one card per matching chapter.
//
// Cards are kept per chapter id for as long as the chapter exists: a search that hides a
// card keeps it, and a republished model updates each card in place, so a field keeps its
// focus and caret under the user's typing.
class ChapterSection final : public QWidget {
    Q_OBJECT

public:
    ChapterSection(VideoPanelSection& section, VideoEffectsPanelModel& panel);
    ~ChapterSection() override;

    ChapterSectionModel& model() { return m_model; }
    SwitchToggle* progressBarSwitch() const { return m_barSwitch; }
    QWidget* styleRow() const { return m_styleRow; }
    QComboBox* stylePicker() const { return m_stylePicker; }
    double styleRowOpacity() const;
    QToolButton* splitButton() const { return m_split; }
    QLabel* emptyText() const { return m_empty; }
    QWidget* listBlock() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QLineEdit* prefixField() const { return m_prefix; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* skipButton() const { return m_skipMatching; }
    QPushButton* clearSkipsButton() const { return m_clearSkips; }
    ChapterColorPicker* allColorsPicker() const { return m_allColors; }
    QLabel* noMatchText() const { return m_noMatch; }
    // The card of the chapter, when the chapter is listed now (shown or hidden by the
    // search); null otherwise.
    ChapterCard* card(const QUuid& id) const;
    // The shown cards, top to bottom.
    std::vector<ChapterCard*> shownCards() const;

private:
    void refresh();
    void refreshStyleRow();
    void refreshCards();

    VideoEffectsPanelModel& m_panel;
    ChapterSectionModel m_model;
    SwitchToggle* m_barSwitch;
    QWidget* m_styleRow;
    QComboBox* m_stylePicker;
    QGraphicsOpacityEffect* m_styleOpacity;
    QToolButton* m_split;
    QLabel* m_empty;
    QWidget* m_list;
    QLineEdit* m_search;
    QLineEdit* m_prefix;
    QPushButton* m_rename;
    QPushButton* m_skipMatching;
    QPushButton* m_clearSkips;
    ChapterColorPicker* m_allColors;
    QLabel* m_noMatch;
    QWidget* m_cardColumn;
    QVBoxLayout* m_cardLayout;
    std::map<QUuid, ChapterCard*> m_cards;
    std::vector<ChapterCard*> m_order;
    bool m_refreshQueued = false;
};

} // namespace vesk
