/*
 * Draws a checkable button in two ways: QToolButton paints it while unchecked, and once checked it
 * becomes a filled rounded rectangle with the style's label on top. The stored icon serves the
 * unchecked look and is remade when the palette changes, while the checked look makes its own icon
 * at each paint.
 */
#include "ui/ChoiceButton.h"

#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace vesk {

ChoiceButton::ChoiceButton(QWidget* parent, QString symbol, int iconSide)
    : QToolButton(parent), m_symbol(std::move(symbol)), m_iconSide(iconSide) {
    setCheckable(true);
    refreshIcon();
}

void ChoiceButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
}

// With no symbol this leaves the icon alone, so a text-only button stays as it is.
void ChoiceButton::refreshIcon() {
    if (m_symbol.isEmpty())
        return;
    setIcon(symbolIcon(m_symbol, palette(), QSize(m_iconSide, m_iconSide)));
    setIconSize(QSize(m_iconSide, m_iconSide));
}

namespace {
bool darkButtons(const QPalette& palette) { return palette.color(QPalette::Button).lightness() < 128; }
} // namespace

// Must branch on the same test as chosenInk, or the fill of one scheme would meet the text of the
// other.
QColor ChoiceButton::chosenFill(const QPalette& palette) {
    return darkButtons(palette) ? QColor(120, 170, 255) : palette.color(QPalette::Active, QPalette::Highlight);
}

QColor ChoiceButton::chosenInk(const QPalette& palette) {
    return darkButtons(palette) ? QColor(10, 20, 40) : palette.color(QPalette::Active, QPalette::HighlightedText);
}

void ChoiceButton::paintEvent(QPaintEvent* event) {
    if (!isChecked()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    const QColor fill = isEnabled() ? chosenFill(palette()) : palette().color(QPalette::Disabled, QPalette::Highlight);
    const QColor ink = isEnabled() ? chosenInk(palette()) : palette().color(QPalette::Disabled, QPalette::HighlightedText);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The fill already marks the choice, so the label is drawn as for a plain button, without
    // pressed, checked, hover or focus effects.
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.palette.setColor(QPalette::ButtonText, ink);
    if (!m_symbol.isEmpty()) {
        QPalette inked = palette();
        inked.setColor(QPalette::Active, QPalette::ButtonText, ink);
        inked.setColor(QPalette::Disabled, QPalette::ButtonText, ink);
        option.icon = symbolIcon(m_symbol, inked, QSize(m_iconSide, m_iconSide));
    }
    // Only the label is drawn; the complete control would paint its panel over the fill.
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
}

} // namespace vesk

#include "moc_ChoiceButton.cpp"
