#include "ui/SegmentedPicker.h"

#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace vesk {

SegmentedPicker::SegmentedPicker(QWidget* parent) : QWidget(parent) {
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Takes the width it is given and gives it up easily: equal segments, not text widths.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedPicker::setItems(std::vector<Item> items) {
    m_items = std::move(items);
    rebuild();
}

void SegmentedPicker::setControlSize(ControlSize size) {
    if (size == m_controlSize)
        return;
    m_controlSize = size;
    rebuild();
}

void SegmentedPicker::setSelection(const QVariant& value) {
    m_selection = value;
    showSelection();
}

QAbstractButton* SegmentedPicker::segment(int index) const {
    return index >= 0 && std::size_t(index) < m_segments.size() ? m_segments[std::size_t(index)] : nullptr;
}

void SegmentedPicker::rebuild() {
    for (QAbstractButton* s : m_segments)
        delete s;
    m_segments.clear();
    const QFont font = controlFont(this->font(), m_controlSize);
    const int iconSide = m_controlSize == ControlSize::regular ? 16 : m_controlSize == ControlSize::small ? 14 : 12;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto* s = new QToolButton(this);
        s->setCheckable(true);
        s->setFont(font);
        s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        const Label& label = m_items[i].label;
        if (label.kind == Label::Kind::symbol) {
            s->setIcon(symbolIcon(label.value, palette(), QSize(iconSide, iconSide)));
            s->setIconSize(QSize(iconSide, iconSide));
            s->setToolButtonStyle(Qt::ToolButtonIconOnly);
            s->setAccessibleName(label.value);
        } else {
            s->setText(label.value);
            s->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        connect(s, &QToolButton::clicked, this, [this, i] { picked(i); });
        m_layout->addWidget(s, 1);
        m_segments.push_back(s);
    }
    // Wide enough for the widest segment in every slot.
    int widest = 0;
    for (QAbstractButton* s : m_segments)
        widest = std::max(widest, s->sizeHint().width());
    setMinimumWidth(widest * int(m_segments.size()));
    showSelection();
}

void SegmentedPicker::showSelection() {
    bool marked = false;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const bool selected = !marked && m_selection.isValid() && m_items[i].value == m_selection;
        marked = marked || selected;
        m_segments[i]->setChecked(selected);
    }
}

void SegmentedPicker::picked(std::size_t index) {
    const QVariant value = m_items[index].value;
    if (value == m_selection) {
        showSelection(); // the click unchecked it; the selection has not moved
        return;
    }
    m_selection = value;
    showSelection();
    emit selectionChanged(value);
}

} // namespace vesk

#include "moc_SegmentedPicker.cpp"
