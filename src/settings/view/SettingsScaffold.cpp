/*
 * Supplies the colours and small widgets that settings pages are put together from. The colour
 * functions choose a dark or a light variant from the palette passed in, and keep nothing, so a
 * widget coloured with their result has to be recoloured or rebuilt after a palette change. The
 * builders return widgets without a parent: the caller owns the result until a layout or parent
 * takes it. Content handed to a builder becomes a child of the returned widget and is deleted with
 * it.
 */
#include "settings/view/SettingsScaffold.h"

#include "settings/view/SettingsControls.h"
#include "ui/SwitchToggle.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

// Only the window colour counts: a grey of 48 has lightness 48/255, about 0.19, and is dark;
// exactly 0.5 counts as light.
bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor settingsSecondaryColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor settingsSuccessColor(const QPalette& palette) {
    return isDarkPalette(palette) ? QColor(48, 209, 88) : QColor(36, 138, 61);
}

// Equals the light variant in settingsSuccessColor, but is a separate literal: changing one leaves
// the other as it was.
QColor settingsFilledGreen() {
    return QColor(36, 138, 61);
}

QColor settingsFailureColor(const QPalette& palette) {
    return isDarkPalette(palette) ? QColor(255, 105, 97) : QColor(215, 0, 21);
}

QColor settingsWarningColor(const QPalette& palette) {
    return isDarkPalette(palette) ? QColor(255, 159, 10) : QColor(178, 80, 0);
}

QLabel* makeRowLabel(const QString& text, const QColor& color) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(13);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Text 90 px wide still takes 130 px, which lines up the controls after short labels.
    label->setMinimumWidth(130);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

QWidget* padded(QWidget* content, int top, int bottom) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, top, 16, bottom);
    layout->addWidget(content);
    return box;
}

QWidget* makeScrollPage(QWidget* page, int top, int bottom, int sides) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, a page whose minimum width exceeds the viewport is cut off at the
    // side.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // The document takes the viewport's width and at least its height; the stretch below
    // the page keeps a short page at the top.
    auto* document = new QWidget;
    auto* layout = new QVBoxLayout(document);
    layout->setContentsMargins(sides, top, sides, bottom);
    layout->setSpacing(0);
    layout->addWidget(page);
    layout->addStretch(1);
    scroll->setWidget(document);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns the document's background filling on.
    document->setAutoFillBackground(false);
    return scroll;
}

QWidget* makeSwitchRow(const QString& title, bool isOn, std::function<void(bool)> toggled, const QString& help,
                       SwitchToggle** switchOut) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(title);
    QFont font = label->font();
    font.setPointSizeF(13);
    label->setFont(font);
    // The switch carries the name for assistive technology; the label would say it twice.
    label->setAccessibleName(QString());
    label->setFocusPolicy(Qt::NoFocus);
    auto* toggle = new SwitchToggle(help.isEmpty() ? title : help, ControlSize::small);
    // Set before the connection below, so the initial state does not reach the handler. A later
    // setChecked through switchOut that changes the state does.
    toggle->setChecked(isOn);
    toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [toggled = std::move(toggled)](bool on) {
        if (toggled)
            toggled(on);
    });
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    // The row keeps ownership; the pointer is valid only while the row lives.
    if (switchOut)
        *switchOut = toggle;
    return row;
}

ActionButton* makeSymbolButton(const QString& symbolName, const QString& title, std::function<void()> handler) {
    auto* button = new ActionButton(QString(), std::move(handler));
    // The button has no parent yet, so this is its default palette, not that of the page it will
    // join.
    const QIcon icon = symbolIcon(symbolName, button->palette(), QSize(14, 14));
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setIconSize(QSize(14, 14));
    }
    button->setToolTip(title);
    button->setAccessibleName(title);
    return button;
}

} // namespace vesk
