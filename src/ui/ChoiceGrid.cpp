#include "ui/ChoiceGrid.h"

#include "ui/ChoiceButton.h"
#include "ui/ControlSize.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

namespace vesk {
namespace {

// Assistive technology sees the grid as a group of buttons, named by its accessible name.
QAccessibleInterface* groupAccessible(const QString& className, QObject* object) {
    if (className == QLatin1StringView("vesk::ChoiceGrid") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

ChoiceGrid::ChoiceGrid(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(groupAccessible);
        return true;
    }();
    (void)installed;
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
}

void ChoiceGrid::setChoices(std::vector<Choice> choices) {
    m_choices = std::move(choices);
    rebuild();
}

void ChoiceGrid::setColumnCount(int columns) {
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
}

void ChoiceGrid::setSelection(int value) {
    m_selection = value;
    showSelection();
}

QAbstractButton* ChoiceGrid::button(int index) const {
    return index >= 0 && std::size_t(index) < m_buttons.size() ? m_buttons[std::size_t(index)] : nullptr;
}

void ChoiceGrid::rebuild() {
    for (QAbstractButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    for (int c = 0; c < m_layout->columnCount(); ++c)
        m_layout->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        // Tool buttons: their slim margins leave the title room in a narrow column, and
        // Return in a dialog stays with its default button, whichever choice has the focus.
        auto* b = new ChoiceButton(this);
        b->setText(m_choices[i].title);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setFont(captionFont(font()));
        // The columns share the width equally; a title's own width does not widen its column.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        const int value = m_choices[i].value;
        connect(b, &QToolButton::clicked, this, [this, value] {
            m_selection = value;
            showSelection();
            emit selected(value);
        });
        m_layout->addWidget(b, int(i) / m_columns, int(i) % m_columns);
        m_buttons.push_back(b);
    }
    // Flexible columns of one width, also when the last row is not full.
    for (int c = 0; c < m_columns; ++c)
        m_layout->setColumnStretch(c, 1);
    showSelection();
}

void ChoiceGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitles();
}

void ChoiceGrid::fitTitles() {
    // A title wider than its column shrinks, down to the mini size, rather than be cut.
    const QFont caption = captionFont(font());
    const QFont mini = controlFont(font(), ControlSize::mini);
    for (QAbstractButton* b : m_buttons) {
        const int room = b->width() - 8; // the tool button's own margins
        QFont f = caption;
        while (f.pointSizeF() > mini.pointSizeF() && QFontMetrics(f).horizontalAdvance(b->text()) > room)
            f.setPointSizeF(std::max(mini.pointSizeF(), f.pointSizeF() - 0.25));
        if (b->font() != f)
            b->setFont(f);
    }
}

void ChoiceGrid::showSelection() {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_choices[i].value == m_selection);
}

} // namespace vesk

#include "moc_ChoiceGrid.cpp"
