/*
 * Offers a line style as three segments and maps between the optional style that is stored and the
 * plain style that is shown. A pick travels from raw text to the enum, then through
 * storedLineStyle() to the binding; refresh() goes the other way through shownLineStyle(). The
 * underline and strikethrough rows are the same class with different labels and bindings.
 */
#include "inspector/rows/LineStylePickers.h"

#include "foundation/Localization.h"
#include "inspector/TypographyModel.h"
#include "ui/ControlSize.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>

namespace vesk {

LineStylePicker::LineStylePicker(const QString& label, StyleBinding<std::optional<TextLineStyle>> binding,
                                 QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_picker(new SegmentedPicker(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label, this);
    caption->setFont(captionFont(font()));
    caption->setFixedWidth(72);
    layout->addWidget(caption);

    // Items carry the stored raw value, which compares as plain text.
    using Label = SegmentedPicker::Label;
    m_picker->setControlSize(ControlSize::small);
    m_picker->setItems({
        SegmentedPicker::item(TextLineStyles::toRaw(TextLineStyle::single), Label::text(localized("Single"))),
        SegmentedPicker::item(TextLineStyles::toRaw(TextLineStyle::doubleLine), Label::text(localized("Double"))),
        SegmentedPicker::item(TextLineStyles::toRaw(TextLineStyle::thick), Label::text(localized("Thick"))),
    });
    // Runs after setItems() because it looks the segments up by index. The count matches the three
    // items above and has to change with them. Tab focus keeps a click from taking the keyboard
    // focus.
    for (int i = 0; i < 3; ++i)
        if (QAbstractButton* segment = m_picker->segment(i))
            segment->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_picker, 1);

    connect(m_picker, &SegmentedPicker::selectionChanged, this, [this](const QVariant& value) {
        // Text that names no line style gives an empty optional and writes nothing. Picking Double
        // stores doubleLine, while picking Single stores an empty optional.
        const std::optional<TextLineStyle> picked = TextLineStyles::fromRaw(value.toString());
        if (picked && m_binding.set)
            m_binding.set(TypographyModel::storedLineStyle(*picked));
    });
    m_binding.onChange(this, [this] { refresh(); });
    refresh();
}

void LineStylePicker::refresh() {
    // A binding without a getter is treated like an unset style, so the picker still has a segment
    // to select.
    const TextLineStyle shown = TypographyModel::shownLineStyle(m_binding.get ? m_binding.get() : std::nullopt);
    m_picker->setSelection(TextLineStyles::toRaw(shown));
}

LineStylePicker* underlineStylePicker(StyleBinding<std::optional<TextLineStyle>> binding, QWidget* parent) {
    return new LineStylePicker(localized("U Style"), std::move(binding), parent);
}

LineStylePicker* strikethroughStylePicker(StyleBinding<std::optional<TextLineStyle>> binding, QWidget* parent) {
    return new LineStylePicker(localized("S Style"), std::move(binding), parent);
}

} // namespace vesk
