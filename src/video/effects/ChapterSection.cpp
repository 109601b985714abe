/*
 * Builds the chapter part of the effects panel and keeps it in step with the stored chapters:
 * display style, split, search, changes to all matching chapters, and a column of cards. User
 * actions go out to the models, and change signals come back to refreshStyleRow() for the progress
 * bar controls and to refresh() for the rest. refresh() ends in refreshCards(), which pairs cards
 * with chapters by id in m_cards and remembers the laid-out sequence in m_order. The constructor
 * wires this up and then calls both refreshes for the first fill.
 */
#include "video/effects/ChapterSection.h"

#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SwitchToggle.h"
#include "ui/SymbolIcon.h"
#include "video/effects/ChapterCard.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/VideoEffectsPanelModel.h"
#include "video/model/VideoEditorVM.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The dimmed look comes from the palette's placeholder role, so it follows the palette. Wrapping
// is on by default; a caption that shares a row with a control turns it off.
QLabel* secondaryCaption(const char* key, QWidget* parent) {
    auto* label = new QLabel(localized(key), parent);
    label->setFont(captionFont(label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

QPushButton* smallButton(const char* key, QWidget* parent) {
    auto* button = new QPushButton(localized(key), parent);
    button->setFont(captionFont(button->font()));
    return button;
}

QLineEdit* captionField(const char* placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(localized(placeholder));
    field->setFont(captionFont(field->font()));
    field->setClearButtonEnabled(false);
    return field;
}

} // namespace

// The panel is kept by reference, here and in m_model, so it must outlive this widget.
ChapterSection::ChapterSection(VideoPanelSection& section, VideoEffectsPanelModel& panel)
    : QWidget(section.content()), m_panel(panel), m_model(panel) {
    VideoEditorVM& vm = panel.vm();
    // Handed to the enclosing section as its accessory, so the switch is not part of the column
    // laid out below.
    m_barSwitch = new SwitchToggle(localized("Show chapter progress bar"), ControlSize::mini);
    section.setAccessory(m_barSwitch);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_styleRow = new QWidget(this);
    auto* styleLayout = new QHBoxLayout(m_styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(8);
    auto* caption = secondaryCaption("Chapter Display", m_styleRow);
    caption->setWordWrap(false);
    styleLayout->addWidget(caption);
    m_stylePicker = new QComboBox(m_styleRow);
    m_stylePicker->setFont(captionFont(m_stylePicker->font()));
    m_stylePicker->setAccessibleName(localized("Chapter Display"));
    // The style's value is stored as item data, so choosing and finding a style do not depend on
    // its place in the list.
    for (const VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases())
        m_stylePicker->addItem(VideoChapterDisplayStyles::displayName(style), int(style));
    styleLayout->addWidget(m_stylePicker, 1);
    m_styleOpacity = new QGraphicsOpacityEffect(m_styleRow);
    // The row takes ownership of the effect; m_styleOpacity is kept to change the opacity later.
    m_styleRow->setGraphicsEffect(m_styleOpacity);
    column->addWidget(m_styleRow);

    m_split = new QToolButton(this);
    m_split->setText(localized("Split Chapter"));
    m_split->setFont(captionFont(m_split->font()));
    m_split->setIcon(symbolIcon(QStringLiteral("scissors"), m_split->palette(), QSize(12, 12)));
    m_split->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* splitRow = new QHBoxLayout;
    splitRow->addWidget(m_split);
    splitRow->addStretch(1);
    column->addLayout(splitRow);

    m_empty = secondaryCaption("No chapter to rename - split first", this);
    column->addWidget(m_empty);

    // Holds what makes sense only when there are chapters, so refresh() can hide it all at once
    // and show the empty caption instead.
    m_list = new QWidget(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(7);
    m_search = captionField("Search chapters", m_list);
    list->addWidget(m_search);
    auto* renameRow = new QHBoxLayout;
    renameRow->setSpacing(6);
    m_prefix = captionField("Title prefix", m_list);
    renameRow->addWidget(m_prefix, 1);
    m_rename = smallButton("Rename Matching", m_list);
    renameRow->addWidget(m_rename);
    list->addLayout(renameRow);
    auto* skipRow = new QHBoxLayout;
    skipRow->setSpacing(6);
    m_skipMatching = smallButton("Skip Matching", m_list);
    m_clearSkips = smallButton("Clear Matching Skips", m_list);
    skipRow->addWidget(m_skipMatching);
    skipRow->addWidget(m_clearSkips);
    skipRow->addStretch(1);
    list->addLayout(skipRow);
    auto* colorsRow = new QHBoxLayout;
    colorsRow->setSpacing(8);
    m_allColors = new ChapterColorPicker(localized("All Colors"), std::nullopt, m_list);
    colorsRow->addWidget(m_allColors);
    colorsRow->addStretch(1);
    colorsRow->addSpacing(4);
    list->addLayout(colorsRow);
    m_noMatch = secondaryCaption("No matching chapters.", m_list);
    list->addWidget(m_noMatch);
    // The cards have a column of their own, so laying them out again leaves the search and batch
    // rows alone.
    m_cardColumn = new QWidget(m_list);
    m_cardLayout = new QVBoxLayout(m_cardColumn);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(7);
    list->addWidget(m_cardColumn);
    column->addWidget(m_list);
    // In chapter mode the section is the panel's only one and gets its whole height: the
    // room left over goes below the list, not between its rows.
    column->addStretch(1);

    // clicked is not emitted by setChecked(), so refreshStyleRow() can set the switch without
    // writing back to the model.
    connect(m_barSwitch, &QCheckBox::clicked, this, [this](bool on) { m_panel.vm().setShowChapterProgressBar(on); });
    // activated fires for a choice made by the user, not for setCurrentIndex(), so a refresh does
    // not set the style again.
    connect(m_stylePicker, &QComboBox::activated, this, [this](int index) {
        const auto style = VideoChapterDisplayStyle(m_stylePicker->itemData(index).toInt());
        m_panel.setChapterDisplayStyle(style);
        VideoChapterDisplayStyles::setCurrent(style);
    });
    connect(m_split, &QToolButton::clicked, this, [this] { m_panel.vm().splitChapterAtPlayhead(); });
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_panel.setChapterSearchText(text); });
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString& text) { m_panel.setChapterBatchPrefix(text); });
    connect(m_rename, &QPushButton::clicked, this, [this] { m_model.renameMatchingChapters(); });
    connect(m_skipMatching, &QPushButton::clicked, this, [this] { m_model.setMatchingChaptersSkipped(true); });
    connect(m_clearSkips, &QPushButton::clicked, this, [this] { m_model.setMatchingChaptersSkipped(false); });
    connect(m_allColors, &ChapterColorPicker::picked, this, [this](const CodableColor& color) { m_model.pickAllColors(color); });
    connect(m_allColors, &ChapterColorPicker::resetRequested, this, [this] { m_model.resetAllColors(); });

    connect(&vm, &VideoEditorVM::showChapterProgressBarChanged, this, &ChapterSection::refreshStyleRow);
    connect(&panel, &VideoEffectsPanelModel::chapterDisplayStyleChanged, this, &ChapterSection::refreshStyleRow);
    // The list in braces compiles because both signals have the same pointer type; a signal with
    // other parameters needs its own connect.
    for (auto signal : {&VideoEditorVM::chapterSegmentsChanged, &VideoEditorVM::selectedRegionIdChanged})
        connect(&vm, signal, this, &ChapterSection::refresh);
    connect(&panel, &VideoEffectsPanelModel::chapterSearchTextChanged, this, &ChapterSection::refresh);
    connect(&panel, &VideoEffectsPanelModel::chapterBatchPrefixChanged, this, [this] {
        // The guard leaves the caret in place when the text just typed comes back from the panel.
        if (m_prefix->text() != m_panel.chapterBatchPrefix())
            m_prefix->setText(m_panel.chapterBatchPrefix());
    });
    // The split letter can be changed in the settings while the panel is open.
    connect(&Cfg::shared(), &Cfg::commandShortcutOverridesChanged, this, &ChapterSection::refresh);
    refreshStyleRow();
    refresh();
}

