#include "ui/ChoiceGrid.h"

#include "ui/ControlSize.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QPushButton>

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
        auto* b = new QPushButton(m_choices[i].title, this);
        b->setCheckable(true);
        b->setFont(captionFont(font()));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const int value = m_choices[i].value;
        connect(b, &QPushButton::clicked, this, [this, value] {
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

void ChoiceGrid::showSelection() {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_choices[i].value == m_selection);
}

} // namespace vesk
