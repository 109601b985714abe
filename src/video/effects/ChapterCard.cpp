/*
 * Shows one chapter as a card and turns edits into calls on the chapter section model. The card
 * holds a copy of the chapter that is replaced only by refresh(), which also fills in the title,
 * range, colour and times, so a new card needs one refresh() before it shows them. Handlers pass
 * either the chapter's id, fixed at construction, or the current copy. After some edits the
 * control is set again from the model, which has the last word on the value.
 */
#include "video/effects/ChapterCard.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/NumberField.h"
#include "ui/SymbolIcon.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/model/ChapterSectionModel.h"
#include "video/model/VideoEditorVM.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The button gets no icon here. It carries its symbol's name in a property, from which
// refreshIcons() draws the icon. With Qt::TabFocus a click does not take the focus, so it stays in
// a text field being edited.
QToolButton* iconButton(const char* symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setProperty("veskSymbol", QString::fromLatin1(symbol));
    button->setIconSize(QSize(12, 12));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel* timeLabel(const char* key, QWidget* parent) {
    auto* label = new QLabel(localized(key), parent);
    label->setFont(controlFont(label->font(), ControlSize::mini));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setFixedWidth(28);
    return label;
}

} // namespace

ChapterCard::ChapterCard(ChapterSectionModel& model, const ChapterSegment& chapter, QWidget* parent)
    : QFrame(parent), m_model(model), m_chapter(chapter) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(7);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_title = new QLabel(this);
    QFont titleFont = captionFont(font());
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    // By default QLabel guesses whether its text is rich text. A title is free text, so it is
    // shown exactly as typed.
    m_title->setTextFormat(Qt::PlainText);
    // Without this a long title's full width would become the least width of the card. Now the
    // label can shrink and the buttons keep their room.
    m_title->setMinimumWidth(1);
    header->addWidget(m_title, 1);
    header->addSpacing(6);
    m_range = new QLabel(this);
    m_range->setFont(controlFont(font(), ControlSize::mini));
    m_range->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_range);
    m_goToStart = iconButton("arrow.right.circle", this);
    m_goToStart->setToolTip(localized("Go to chapter start"));
    m_goToStart->setAccessibleName(localized("Go to chapter start"));
    m_split = iconButton("scissors", this);
    m_split->setAccessibleName(localized("Split Chapter"));
    m_delete = iconButton("trash", this);
    m_delete->setAccessibleName(localized("Delete"));
    header->addWidget(m_goToStart);
    header->addWidget(m_split);
    header->addWidget(m_delete);
    column->addLayout(header);

    m_skip = new QCheckBox(localized("Skip This Chapter"), this);
    m_skip->setFont(controlFont(font(), ControlSize::mini));
    column->addWidget(m_skip);

    m_titleField = new QLineEdit(this);
    m_titleField->setPlaceholderText(localized("Chapter title"));
    m_titleField->setFont(captionFont(font()));
    column->addWidget(m_titleField);

    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(8);
    m_color = new ChapterColorPicker(localized("Color"), 34, this);
    colorRow->addWidget(m_color);
    colorRow->addStretch(1);
    column->addLayout(colorRow);

    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    // The field is a reference to the member pointer, so each call creates a number field and
    // stores it in m_start or m_end.
    auto group = [this, timeRow](const char* key, NumberField*& field) {
        auto* box = new QHBoxLayout;
        box->setSpacing(4);
        box->addWidget(timeLabel(key, this));
        field = new NumberField(2, this);
        field->setFont(captionFont(font()));
        field->setMinimumWidth(58);
        field->setAccessibleName(localized(key));
        box->addWidget(field, 1);
        timeRow->addLayout(box, 1);
    };
    group("Start", m_start);
    group("End", m_end);
    column->addLayout(timeRow);

    // Captured by value, this id serves the card for its whole life, so refresh() must be given
    // the same chapter each time. Handlers that use m_chapter instead see the copy of the latest
    // refresh().
    const QUuid id = chapter.id;
    connect(m_goToStart, &QToolButton::clicked, this, [this] { m_model.goToChapterStart(m_chapter); });
    connect(m_split, &QToolButton::clicked, this, [this, id] { m_model.splitChapterAtPlayhead(id); });
    connect(m_delete, &QToolButton::clicked, this, [this, id] { m_model.deleteChapterMarker(id); });
    connect(m_skip, &QCheckBox::clicked, this, [this, id](bool on) {
        m_model.setSkipped(id, on);
        // A refused write (the chapter has gone) must not leave the box showing a change.
        m_skip->setChecked(m_model.skipped(m_chapter));
    });
    // textEdited only: the field's own updates from the model never write back.
    connect(m_titleField, &QLineEdit::textEdited, this, [this, id](const QString& text) { m_model.setTitle(id, text); });
    connect(m_color, &ChapterColorPicker::picked, this, [this, id](const CodableColor& color) { m_model.pickColor(id, color); });
    connect(m_color, &ChapterColorPicker::resetRequested, this, [this, id] { m_model.resetColor(id); });
    connect(m_start, &NumberField::committed, this, [this](double value) {
        m_model.setStart(m_chapter, value);
        // Refused or clamped by the model: show the stored time either way.
        m_start->setValue(m_model.startSec(m_chapter));
    });
    // The time is asked of the model again and not read from m_chapter, because the card's copy
    // changes only in refresh().
    connect(m_end, &NumberField::committed, this, [this](double value) {
        m_model.setEnd(m_chapter, value);
        m_end->setValue(m_model.endSec(m_chapter));
    });
    // The icons are otherwise drawn only on a palette change, so a new card needs this call.
    refreshIcons();
}

