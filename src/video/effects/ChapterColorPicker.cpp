/*
 * Draws a colour swatch and palette circles, and runs the popover where a colour is picked. Clicks
 * and typed hex text go to one shared model, whose signals come back to show or hide the popover,
 * rewrite the hex field and announce a pick. The swatch and the cells hold a reference to that
 * model and read it while painting, so a new colour needs a repaint and no copying. The popover is
 * built hidden in the picker's constructor, before the signals that use it are connected. When its
 * window hides, it reports a dismissal to the model, so that model and window agree.
 */
#include "video/effects/ChapterColorPicker.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"
#include "video/effects/model/ChapterColorPickerModel.h"
#include "video/effects/model/PanelFunctions.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {
namespace detail {
namespace {

// Replaces the alpha the colour had instead of multiplying it. The colour is taken by value, so
// the caller's stays as it was.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The secondary colour of the dark panel: its text colour, dimmed.
QColor secondary(const QPalette& palette, double alpha) { return withAlpha(palette.color(QPalette::WindowText), alpha * 0.6); }

constexpr int kCircle = 14;
constexpr int kPadX = 7;
constexpr int kPadY = 3;
constexpr int kGap = 6;

} // namespace

ColorSwatchButton::ColorSwatchButton(const ChapterColorPickerModel& model, QWidget* parent)
    : QAbstractButton(parent), m_model(model) {
    setFont(controlFont(font(), ControlSize::mini));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ColorSwatchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Measured on a fixed sample, not on the current code, so the button keeps its width when the
    // colour changes. The width is 7 + 14 + 6 + text + 7, or 34 plus the text; the height is at
    // least 3 + 14 + 3 = 20.
    const int text = metrics.horizontalAdvance(QStringLiteral("#DDDDDD"));
    return {kPadX + kCircle + kGap + text + kPadX, kPadY + std::max(kCircle, metrics.height()) + kPadY};
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-wide pen is centred on its path, so the half-unit inset keeps the whole outline inside
    // the widget.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(secondary(palette(), 0.18), 1));
    painter.setBrush(withAlpha(palette().color(QPalette::Button), isDown() ? 0.8 : 0.55));
    painter.drawRoundedRect(plate, 5, 5);
    const QRectF circle(kPadX, (height() - kCircle) / 2.0, kCircle, kCircle);
    painter.setPen(QPen(secondary(palette(), 0.35), 1));
    // An out-of-range stored colour paints as its nearest colour.
    painter.setBrush(m_model.color().toQColor());
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(palette().color(QPalette::WindowText));
    // QRectF::right() is x plus width, here 7 + 14 = 21, so the text starts at 27 and gets the
    // width less 34: just the text width that sizeHint() reserved.
    const QRectF text(circle.right() + kGap, 0, width() - circle.right() - kGap - kPadX, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, hexString(m_model.color()));
}

PaletteCell::PaletteCell(const ChapterColorPickerModel& model, std::size_t index, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_index(index) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    // The index is used unchecked here and in paintEvent(), so it must lie within the palette.
    setToolTip(hexString(ChapterColorPickerModel::palette()[index]));
    setAccessibleName(toolTip());
}

// Asked of the model afresh, so the ring follows the colour without any selected state kept in the
// cell.
bool PaletteCell::isSelectedEntry() const { return m_model.paletteEntryMatches(m_index); }

void PaletteCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelectedEntry();
    const double ring = selected ? 2 : 1;
    painter.setPen(QPen(selected ? palette().color(QPalette::WindowText) : secondary(palette(), 0.35), ring));
    painter.setBrush(ChapterColorPickerModel::palette()[m_index].toQColor());
    // Insetting by half the pen width makes the ring's outer edge touch the cell's edge for both
    // widths: 1 for the selected ring, 0.5 for the plain one.
    painter.drawEllipse(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
}

} // namespace detail

namespace {

// The popover window: closing it in any way (a click elsewhere, Escape) tells the picker.
class Popover final : public QWidget {
public:
    Popover(QWidget* parent, std::function<void()> closed) : QWidget(parent, Qt::Popup), m_closed(std::move(closed)) {}

protected:
    // Runs too when presentedChanged() hides the window, so the model is then told of a dismissal
    // after it has already stopped being presented.
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // Calling an empty std::function throws, and it is empty after forget().
        if (m_closed)
            m_closed();
    }

public:
    // The picker is going: closing from now on reports nothing.
    void forget() { m_closed = nullptr; }

private:
    std::function<void()> m_closed;
};

} // namespace

