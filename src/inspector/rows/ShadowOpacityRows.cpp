/*
 * Stacks a shadow menu over an opacity slider row, each tied to its own StyleBinding. A user's
 * choice goes out through the binding's set, and its onChange callback makes the widgets read the
 * value again. An empty get or set is tolerated: nothing is written, the menu is left as it is,
 * and the opacity reads as 1.
 */
#include "inspector/rows/ShadowOpacityRows.h"

#include "foundation/Localization.h"
#include "inspector/rows/NumericSliderRow.h"
#include "ui/ControlSize.h"
#include "ui/SizedComboBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

ShadowOpacityRows::ShadowOpacityRows(StyleBinding<ShadowStyle> shadow, StyleBinding<double> opacity, QWidget* parent,
                                     bool typedValueIsUndoStep)
    : QWidget(parent), m_shadow(std::move(shadow)), m_opacityBinding(std::move(opacity)),
      m_shadowMenu(new SizedComboBox(ControlSize::small, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* shadowRow = new QHBoxLayout;
    shadowRow->setContentsMargins(0, 0, 0, 0);
    shadowRow->setSpacing(6);
    auto* caption = new QLabel(localized("Shadow"), this);
    caption->setFont(captionFont(font()));
    caption->setFixedWidth(72);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    shadowRow->addWidget(caption);
    // Choosing a shadow while a text is typed on the canvas restyles the edit instead of
    // ending it.
    m_shadowMenu->setFocusPolicy(Qt::TabFocus);
    m_shadowMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (ShadowStyle style : ShadowStyles::allCases())
        m_shadowMenu->addItem(ShadowStyles::displayName(style), ShadowStyles::toRaw(style));
    shadowRow->addWidget(m_shadowMenu, 1);
    column->addLayout(shadowRow);

    // This points at the member because the opacity parameter has already been moved from.
    const StyleBinding<double>* bound = &m_opacityBinding;
    // Opacity is stored as a fraction and shown times 100. Typing "33" gives 0.33, which is 4.6
    // steps above 0.1, rounds to 5 steps and stores 0.35; "5" is clamped to 0.1.
    NumericRowSpec spec{localized("Opacity"), 72, 0.1, 1.0, 0.05, 100, 0, QStringLiteral("%"), {}, !typedValueIsUndoStep};
    m_opacity = new NumericSliderRow(
        spec, [bound] { return bound->get ? bound->get() : 1.0; },
        [bound](double value) {
            if (bound->set)
                bound->set(value);
        },
        this);
    column->addWidget(m_opacity);

    // activated fires only for a choice made by the user, so the index set in refresh() never
    // writes back to the binding.
    connect(m_shadowMenu, &QComboBox::activated, this, [this](int index) {
        const std::optional<ShadowStyle> picked = ShadowStyles::fromRaw(m_shadowMenu->itemData(index).toString());
        if (picked && m_shadow.set)
            m_shadow.set(*picked);
    });
    m_shadow.onChange(this, [this] { refresh(); });
    m_opacityBinding.onChange(this, [this] { m_opacity->refresh(); });
    refresh();
}

void ShadowOpacityRows::refresh() {
    if (m_shadow.get) {
        const QSignalBlocker block(m_shadowMenu);
        // findData returns -1 for a style that isn't in the menu, which leaves nothing selected.
        m_shadowMenu->setCurrentIndex(m_shadowMenu->findData(ShadowStyles::toRaw(m_shadow.get())));
    }
    m_opacity->refresh();
}

// With typedValueIsUndoStep true, typed text waits for Return or for leaving the field; with
// false, each text that reads as a number is written at once.
ShadowOpacityRows* opacityRow(StyleBinding<ShadowStyle> shadow, StyleBinding<double> opacity, QWidget* parent,
                              bool typedValueIsUndoStep) {
    return new ShadowOpacityRows(std::move(shadow), std::move(opacity), parent, typedValueIsUndoStep);
}

} // namespace vesk
