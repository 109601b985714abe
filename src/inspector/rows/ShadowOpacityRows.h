#pragma once

#include "inspector/SectionBindings.h"
#include "layers/ShadowStyle.h"

#include <QWidget>

class QComboBox;

namespace vesk {

class NumericSliderRow;

// The "Shadow" and "Opacity" rows that end the style sections. They know no tool: every
// value goes through the two bindings, so what a write does beyond storing (restyling the
// selected highlighter, say) is the caller's. The opacity is a percentage field over
// 0.1…1 in steps of 0.05 that writes as the user types; a slider drag writes every value
// and records no undo step.
class ShadowOpacityRows final : public QWidget {
    Q_OBJECT

public:
    // `typedValueIsUndoStep`: the opacity also restyles a selected layer, one undo step
    // per value written, so the field writes on Return or on leaving it rather than at
    // every keystroke ("40" would be a step to 10 % and another to 40 %).
    ShadowOpacityRows(StyleBinding<ShadowStyle> shadow, StyleBinding<double> opacity, QWidget* parent = nullptr,
                      bool typedValueIsUndoStep = false);

    QComboBox* shadowMenu() const { return m_shadowMenu; }
    NumericSliderRow* opacity() const { return m_opacity; }

public slots:
    void refresh();

private:
    StyleBinding<ShadowStyle> m_shadow;
    StyleBinding<double> m_opacityBinding;
    QComboBox* m_shadowMenu;
    NumericSliderRow* m_opacity;
};

ShadowOpacityRows* opacityRow(StyleBinding<ShadowStyle> shadow, StyleBinding<double> opacity,
                              QWidget* parent = nullptr, bool typedValueIsUndoStep = false);

} // namespace vesk