ChapterColorPicker::ChapterColorPicker(const QString& label, std::optional<int> labelWidth, QWidget* parent)
    : QWidget(parent), m_model(new ChapterColorPickerModel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // An empty label takes no room, even with a width given.
    if (!label.isEmpty()) {
        m_label = new QLabel(label, this);
        // A label with a fixed width gets the mini font, one that sizes itself the small font.
        // Without a label text, m_label stays null.
        m_label->setFont(controlFont(font(), labelWidth ? ControlSize::mini : ControlSize::small));
        m_label->setForegroundRole(QPalette::PlaceholderText);
        if (labelWidth)
            m_label->setFixedWidth(*labelWidth);
        row->addWidget(m_label);
    }
    m_swatch = new detail::ColorSwatchButton(*m_model, this);
    row->addWidget(m_swatch);
    m_reset = new QToolButton(this);
    m_reset->setAutoRaise(true);
    m_reset->setIcon(symbolIcon(QStringLiteral("arrow.counterclockwise"), palette(), QSize(12, 12)));
    m_reset->setToolTip(localized("Reset"));
    m_reset->setAccessibleName(localized("Reset"));
    row->addWidget(m_reset);
    row->addStretch(1);

    // Must come before the connections below: their handlers use m_hexField and m_popover.
    buildPopover();
    connect(m_swatch, &QAbstractButton::clicked, m_model, &ChapterColorPickerModel::toggle);
    // A reset goes straight to the owner and leaves the model alone; the colour shown changes when
    // the owner calls setColor().
    connect(m_reset, &QAbstractButton::clicked, this, &ChapterColorPicker::resetRequested);
    connect(m_model, &ChapterColorPickerModel::picked, this, &ChapterColorPicker::picked);
    connect(m_model, &ChapterColorPickerModel::presentedChanged, this, &ChapterColorPicker::presentedChanged);
    // Text that the user is typing comes back equal and is left alone, since setText() would move
    // the caret to the end.
    connect(m_model, &ChapterColorPickerModel::hexTextChanged, this, [this] {
        if (m_hexField->text() != m_model->hexText())
            m_hexField->setText(m_model->hexText());
    });
}

// The popover still exists here, because child widgets are deleted by the QWidget destructor,
// after this body.
ChapterColorPicker::~ChapterColorPicker() {
    // Closing the popover on the way out must not report a dismissal to a half-gone model.
    static_cast<Popover*>(m_popover)->forget();
}

void ChapterColorPicker::setColor(const CodableColor& color) {
    m_model->setColor(color);
    m_swatch->update();
    // A hidden popover can wait: its cells read the model when they are next painted.
    if (m_popover && m_popover->isVisible())
        m_popover->update();
}

void ChapterColorPicker::buildPopover() {
    m_popover = new Popover(this, [this] { m_model->dismiss(); });
    // A click on the swatch that closes the popover must not reopen it at once.
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    // A window takes no palette from its parent unless told: the popover is as dark as
    // the panel it hangs from.
    m_popover->setAttribute(Qt::WA_WindowPropagation);
    // Six 18-wide cells and five gaps of 7 take 143, which fits in the 164 left between the
    // margins.
    m_popover->setFixedWidth(184);
    m_popover->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_popover);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(7);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        m_cells[i] = new detail::PaletteCell(*m_model, i, m_popover);
        // Six cells to a row: index 7 lands in row 1, column 1.
        grid->addWidget(m_cells[i], static_cast<int>(i / 6), static_cast<int>(i % 6), Qt::AlignCenter);
        connect(m_cells[i], &QAbstractButton::clicked, m_model, [this, i] { m_model->pickPalette(i); });
    }
    column->addLayout(grid);

    auto* hexRow = new QHBoxLayout;
    hexRow->setSpacing(6);
    m_hexField = new QLineEdit(m_popover);
    m_hexField->setPlaceholderText(localized("#RRGGBB"));
    m_hexField->setFont(captionFont(m_hexField->font()));
    m_hexField->setText(m_model->hexText());
    m_apply = new QToolButton(m_popover);
    m_apply->setAutoRaise(true);
    m_apply->setIcon(symbolIcon(QStringLiteral("checkmark"), palette(), QSize(12, 12)));
    m_apply->setToolTip(localized("Apply"));
    m_apply->setAccessibleName(localized("Apply"));
    hexRow->addWidget(m_hexField, 1);
    hexRow->addWidget(m_apply);
    column->addLayout(hexRow);

    // textEdited fires for user edits but not for setText(), so writing the model's text into the
    // field does not feed back into the model.
    connect(m_hexField, &QLineEdit::textEdited, m_model, &ChapterColorPickerModel::setHexText);
    connect(m_hexField, &QLineEdit::returnPressed, m_model, &ChapterColorPickerModel::apply);
    connect(m_apply, &QAbstractButton::clicked, m_model, &ChapterColorPickerModel::apply);
}

// The window follows the model: a swatch click toggles the model, and its change of state arrives
// here.
void ChapterColorPicker::presentedChanged() {
    if (!m_model->isPresented()) {
        m_popover->hide();
        return;
    }
    m_hexField->setText(m_model->hexText());
    // Placed before it is shown, so the popover does not appear elsewhere and then jump.
    placePopover();
    m_popover->show();
    m_popover->activateWindow();
    m_hexField->setFocus();
    // The whole code is selected, so typing replaces it.
    m_hexField->selectAll();
}

void ChapterColorPicker::placePopover() {
    // The size has to be settled first, as the placement below is computed from it.
    m_popover->adjustSize();
    const QSize size = m_popover->size();
    // Hung from the swatch's trailing edge, kept on the swatch's screen.
    const QPoint edge = m_swatch->mapToGlobal(QPoint(m_swatch->width(), m_swatch->height() / 2));
    QPoint origin(edge.x(), edge.y() - size.height() / 2);
    if (const QScreen* screen = m_swatch->screen()) {
        const QRect area = screen->availableGeometry();
        // Flips to the swatch's left side when the right has no room: with the swatch ending at
        // 1800, a width of 184 and an area ending at 1919, 1984 is too far.
        if (origin.x() + size.width() > area.right())
            origin.setX(m_swatch->mapToGlobal(QPoint(0, 0)).x() - size.width());
        // std::clamp needs its upper bound not below its lower one. The inner max ensures that on
        // an area smaller than the popover, which is then pinned to the left, and likewise to the
        // top below.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    m_popover->move(origin);
}

} // namespace vesk

#include "moc_ChapterColorPicker.cpp"
