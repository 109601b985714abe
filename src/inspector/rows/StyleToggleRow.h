#pragma once

#include "inspector/SectionBindings.h"
#include "layers/TextStyle.h"

#include <QToolButton>
#include <QWidget>

#include <array>
#include <optional>

namespace vesk {

// One alignment button: the alignment's symbol with 4 px padding, on the accent at 30 %
// (corner radius 3) while the bound alignment is its own. A click writes its alignment,
// so the three buttons act as one choice.
class AlignButton final : public QAbstractButton {
    Q_OBJECT

public:
    AlignButton(TextAlign align, StyleBinding<TextAlign> binding, QWidget* parent = nullptr);
    TextAlign align() const { return m_align; }
    bool isChosen() const;
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextAlign m_align;
    StyleBinding<TextAlign> m_binding;
};

AlignButton* iconToggleButton(TextAlign align, StyleBinding<TextAlign> binding, QWidget* parent = nullptr);

// The "Style" row: italic (only with an italic binding), underline and strikethrough
// toggles, a divider and the three alignment buttons. No control takes the keyboard focus
// on a click, so the styles reach a text that is being typed on the canvas.
class StyleToggleRow final : public QWidget {
    Q_OBJECT

public:
    StyleToggleRow(std::optional<StyleBinding<bool>> italic, StyleBinding<bool> underline, StyleBinding<bool> strike,
                   StyleBinding<TextAlign> align, QWidget* parent = nullptr);

    QToolButton* italicToggle() const { return m_italic; }
    QToolButton* underlineToggle() const { return m_underline; }
    QToolButton* strikeToggle() const { return m_strike; }
    AlignButton* alignButton(TextAlign align) const { return m_align[std::size_t(align)]; }

public slots:
    void refresh();

private:
    QToolButton* toggle(const QString& symbol, const QString& tip, StyleBinding<bool> binding);

    std::optional<StyleBinding<bool>> m_italicBinding;
    StyleBinding<bool> m_underlineBinding;
    StyleBinding<bool> m_strikeBinding;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QToolButton* m_strike = nullptr;
    std::array<AlignButton*, 3> m_align{};
};

// The row over the given style's italic, underline, strikethrough and alignment.
StyleToggleRow* styleToggleRow(std::optional<StyleBinding<bool>> italic, StyleBinding<bool> underline,
                               StyleBinding<bool> strike, StyleBinding<TextAlign> align, QWidget* parent = nullptr);
// The text style's row (textItalic, textUnderline, textStrike, textAlign).
StyleToggleRow* textStyleToggleRow(ToolStyleState* styles, QWidget* parent = nullptr);
// The callout style's row (calloutItalic, calloutUnderline, calloutStrike, calloutAlign).
StyleToggleRow* calloutStyleToggleRow(ToolStyleState* styles, QWidget* parent = nullptr);

} // namespace vesk
