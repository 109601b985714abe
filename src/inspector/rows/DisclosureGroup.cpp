#include "inspector/rows/DisclosureGroup.h"

#include "ui/ControlSize.h"

#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

void styleDisclosureTitle(QWidget& title) {
    title.setFont(captionFont(title.font()));
    QPalette palette = title.palette();
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    palette.setColor(QPalette::ButtonText, secondary);
    palette.setColor(QPalette::WindowText, secondary);
    title.setPalette(palette);
}

DisclosureGroup::DisclosureGroup(const QString& title, std::function<bool()> expanded,
                                 std::function<void(bool)> setExpanded, QWidget* content, QWidget* parent)
    : QWidget(parent), m_expanded(std::move(expanded)), m_setExpanded(std::move(setExpanded)),
      m_toggle(new QToolButton(this)), m_content(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toggle->setText(title);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The title opens the group without taking the keyboard focus from a text being
    // typed on the canvas.
    m_toggle->setFocusPolicy(Qt::TabFocus);
    styleDisclosureTitle(*m_toggle);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    if (m_content) {
        m_content->setParent(this);
        column->addWidget(m_content);
    }
    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) {
        if (m_setExpanded)
            m_setExpanded(on);
        refresh();
    });
    refresh();
}

bool DisclosureGroup::isExpanded() const { return m_expanded && m_expanded(); }

void DisclosureGroup::refresh() {
    const bool open = isExpanded();
    {
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(open);
    }
    m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    if (m_content)
        m_content->setVisible(open);
}

} // namespace vesk
