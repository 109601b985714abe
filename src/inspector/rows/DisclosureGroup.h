#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace vesk {

// A group that opens and closes under its title: a checkable arrow button with the title
// in the caption font and the secondary colour, over its content. Only the user's click
// changes the expansion; the state lives outside (the options body's view state), so a
// group that is hidden and shown again, or built again, opens as it was.
class DisclosureGroup final : public QWidget {
    Q_OBJECT

public:
    DisclosureGroup(const QString& title, std::function<bool()> expanded, std::function<void(bool)> setExpanded,
                    QWidget* content, QWidget* parent = nullptr);

    QToolButton* toggle() const { return m_toggle; }
    QWidget* content() const { return m_content; }
    bool isExpanded() const;
    // Shows the stored expansion again.
    void refresh();

private:
    std::function<bool()> m_expanded;
    std::function<void(bool)> m_setExpanded;
    QToolButton* m_toggle;
    QWidget* m_content;
};

// The title of a disclosure group: localised, caption font, secondary colour.
void styleDisclosureTitle(QWidget& title);

} // namespace vesk