ChapterSection::~ChapterSection() = default;

double ChapterSection::styleRowOpacity() const { return m_styleOpacity->opacity(); }

// Returns null for an unknown id, without adding an entry as operator[] would. A card hidden by
// the search is still found.
ChapterCard* ChapterSection::card(const QUuid& id) const {
    const auto it = m_cards.find(id);
    return it == m_cards.end() ? nullptr : it->second;
}

std::vector<ChapterCard*> ChapterSection::shownCards() const {
    std::vector<ChapterCard*> shown;
    // Follows m_order, so the result is in chapter order. isHidden() looks at the card's own flag,
    // so the answer holds even while the section itself is off screen; isVisible() would then be
    // false for all cards.
    for (ChapterCard* card : m_order)
        if (!card->isHidden())
            shown.push_back(card);
    return shown;
}

void ChapterSection::refreshStyleRow() {
    const bool on = m_panel.vm().showChapterProgressBar();
    m_barSwitch->setChecked(on);
    m_styleRow->setEnabled(on);
    m_styleOpacity->setOpacity(on ? 1.0 : 0.45);
    // findData() gives -1 for a style that is not in the list, and the picker then shows no
    // choice.
    const int index = m_stylePicker->findData(int(m_panel.chapterDisplayStyle()));
    if (index != m_stylePicker->currentIndex())
        m_stylePicker->setCurrentIndex(index);
}

