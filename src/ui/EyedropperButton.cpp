#include "ui/EyedropperButton.h"

#include "foundation/Localization.h"
#include "ui/ScreenColorSampler.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

constexpr int kSide = 20;
// The glyph is as tall as an 11-point symbol.
constexpr double kGlyphSize = 11;

// An eyedropper lying from the lower left (tip) to the upper right (bulb), in a square of
// side 1 centred on the origin.
QPainterPath eyedropperGlyph() {
    QPainterPath upright;
    upright.setFillRule(Qt::WindingFill);
    upright.addRoundedRect(QRectF(-0.2, -0.7, 0.4, 0.34), 0.17, 0.17); // bulb
    upright.addRoundedRect(QRectF(-0.29, -0.4, 0.58, 0.11), 0.04, 0.04); // collar
    QPolygonF tube;
    tube << QPointF(-0.13, -0.3) << QPointF(0.13, -0.3) << QPointF(0.08, 0.5) << QPointF(0, 0.64)
         << QPointF(-0.08, 0.5);
    upright.addPolygon(tube);
    upright.closeSubpath();
    QTransform turn;
    turn.rotate(45);
    return turn.map(upright);
}

} // namespace

EyedropperButton::EyedropperButton(ColorBinding color, bool preservesAlpha, std::unique_ptr<ColorSampler> sampler, QWidget* parent)
    : QAbstractButton(parent), m_color(std::move(color)), m_preservesAlpha(preservesAlpha), m_sampler(std::move(sampler)) {
    setFixedSize(kSide, kSide);
    setToolTip(localized("Pick color from screen"));
    setAccessibleName(toolTip());
    connect(this, &QAbstractButton::clicked, this, &EyedropperButton::startPick);
}

EyedropperButton::~EyedropperButton() = default;

QSize EyedropperButton::sizeHint() const { return {kSide, kSide}; }

void EyedropperButton::startPick() {
    if (m_picking)
        return;
    if (!m_sampler)
        m_sampler = makeScreenColorSampler();
    m_picking = true;
    // The sampler belongs to this button and drops its completion when destroyed with it.
    m_sampler->pick([this](std::optional<SRGBColor> color) { picked(color); });
}

void EyedropperButton::picked(std::optional<SRGBColor> color) {
    m_picking = false;
    if (!color || !m_color.set)
        return;
    SRGBColor stored = *color;
    stored.alpha = m_preservesAlpha && m_color.get ? m_color.get().alpha : 1.0;
    // A row that rebuilds on every change deletes this button (and the binding with it)
    // from inside the store, so the store runs from a copy and nothing of this button is
    // touched afterwards.
    const auto set = m_color.set;
    set(stored);
}

void EyedropperButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    painter.scale(kGlyphSize, kGlyphSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawPath(eyedropperGlyph());
}

EyedropperButton* eyedropperButton(ColorBinding color, bool preservesAlpha, QWidget* parent) {
    return new EyedropperButton(std::move(color), preservesAlpha, nullptr, parent);
}

} // namespace vesk

#include "moc_EyedropperButton.cpp"
