/*
 * Shows the bound font family and weight in two labelled combo boxes and writes back what the user
 * picks. Both menus keep the stored value as item data beside the visible title, so titles can be
 * translated without touching what is saved. The flow is a circle: a pick calls the binding's
 * setter, and the binding's change callback calls refresh(), which selects the matching item. The
 * family menu may rebuild its items on the way, while the weight menu just moves its selection.
 */
#include "inspector/rows/FontMenus.h"

#include "foundation/Localization.h"
#include "inspector/TypographyModel.h"
#include "ui/ControlSize.h"
#include "ui/SizedComboBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace vesk {

namespace {

// Installs a layout on the row, so call it once per widget. The constructors call it from their
// initialiser lists, which works because the QWidget base is already constructed there.
QComboBox* rowMenu(QWidget* row, const QString& label) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* caption = new QLabel(label, row);
    caption->setFont(captionFont(row->font()));
    caption->setFixedWidth(72);
    layout->addWidget(caption);
    auto* menu = new SizedComboBox(ControlSize::small, row);
    menu->setFocusPolicy(Qt::TabFocus);
    menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A long family name from a document must not widen the inspector.
    menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Under this policy the width hint comes from this length instead of the longest item; the
    // stretch factor below then gives the menu the rest of the row.
    menu->setMinimumContentsLength(8);
    layout->addWidget(menu, 1);
    return menu;
}

} // namespace

FontFamilyMenu::FontFamilyMenu(StyleBinding<QString> binding, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_menu(rowMenu(this, localized("Font"))) {
    // `activated` is the user's choice only; showing a value selects without writing.
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        const QString family = m_menu->itemData(index).toString();
        if (m_binding.set)
            m_binding.set(family);
    });
    m_binding.onChange(this, [this] { refresh(); });
    refresh();
}

void FontFamilyMenu::refresh() {
    const QString bound = m_binding.get ? m_binding.get() : QString();
    // The m_built test matters for the first call: an empty bound family equals the initial
    // m_shownFamily, and without the flag the menu would stay without items.
    if (m_built && bound == m_shownFamily)
        return;
    // Clearing and refilling moves the current index several times; the block hides those steps
    // from anything connected to the menu.
    const QSignalBlocker block(m_menu);
    // The items change only with the extra item of a family the list lacks; rebuilding
    // them all keeps one path and costs ten items.
    m_menu->clear();
    // The first item stays selected if no family matches. The item list must not be empty, since
    // the tooltip below is read from the selected entry.
    int selected = 0;
    const std::vector<TypographyModel::FontMenuItem> items = TypographyModel::fontMenuItems(bound);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TypographyModel::FontMenuItem& item = items[i];
        m_menu->addItem(item.title, item.family);
        if (!item.toolTip.isEmpty())
            m_menu->setItemData(int(i), item.toolTip, Qt::ToolTipRole);
        if (item.family == bound)
            selected = int(i);
    }
    m_menu->setCurrentIndex(selected);
    m_menu->setToolTip(items[std::size_t(selected)].toolTip);
    m_shownFamily = bound;
    m_built = true;
}

FontWeightMenu::FontWeightMenu(StyleBinding<TextFontWeight> binding, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_menu(rowMenu(this, localized("Weight"))) {
    for (TextFontWeight weight : TypographyModel::weights())
        m_menu->addItem(TextFontWeights::displayName(weight), TextFontWeights::toRaw(weight));
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        // The raw value may not convert back to a weight, in which case nothing is written.
        const std::optional<TextFontWeight> weight = TextFontWeights::fromRaw(m_menu->itemData(index).toString());
        if (weight && m_binding.set)
            m_binding.set(*weight);
    });
    m_binding.onChange(this, [this] { refresh(); });
    refresh();
}

void FontWeightMenu::refresh() {
    if (!m_binding.get)
        return;
    const QSignalBlocker block(m_menu);
    // findData() gives -1 for a weight that is not in the list, and the menu then shows no
    // selection.
    m_menu->setCurrentIndex(m_menu->findData(TextFontWeights::toRaw(m_binding.get())));
}

FontFamilyMenu* fontFamilyMenu(StyleBinding<QString> binding, QWidget* parent) {
    return new FontFamilyMenu(std::move(binding), parent);
}

FontWeightMenu* fontWeightMenu(StyleBinding<TextFontWeight> binding, QWidget* parent) {
    return new FontWeightMenu(std::move(binding), parent);
}

} // namespace vesk