// Copies the chapter's stored state into the controls. The position is the chapter's zero-based
// place in the list. Most values are compared first, so a refresh that changes nothing leaves
// those controls alone.
void ChapterCard::refresh(const ChapterSegment& chapter, std::size_t position, const QString& splitHelp) {
    m_chapter = chapter;
    const bool selected = m_model.isSelected(chapter.id);
    // m_selected and m_skipped are what paintEvent() reads, so the card is repainted only when one
    // of them changes.
    if (selected != m_selected || chapter.isSkipped != m_skipped) {
        m_selected = selected;
        m_skipped = chapter.isSkipped;
        QFrame::update();
    }
    const QString title = m_model.displayTitle(chapter, position);
    if (m_title->text() != title)
        m_title->setText(title);
    const QString range = ChapterSectionModel::rangeText(chapter);
    if (m_range->text() != range)
        m_range->setText(range);
    if (m_split->toolTip() != splitHelp)
        m_split->setToolTip(splitHelp);
    // The chapter at position 0 cannot be deleted from its card.
    m_delete->setEnabled(position > 0);
    m_skip->setChecked(chapter.isSkipped);
    const QString stored = chapter.title.value_or(QString());
    // Typing echoes back as the very text the field holds, so the caret stays; any other
    // stored text (an undo, a cut at 80 characters) replaces it.
    if (m_titleField->text() != stored)
        m_titleField->setText(stored);
    const CodableColor color = m_model.displayColor(chapter, position);
    // m_shownColor is empty until the first refresh, so the first colour is always set; later the
    // picker is touched only when the colour differs.
    if (!m_shownColor || !(*m_shownColor == color)) {
        m_shownColor = color;
        m_color->setColor(color);
    }
    m_start->setValue(chapter.startSec);
    m_end->setValue(chapter.endSec);
}

void ChapterCard::refreshIcons() {
    for (QToolButton* button : {m_goToStart, m_split, m_delete})
        button->setIcon(symbolIcon(button->property("veskSymbol").toString(), button->palette(), QSize(12, 12)));
}

void ChapterCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The icons are drawn with the button's palette, so a switch between light and dark needs them
    // drawn again.
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
}

void ChapterCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of half a point lets the 1-wide border fall wholly inside the card.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QColor fill;
    QColor border;
    // Selection outranks skipping: a selected card looks the same either way, while an unselected
    // one has its fill halved from 0.48 to 0.24 when skipped.
    if (m_selected) {
        fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.16f);
        border = palette().color(QPalette::Highlight);
        border.setAlphaF(0.65f);
    } else {
        fill = palette().color(QPalette::Button);
        fill.setAlphaF(m_skipped ? 0.24f : 0.48f);
        border = palette().color(QPalette::PlaceholderText);
        border.setAlphaF(0.24f);
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

// A click that reaches the card went past every control in it: it selects the chapter.
void ChapterCard::mousePressEvent(QMouseEvent* event) {
    // Only the left button arms a click. Accepting the event for every button keeps presses on the
    // card from going on to its parent.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ChapterCard::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press and a left release, both on the card; dragging off before letting
    // go cancels it. The test has to come before the flag is cleared.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Selecting comes last, when the flag and the event are settled, so whatever it sets off finds
    // the card at rest.
    if (click)
        m_model.selectChapter(m_chapter.id);
}

} // namespace vesk

#include "moc_ChapterCard.cpp"
