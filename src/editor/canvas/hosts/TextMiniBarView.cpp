/*
 * Builds a row of press-activated elements that edit the tool styles of a model. A press on an
 * ActionView runs its stored action, which reaches step() or applySwatch() and writes to
 * m_vm->styles(). The font size then comes back through the fontSizeChanged signal to
 * showFontSize(); the buttons never write the read-out themselves. The row exists only if the
 * constructor was given a model, and each action checks again that the model is still there.
 */
#include "editor/canvas/hosts/TextMiniBarView.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasColors.h"
#include "editor/canvas/hosts/OverlayFont.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesk {
namespace {

// A clickable element of the bar: a filled rounded box, optionally bordered and titled,
// that runs its action on the press of the left button. It never takes the focus.
class ActionView : public QWidget {
public:
    struct Look {
        QColor fill;
        QColor border; // invalid: none
        QString title;
    };

    ActionView(QSize size, Look look, std::function<void()> action, QWidget* parent)
        : QWidget(parent), m_look(std::move(look)), m_action(std::move(action)) {
        setFixedSize(size);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            // The base class ignores the press, so Qt offers it to the bar behind this element.
            QWidget::mousePressEvent(event);
            return;
        }
        // Accepting ends the press here, so it does not travel on to the parent widgets.
        event->accept();
        // Calling an empty std::function would throw.
        if (m_action)
            m_action();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the border's width, so that the stroke is not cut off at the widget's
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        painter.fillPath(path, m_look.fill);
        if (m_look.border.isValid())
            painter.strokePath(path, QPen(m_look.border, 1));
        if (!m_look.title.isEmpty()) {
            // Takes the widget's own font as the base, replacing only its size and weight.
            painter.setFont(overlayFont(15, QFont::Bold, font()));
            painter.setPen(CanvasColors::white(1, 0.9));
            painter.drawText(rect(), Qt::AlignCenter, m_look.title);
        }
    }

private:
    Look m_look;
    std::function<void()> m_action;
};

} // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The order is that of the swatches from left to right, and the count must match
// m_swatches, which build() fills by the same index.
const std::array<CodableColor, 5>& TextMiniBarView::swatchColors() {
    static const std::array<CodableColor, 5> colors{{
        {0.93, 0.27, 0.27, 1},
        {0.22, 0.56, 0.96, 1},
        {0.2, 0.78, 0.35, 1},
        {1, 0.74, 0, 1},
        {0.08, 0.08, 0.08, 1}, // a near black
    }};
    return colors;
}

TextMiniBarView::TextMiniBarView(EditorVM* vm, bool editsCalloutText, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_editsCalloutText(editsCalloutText) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Created even for an empty bar, so showFontSize() and fontSizeReadOut() need no null check.
    // It stays hidden until build() places it in the row.
    m_fontSizeValue = new QLabel(this);
    m_fontSizeValue->hide();
    if (m_vm)
        build();
    adjustSize();
}

// Needs a live m_vm and runs once, from the constructor; a widget accepts only one layout.
void TextMiniBarView::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(5);
    row->setSizeConstraint(QLayout::SetFixedSize); // the bar's size follows its content

    // The font size group: "-", the read-out, "+".
    auto* group = new QHBoxLayout;
    group->setSpacing(2);
    const ActionView::Look button{CanvasColors::white(1, 0.1), QColor(), {}};
    // The pointer clears itself when the bar is destroyed, so an action that outlives the bar does
    // nothing.
    QPointer<TextMiniBarView> self(this);
    m_decrease = new ActionView(QSize(26, 26), {button.fill, button.border, QStringLiteral("-")},
                                [self] { if (self) self->decreaseFontSize(); }, this);
    m_increase = new ActionView(QSize(26, 26), {button.fill, button.border, QStringLiteral("+")},
                                [self] { if (self) self->increaseFontSize(); }, this);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(12);
    digits.setWeight(QFont::DemiBold);
    m_fontSizeValue->setFont(digits);
    // A fixed width keeps the buttons from shifting when the number gains or loses a digit.
    m_fontSizeValue->setFixedSize(52, 26);
    m_fontSizeValue->setAlignment(Qt::AlignCenter);
    m_fontSizeValue->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, 240);"
                                                  " background: rgba(255, 255, 255, 26); border-radius: 4px; }"));
    m_fontSizeValue->show();
    group->addWidget(m_decrease, 0, Qt::AlignVCenter);
    group->addWidget(m_fontSizeValue, 0, Qt::AlignVCenter);
    group->addWidget(m_increase, 0, Qt::AlignVCenter);
    row->addLayout(group);

    auto* separator = new QWidget(this);
    separator->setFixedSize(1, 20);
    separator->setAutoFillBackground(true);
    QPalette palette = separator->palette();
    palette.setColor(QPalette::Window, CanvasColors::white(1, 0.2));
    separator->setPalette(palette);
    row->addWidget(separator, 0, Qt::AlignVCenter);

    const auto& colors = swatchColors();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Copied so that each action holds its own colour.
        const CodableColor color = colors[i];
        m_swatches[i] = new ActionView(QSize(22, 22), {color.toQColor(), CanvasColors::white(1, 0.25), {}},
                                       [self, color] { if (self) self->applySwatch(color); }, this);
        row->addWidget(m_swatches[i], 0, Qt::AlignVCenter);
    }

    // The read-out follows the model's font size, whoever changes it, after the store.
    connect(m_vm->styles(), &ToolStyleState::fontSizeChanged, this, [this](double size) { showFontSize(size); },
            Qt::QueuedConnection);
    // The signal reports only later changes, so the starting size is written here.
    showFontSize(m_vm->styles()->fontSize());
}

