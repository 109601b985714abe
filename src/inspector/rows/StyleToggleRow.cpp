/*
 * Builds a row of text style toggles and alignment buttons over bindings. The toggles are
 * checkable tool buttons: a click writes through the binding, and a change notice runs refresh(),
 * which sets their checked state with signals blocked. The alignment buttons hold no checked
 * state; each compares the bound value with its own while painting and repaints when the property
 * changes. The two factories at the end supply the bindings for text and for callouts.
 */
#include "inspector/rows/StyleToggleRow.h"

#include "foundation/Localization.h"
#include "inspector/view/InspectorAccent.h"
#include "layers/SymbolCatalog.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace vesk {

namespace {

QString alignSymbol(TextAlign align) {
    switch (align) {
    case TextAlign::left: return QStringLiteral("text.alignleft");
    case TextAlign::center: return QStringLiteral("text.aligncenter");
    case TextAlign::right: return QStringLiteral("text.alignright");
    }
    // Reached only by a value outside the three enumerators, which is treated as left. Leaving out
    // a default case lets compilers warn when a new enumerator is not handled.
    return QStringLiteral("text.alignleft");
}

// Returns the untranslated text, which the button's constructor passes to localized().
const char* alignName(TextAlign align) {
    switch (align) {
    case TextAlign::left: return "Align Left";
    case TextAlign::center: return "Align Center";
    case TextAlign::right: return "Align Right";
    }
    return "Align Left";
}

} // namespace

// Every button holds its own copy of the binding. When the alignment changes all of them repaint,
// so the old highlight goes as the new one appears.
AlignButton::AlignButton(TextAlign align, StyleBinding<TextAlign> binding, QWidget* parent)
    : QAbstractButton(parent), m_align(align), m_binding(std::move(binding)) {
    setFixedSize(20, 20);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(localized(alignName(align)));
    // The button shows only a symbol, so assistive tools need the name given separately.
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // With no setter in the binding the click does nothing.
        if (m_binding.set)
            m_binding.set(m_align);
    });
    m_binding.onChange(this, [this] { update(); });
}

// Without a getter no button counts as chosen; the test comes first so that an empty getter is not
// called.
bool AlignButton::isChosen() const { return m_binding.get && m_binding.get() == m_align; }

void AlignButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Painter opacity applies to all drawing that follows, so it is set before anything is
    // painted. On a pressed, chosen button the accent ends up at 0.6 × 0.3 = 0.18.
    if (isDown())
        painter.setOpacity(0.6);
    const QRectF box(rect());
    if (isChosen()) {
        QColor accent = inspectorAccentColor();
        accent.setAlphaF(0.3f);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 3, 3);
        painter.fillPath(rounded, accent);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // A pen 1 wide is centred on its path. The inset of 0.5 puts the path between 0.5 and
        // 19.5, so the whole line stays inside the 20 by 20 button instead of being clipped by
        // half.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    // The symbol is rendered in device pixels and drawn into a logical 12 by 12 square, which
    // keeps it sharp. At a ratio of 2 the image is 24 by 24. The offset of 4 centres it: 4 + 12 +
    // 4 = 20.
    const qreal ratio = devicePixelRatioF();
    const QImage symbol = SymbolCatalog::render(alignSymbol(m_align), QSize(12, 12) * ratio,
                                                palette().color(QPalette::ButtonText));
    painter.drawImage(QRectF(4, 4, 12, 12), symbol);
}

AlignButton* iconToggleButton(TextAlign align, StyleBinding<TextAlign> binding, QWidget* parent) {
    return new AlignButton(align, std::move(binding), parent);
}

