#include "inspector/rows/DisclosureGroup.h"

#include "ui/ControlSize.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Keeps a title's text in the secondary colour of the palette it inherits. Groups are
// built before their section reaches the inspector pane, so the colour read at
// construction is the application's; the pane's dark palette arrives later, as a palette
// change, and the title takes that palette's secondary colour then.
class SecondaryTitleColour final : public QObject {
public:
    explicit SecondaryTitleColour(QWidget& title) : QObject(&title) {
        title.installEventFilter(this);
        apply(title);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            apply(*static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void apply(QWidget& title) {
        QPalette palette = title.palette();
        const QColor secondary = palette.color(QPalette::PlaceholderText);
        if (palette.color(QPalette::ButtonText) == secondary && palette.color(QPalette::WindowText) == secondary)
            return; // also ends the change this sends
        palette.setColor(QPalette::ButtonText, secondary);
        palette.setColor(QPalette::WindowText, secondary);
        title.setPalette(palette);
    }
};

} // namespace

void styleDisclosureTitle(QWidget& title) {
    title.setFont(captionFont(title.font()));
    new SecondaryTitleColour(title);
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