// An index out of range gives null instead of reading past the array.
QWidget* TextMiniBarView::swatch(int index) const {
    return index >= 0 && index < int(m_swatches.size()) ? m_swatches[std::size_t(index)] : nullptr;
}

// Steps by 2, then rounds to an even size within the limits: 24 goes up to 26. An odd size lands
// unevenly, because halves round up: 25 with "+" gives 27, 13.5, 14 and so 28, while with "-" it
// gives 23, 11.5, 12 and so 24. At the ends, 11 with "-" gives 9 and is raised to 10, and 119 with
// "+" gives 121 and is held at 120. A direction of 0 counts as "+".
std::optional<double> TextMiniBarView::steppedFontSize(double size, int direction) {
    const double v = size + (direction < 0 ? -2.0 : 2.0);
    // Tested first because every comparison with NaN is false: it would pass both limits and reach
    // the model.
    if (std::isnan(v))
        return std::nullopt;
    if (v <= kMinFontSize)
        return kMinFontSize;
    return 2 * std::round(std::min(v, kMaxFontSize) / 2); // std::round takes halves away from zero
}

QString TextMiniBarView::fontSizeText(double size) {
    // The model never holds such a size; the read-out then shows no number rather than a
    // wrapped-around one.
    if (!std::isfinite(size) || std::abs(size) > 1e9)
        return QStringLiteral("\u2013 pt");
    // Rounds for display only: 12.5 reads "13 pt" while the model keeps 12.5.
    return QString::number(std::llround(size)) + QStringLiteral(" pt");
}

void TextMiniBarView::showFontSize(double size) { m_fontSizeValue->setText(fontSizeText(size)); }

QString TextMiniBarView::fontSizeReadOut() const { return m_fontSizeValue->text(); }

void TextMiniBarView::decreaseFontSize() { step(-1); }

void TextMiniBarView::increaseFontSize() { step(+1); }

// Starts from the model's size, not from the read-out, which lags behind because its update is
// queued. Two quick presses at 24 therefore reach 28 even if the read-out has not changed in
// between.
void TextMiniBarView::step(int direction) {
    if (!m_vm)
        return;
    // Without a result, as for a size that is not a number, the model is left as it is.
    if (const auto size = steppedFontSize(m_vm->styles()->fontSize(), direction))
        m_vm->styles()->setFontSize(*size);
}

void TextMiniBarView::applySwatch(const CodableColor& color) {
    if (!m_vm)
        return;
    // The target is fixed when the bar is constructed, so a bar serves one kind of edit for its
    // whole life.
    if (m_editsCalloutText)
        m_vm->styles()->setCalloutTextColor(color);
    else
        m_vm->styles()->setStrokeColor(color);
}

void TextMiniBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded shape is filled; the corners outside it stay transparent because of the
    // translucent background.
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, CanvasColors::white(0.18, 0.94));
}

} // namespace vesk

#include "moc_TextMiniBarView.cpp"
