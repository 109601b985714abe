#pragma once

#include "settings/ChangelogEntry.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <functional>
#include <vector>

namespace vesk {

// The controls the settings pages share. Each button runs its handler once per click.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& title, std::function<void()> handler, QWidget* parent = nullptr);

private:
    std::function<void()> m_handler;
};

// The green call to action: white semibold text on green, 22 px high.
class GreenButton : public QPushButton {
    Q_OBJECT
public:
    GreenButton(const QString& title, std::function<void()> handler, QWidget* parent = nullptr);

private:
    std::function<void()> m_handler;
};

// A button that reads as an underlined link.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, std::function<void()> handler, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    std::function<void()> m_handler;
};

// A selectable command text that copies itself on a click that selected nothing; a drag
// that selects part of it copies nothing.
class CopyableCommandLabel : public QLabel {
    Q_OBJECT
public:
    explicit CopyableCommandLabel(const QString& text, QWidget* parent = nullptr);
    void setOnClickCopy(std::function<void()> handler) { m_onClickCopy = std::move(handler); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onClickCopy;
};

// The changelog as one read-only, selectable text whose height follows its width, so the
// scrolling page around it scrolls rather than the text itself.
class ChangelogTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit ChangelogTextView(QWidget* parent = nullptr);

    // Replaces the text by the entries (or the empty-changelog text), coloured from the
    // current palette.
    void setEntries(const std::vector<ChangelogEntry>& entries);

    bool hasHeightForWidth() const override { return true; }
    // The document's height at that width, rounded up to whole pixels.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// One item of the settings window's tab bar: the title with its key hint, run on the press.
class SettingsTabItemView : public QWidget {
    Q_OBJECT
public:
    SettingsTabItemView(const QString& title, const QString& shortcut, std::function<void()> action,
                        QWidget* parent = nullptr);

    bool isSelectedTab() const { return m_selected; }
    void setSelectedTab(bool selected);
    bool isHovered() const { return m_hovered; }
    // The background the item paints for its state.
    QColor background() const { return m_background; }
    // Colours, fonts and background from the state and the current palette.
    void applyStyle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_label;
    QLabel* m_shortcutLabel;
    std::function<void()> m_action;
    bool m_selected = false;
    bool m_hovered = false;
    QColor m_background;
};

} // namespace vesk
