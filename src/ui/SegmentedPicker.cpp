#include "ui/SegmentedPicker.h"

#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace vesk {

namespace {

// Narrower than this a segment shows too little of its label to be told apart.
constexpr int kMinimumSegmentWidth = 24;

// One segment. The style's own mark of a checked tool button is a shade a user cannot tell
// from the others (none at all in the dark palette): the chosen segment is filled with the
// selection colour and labelled in its text colour. On dark segments the selection's deep
// blue would stand out too little (2 : 1); they take a light blue with dark text instead,
// over 3 : 1 from the other segments and 4.5 : 1 for the text, as in the light palette.
class Segment final : public QToolButton {
public:
    Segment(QString symbol, int iconSide, QWidget* parent)
        : QToolButton(parent), m_symbol(std::move(symbol)), m_iconSide(iconSide) {
        refreshIcon();
    }

protected:
    void changeEvent(QEvent* event) override {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            refreshIcon();
    }

    void paintEvent(QPaintEvent* event) override {
        if (!isChecked()) {
            QToolButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        QColor fill = palette().color(group, QPalette::Highlight);
        QColor ink = palette().color(group, QPalette::HighlightedText);
        if (isEnabled() && palette().color(QPalette::Button).lightness() < 128) {
            fill = QColor(120, 170, 255);
            ink = QColor(10, 20, 40);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver | QStyle::State_HasFocus);
        option.palette.setColor(QPalette::ButtonText, ink);
        if (!m_symbol.isEmpty()) {
            QPalette inked = palette();
            inked.setColor(QPalette::Active, QPalette::ButtonText, ink);
            inked.setColor(QPalette::Disabled, QPalette::ButtonText, ink);
            option.icon = symbolIcon(m_symbol, inked, QSize(m_iconSide, m_iconSide));
        }
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    }

private:
    void refreshIcon() {
        if (m_symbol.isEmpty())
            return;
        setIcon(symbolIcon(m_symbol, palette(), QSize(m_iconSide, m_iconSide)));
        setIconSize(QSize(m_iconSide, m_iconSide));
    }

    QString m_symbol;
    int m_iconSide;
};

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
        auto* s = new Segment(label.kind == Label::Kind::symbol ? label.value : QString(), iconSide, this);
        s->setCheckable(true);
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
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Label& label = m_items[i].label;
        if (label.kind != Label::Kind::text)
            continue;
        QAbstractButton* s = m_segments[i];
        // The style draws the text inside the segment's frame; a pixel more each side
        // keeps it off the frame line.
        const int frame = s->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, s);
        const int room = s->width() - 2 * (frame + 1);
        const QFontMetrics metrics(s->font());
        const bool fits = s->width() <= 0 || metrics.horizontalAdvance(label.value) <= room;
        const QString shown = fits ? label.value : metrics.elidedText(label.value, Qt::ElideRight, std::max(room, 0));
        if (s->text() != shown)
            s->setText(shown);
        s->setToolTip(fits ? QString() : label.value);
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
