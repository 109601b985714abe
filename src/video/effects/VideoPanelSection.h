#pragma once

#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vesk {

// One section of the video effects panel: a header (a small bar in the section's tint,
// the title, and at the far end an optional accessory such as a switch) above the
// section's content column. No background, border or divider: the panel's spacing
// separates sections.
class VideoPanelSection final : public QWidget {
    Q_OBJECT

public:
    // `contentSpacing` is the spacing of the content column's rows.
    VideoPanelSection(const QString& title, const QColor& tint, int contentSpacing = 8, QWidget* parent = nullptr);

    QString title() const;
    QColor tint() const { return m_tint; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* markerBar() const { return m_marker; }
    // Places `accessory` at the end of the header (the section owns it); replaces one
    // placed before.
    void setAccessory(QWidget* accessory);
    QWidget* accessory() const { return m_accessory; }
    // Where the section's builder puts its rows.
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }

private:
    QColor m_tint;
    QWidget* m_marker;
    QLabel* m_title;
    QHBoxLayout* m_header;
    QWidget* m_accessory = nullptr;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
};

} // namespace vesk
