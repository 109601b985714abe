#pragma once

#include "inspector/SectionBindings.h"
#include "layers/TextStyle.h"

#include <QWidget>

class QComboBox;

namespace vesk {

// The "Font" row: "System" and the nine families of the list. A family that is not
// installed stays selectable (a project made elsewhere keeps its family) and says in its
// tooltip which family draws it here. A bound family that the list lacks is shown as one
// more item, selected, so that showing the menu never rewrites it; only a choice of the
// user's writes.
class FontFamilyMenu final : public QWidget {
    Q_OBJECT

public:
    FontFamilyMenu(StyleBinding<QString> binding, QWidget* parent = nullptr);
    QComboBox* menu() const { return m_menu; }

public slots:
    void refresh();

private:
    StyleBinding<QString> m_binding;
    QComboBox* m_menu;
    QString m_shownFamily;
    bool m_built = false;
};

// The "Weight" row: the five weights by their display names.
class FontWeightMenu final : public QWidget {
    Q_OBJECT

public:
    FontWeightMenu(StyleBinding<TextFontWeight> binding, QWidget* parent = nullptr);
    QComboBox* menu() const { return m_menu; }

public slots:
    void refresh();

private:
    StyleBinding<TextFontWeight> m_binding;
    QComboBox* m_menu;
};

FontFamilyMenu* fontFamilyMenu(StyleBinding<QString> binding, QWidget* parent = nullptr);
FontWeightMenu* fontWeightMenu(StyleBinding<TextFontWeight> binding, QWidget* parent = nullptr);

} // namespace vesk