void ChapterSection::refresh() {
    // Worked out anew on each refresh because the shortcut named in the settings can change.
    const QString help = ChapterSectionModel::splitChapterHelp(Cfg::shared());
    m_split->setToolTip(help);
    // Rewriting equal text would move the caret to the end while the user types a search.
    if (m_search->text() != m_panel.chapterSearchText())
        m_search->setText(m_panel.chapterSearchText());
    const bool none = m_panel.vm().chapterSegments().empty();
    m_empty->setVisible(none);
    m_list->setVisible(!none);
    m_allColors->setColor(m_model.allChaptersDisplayColor());
    refreshCards();
}

// Brings the cards in line with the chapters in three steps: drop the cards whose chapter is gone,
// create or refresh the others, and lay them out again if their order changed.
void ChapterSection::refreshCards() {
    const QString help = ChapterSectionModel::splitChapterHelp(Cfg::shared());
    const std::vector<ChapterSegment> all = m_model.orderedChapters();
    const std::vector<ChapterSegment> matching = m_model.filteredChapters();
    const bool anyMatch = !matching.empty();
    m_rename->setEnabled(anyMatch);
    m_skipMatching->setEnabled(anyMatch);
    m_clearSkips->setEnabled(anyMatch);
    // With no chapters at all this is set visible too, but refresh() has hidden the list around
    // it, so only the empty caption shows.
    m_noMatch->setVisible(!anyMatch);

    // Cards of chapters that have gone go now; a button of theirs may be in the middle of
    // its own click, so they are deleted later.
    std::map<QUuid, ChapterCard*> kept;
    for (const ChapterSegment& chapter : all) {
        if (auto it = m_cards.find(chapter.id); it != m_cards.end()) {
            // Survivors move from m_cards to kept, so what is left in m_cards after this loop is
            // just the cards to remove.
            kept.emplace(chapter.id, it->second);
            m_cards.erase(it);
        }
    }
    for (auto& [id, card] : m_cards) {
        // Hidden and taken out of the layout at once, since deleteLater() leaves the card alive
        // until control returns to the event loop.
        card->hide();
        m_cardLayout->removeWidget(card);
        card->deleteLater();
    }
    m_cards = std::move(kept);

    std::vector<ChapterCard*> order;
    order.reserve(all.size());
    std::size_t next = 0;
    for (std::size_t position = 0; position < all.size(); ++position) {
        const ChapterSegment& chapter = all[position];
        // operator[] adds a null entry for a new chapter. The reference makes the assignment below
        // store the new card in the map.
        ChapterCard*& card = m_cards[chapter.id];
        if (!card)
            card = new ChapterCard(m_model, chapter, m_cardColumn);
        order.push_back(card);
        // Walks both lists together, which relies on the matches being in the same order as all
        // chapters. For A, B, C, D with matches B and D: A is hidden, B is shown and next becomes
        // 1, C is hidden, D is shown. A match out of order would stop the walk and hide the ones
        // after it.
        const bool shown = next < matching.size() && matching[next].id == chapter.id;
        if (shown) {
            ++next;
            // The position counts all chapters, not just the matches: B above gets 1, though it is
            // the first card shown. Cards filtered out are not refreshed and may hold old values
            // until they match again.
            card->refresh(chapter, position, help);
        }
        // Comes after the refresh, so a card that reappears already has its current values.
        card->setVisible(shown);
    }
    // Re-lay the cards only when their order changed: a plain republication keeps every
    // widget where it is.
    if (order != m_order) {
        // m_order may still name cards removed above. They are valid here because their deletion
        // is deferred, and as they cannot be in the new order, the comparison fails and m_order is
        // replaced in this same call. Deleting them directly would leave dangling pointers in this
        // loop.
        for (ChapterCard* card : m_order)
            m_cardLayout->removeWidget(card);
        for (ChapterCard* card : order)
            m_cardLayout->addWidget(card);
        m_order = std::move(order);
    }
}

} // namespace vesk

#include "moc_ChapterSection.cpp"
