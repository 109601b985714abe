#include "ui/SegmentedPicker.h"

#include "ui/ChoiceButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStyle>

namespace vesk {

namespace {

// Narrower than this a segment shows too little of its label to be told apart.
constexpr int kMinimumSegmentWidth = 24;

} // namespace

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
        const Label& label = m_items[i].label;
        auto* s = new ChoiceButton(this, label.kind == Label::Kind::symbol ? label.value : QString(), iconSide);
        s->setFont(font);
        s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (label.kind == Label::Kind::symbol) {
            s->setToolButtonStyle(Qt::ToolButtonIconOnly);
            s->setAccessibleName(label.value);
        } else {
            s->setText(label.value);
            s->setAccessibleName(label.value);
            s->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        connect(s, &QToolButton::clicked, this, [this, i] { picked(i); });
        m_layout->addWidget(s, 1);
        m_segments.push_back(s);
    }
    // Wide enough for the widest segment in every slot, when the row has that room.
    int widest = 0;
    for (QAbstractButton* s : m_segments)
        widest = std::max(widest, s->sizeHint().width());
    m_preferredWidth = widest * int(m_segments.size());
    updateGeometry();
    fitTexts();
    showSelection();
}

QSize SegmentedPicker::sizeHint() const {
    return {std::max(m_preferredWidth, m_layout->sizeHint().width()), m_layout->sizeHint().height()};
}

QSize SegmentedPicker::minimumSizeHint() const {
    return {kMinimumSegmentWidth * int(m_segments.size()), m_layout->minimumSize().height()};
}

void SegmentedPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTexts();
}

void SegmentedPicker::fitTexts() {
    // A text wider than its segment is first drawn smaller, down to the mini size (a
    // scroll bar beside the column leaves "Dashed" a few pixels short), and only cut short
    // with an ellipsis below that.
    const QFont base = controlFont(font(), m_controlSize);
    const QFont smallest = controlFont(font(), ControlSize::mini);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Label& label = m_items[i].label;
        if (label.kind != Label::Kind::text)
            continue;
        QAbstractButton* s = m_segments[i];
        // The style draws the text inside the segment's frame; a pixel more each side
        // keeps it off the frame line.
        const int frame = s->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, s);
        const int room = s->width() - 2 * (frame + 1);
        QFont f = base;
        const auto fits = [&] { return s->width() <= 0 || QFontMetrics(f).horizontalAdvance(label.value) <= room; };
        while (!fits() && f.pointSizeF() > smallest.pointSizeF())
            f.setPointSizeF(std::max(smallest.pointSizeF(), f.pointSizeF() - 0.25));
        const bool whole = fits();
        if (s->font() != f)
            s->setFont(f);
        const QString shown = whole ? label.value : QFontMetrics(f).elidedText(label.value, Qt::ElideRight, std::max(room, 0));
        if (s->text() != shown)
            s->setText(shown);
        s->setToolTip(whole ? QString() : label.value);
    }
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