StyleToggleRow::StyleToggleRow(std::optional<StyleBinding<bool>> italic, StyleBinding<bool> underline,
                               StyleBinding<bool> strike, StyleBinding<TextAlign> align, QWidget* parent)
    : QWidget(parent), m_italicBinding(std::move(italic)), m_underlineBinding(std::move(underline)),
      m_strikeBinding(std::move(strike)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* caption = new QLabel(localized("Style"), this);
    caption->setFont(captionFont(font()));
    caption->setFixedWidth(72);
    layout->addWidget(caption);

    // Italic is optional: without a binding the row starts with underline, and the later steps
    // test for it again.
    if (m_italicBinding) {
        m_italic = toggle(QStringLiteral("italic"), localized("Italic"), *m_italicBinding);
        layout->addWidget(m_italic);
    }
    m_underline = toggle(QStringLiteral("underline"), localized("Underline"), m_underlineBinding);
    layout->addWidget(m_underline);
    m_strike = toggle(QStringLiteral("strikethrough"), localized("Strikethrough"), m_strikeBinding);
    layout->addWidget(m_strike);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(16);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    for (TextAlign a : {TextAlign::left, TextAlign::center, TextAlign::right}) {
        // The enum's value is the array index, so the enumerators must stay within the bounds of
        // m_align.
        m_align[std::size_t(a)] = iconToggleButton(a, align, this);
        layout->addWidget(m_align[std::size_t(a)]);
    }
    layout->addStretch(1);

    // Covers only the on/off bindings, since the alignment buttons subscribe for themselves.
    const auto listen = [this](const StyleBinding<bool>& binding) { binding.onChange(this, [this] { refresh(); }); };
    if (m_italicBinding)
        listen(*m_italicBinding);
    listen(m_underlineBinding);
    listen(m_strikeBinding);
    refresh();
}

// Leaves the button unchecked; the refresh() that ends the constructor brings in the stored value.
// The handler listens to toggled, which also fires on setChecked() from code, so any code that
// only shows a value has to block signals first.
QToolButton* StyleToggleRow::toggle(const QString& symbol, const QString& tip, StyleBinding<bool> binding) {
    auto* button = new QToolButton(this);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFont(controlFont(font(), ControlSize::small));
    button->setIconSize(QSize(12, 12));
    button->setIcon(symbolIcon(symbol, palette(), QSize(12, 12)));
    connect(button, &QAbstractButton::toggled, this, [binding = std::move(binding)](bool on) {
        if (binding.set)
            binding.set(on);
    });
    return button;
}

void StyleToggleRow::refresh() {
    const auto show = [](QToolButton* button, const StyleBinding<bool>& binding) {
        // A binding without a getter leaves its button as it is.
        if (!button || !binding.get)
            return;
        // Keeps setChecked() from writing the value just read back through the setter. The button
        // still repaints, as that does not depend on its signals.
        const QSignalBlocker block(button);
        button->setChecked(binding.get());
    };
    if (m_italicBinding)
        show(m_italic, *m_italicBinding);
    show(m_underline, m_underlineBinding);
    show(m_strike, m_strikeBinding);
}

StyleToggleRow* styleToggleRow(std::optional<StyleBinding<bool>> italic, StyleBinding<bool> underline,
                               StyleBinding<bool> strike, StyleBinding<TextAlign> align, QWidget* parent) {
    return new StyleToggleRow(std::move(italic), std::move(underline), std::move(strike), std::move(align), parent);
}

// The italic binding fills the optional parameter, so this row has all three toggles.
StyleToggleRow* textStyleToggleRow(ToolStyleState* styles, QWidget* parent) {
    return styleToggleRow(VESK_STYLE_BINDING(styles, textItalic, TextItalic),
                          VESK_STYLE_BINDING(styles, textUnderline, TextUnderline),
                          VESK_STYLE_BINDING(styles, textStrike, TextStrike),
                          VESK_STYLE_BINDING(styles, textAlign, TextAlign), parent);
}

// Same layout as the text row, but bound to the callout's own properties on the same styles
// object.
StyleToggleRow* calloutStyleToggleRow(ToolStyleState* styles, QWidget* parent) {
    return styleToggleRow(VESK_STYLE_BINDING(styles, calloutItalic, CalloutItalic),
                          VESK_STYLE_BINDING(styles, calloutUnderline, CalloutUnderline),
                          VESK_STYLE_BINDING(styles, calloutStrike, CalloutStrike),
                          VESK_STYLE_BINDING(styles, calloutAlign, CalloutAlign), parent);
}

} // namespace vesk
