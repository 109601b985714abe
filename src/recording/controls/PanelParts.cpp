/*
 * Paints small widgets with QPainter: a separator line, two audio level displays, a coloured dot
 * and a ring that animates over a button. Setters store a value and request a repaint with
 * update(), and the paint handlers read the stored value later. Both level displays pass their
 * input through panel::safeLevel before using it. Palette colours are looked up while painting, so
 * a palette change needs no more than another repaint. The ring drives itself from an animation
 * and deletes itself when that ends.
 */
#include "recording/controls/PanelParts.h"

#include "recording/controls/PanelColors.h"
#include "recording/controls/PanelValues.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
bool isPaletteOrStyleChange(const QEvent* event) {
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}
} // namespace

// --- Separator ---

RecordingPanelSeparatorView::RecordingPanelSeparatorView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor RecordingPanelSeparatorView::lineColor() const {
    // The desktop's separator is the text colour faintly over the window, at 0.7 of it.
    QColor c = palette().color(QPalette::WindowText);
    // The two factors give an alpha of 0.126, about 32 of 255.
    c.setAlphaF(0.18f * 0.7f);
    return c;
}

void RecordingPanelSeparatorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), lineColor());
}

void RecordingPanelSeparatorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isPaletteOrStyleChange(event))
        update();
}

// --- Wave view ---

RecordingAudioWaveView::RecordingAudioWaveView(QWidget* parent) : QWidget(parent) {
    // Starts just above the 0.04 floor of pushLevel. In a view up to 54 high, 0.06 of the usable
    // height is at most 3, so barRects draws the minimum bar.
    m_samples.fill(0.06);
}

void RecordingAudioWaveView::pushLevel(float level) {
    // The exponent below 1 lifts quiet levels: 0.1 becomes about 0.24, while 1 stays 1. safeLevel
    // must come first, because std::pow gives NaN for a negative base with a fractional exponent
    // and the clamp would let NaN through.
    const double shaped = std::clamp(std::pow(double(panel::safeLevel(level)), 0.62), 0.04, 1.0);
    // Drops the oldest sample and moves the others one place forward; the last slot is then free
    // for the new one.
    std::shift_left(m_samples.begin(), m_samples.end(), 1);
    m_samples.back() = shaped;
    update();
}

std::array<QRectF, RecordingAudioWaveView::kSamples>
RecordingAudioWaveView::barRects(const std::array<double, kSamples>& samples, QSizeF size) {
    std::array<QRectF, kSamples> bars{};
    // The bars returned here are all empty rectangles, which paintEvent skips.
    if (size.width() <= 4 || size.height() <= 4)
        return bars;
    const double usable = size.height() - 4;
    // Eleven gaps of 2 take 22, so a width of 82 leaves bars 5 wide. Below a width of 46 the bars
    // stay 2 wide and the row runs past the right edge.
    const double w = std::max(2.0, (size.width() - (kSamples - 1) * 2.0) / kSamples);
    for (int i = 0; i < kSamples; ++i) {
        // A full sample leaves 2 free above and below. The minimum of 3 keeps a bar visible in
        // silence.
        const double h = std::max(3.0, samples[std::size_t(i)] * usable);
        bars[std::size_t(i)] = QRectF(i * (w + 2), size.height() / 2 - h / 2, w, h);
    }
    return bars;
}

void RecordingAudioWaveView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.25f);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    QColor bar = panel::SystemColors::yellow();
    bar.setAlphaF(0.9f);
    p.setBrush(bar);
    for (const QRectF& r : barRects(m_samples, QSizeF(size())))
        if (!r.isEmpty())
            p.drawRoundedRect(r, r.width() / 2, r.width() / 2);
}

void RecordingAudioWaveView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isPaletteOrStyleChange(event))
        update();
}

// --- Level strip ---

LevelStrip::LevelStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // It paints every pixel itself, so a level change repaints the strip alone and not the
    // window beneath it; the meter changes up to a hundred times a second.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int LevelStrip::filledDevicePixels(float value) const {
    // At a width of 100 and a ratio of 1.5, a value of 0.5 fills 75 device pixels.
    return int(std::floor(double(value) * width() * devicePixelRatioF()));
}

void LevelStrip::setValue(float value) {
    m_value = panel::safeLevel(value);
    // Compares with the fill last painted, not with the previous value, so small steps add up. At
    // 100 device pixels, going from 0.5 to 0.504 stays at 50 and paints nothing; going on to 0.515
    // gives 51 and repaints.
    if (filledDevicePixels(m_value) != m_paintedFill)
        update();
}

void LevelStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fill is a share of the width, so the same value needs a new fill after a resize.
    update();
}

void LevelStrip::paintEvent(QPaintEvent*) {
    ++m_paints;
    // Recorded here and not in setValue, so that it describes what is on screen. Computing it
    // again also picks up a changed width or pixel ratio.
    m_paintedFill = filledDevicePixels(m_value);
    QPainter p(this);
    // The track: the text colour faintly over the window colour, mixed here so that it is
    // opaque.
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    // The weights add up to 1, so the result stays within 0 to 255: window 255 with text 0 gives
    // 224.
    const auto mix = [](int w, int t) { return int(std::lround(w * 0.88 + t * 0.12)); };
    p.fillRect(rect(), QColor(mix(window.red(), text.red()), mix(window.green(), text.green()),
                              mix(window.blue(), text.blue())));
    const double dpr = devicePixelRatioF();
    // QPainter takes logical units, so the device pixels are divided back: 75 at a ratio of 1.5
    // becomes 50.
    p.fillRect(QRectF(0, 0, m_paintedFill / dpr, height()), panel::SystemColors::green());
}

// --- Dot ---

DotView::DotView(QWidget* parent) : QWidget(parent), m_color(panel::SystemColors::red()) {
    setFixedSize(10, 10);
    setAttribute(Qt::WA_TranslucentBackground);
}

void DotView::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void DotView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(rect()));
}

// --- Click ripple ---

ClickRipple* ClickRipple::play(QWidget* button, const QColor& color) {
    // Callers must expect null here. A ripple that is returned deletes itself later, so the
    // pointer must not be kept past the animation.
    if (!button || !button->isVisible())
        return nullptr;
    QWidget* host = button->window();
    // The ripple is a child of the window, not of the button, so the ring can grow beyond the
    // button's edges. Its centre therefore has to be in window coordinates.
    const QPoint centre = button->mapTo(host, QPoint(button->width() / 2, button->height() / 2));
    auto* ripple = new ClickRipple(host, centre, std::min(button->width(), button->height()), color);
    // A child created after its window was shown stays hidden until show() is called; raise() then
    // puts it above its siblings.
    ripple->show();
    ripple->raise();
    return ripple;
}

ClickRipple::ClickRipple(QWidget* host, QPoint centre, int diameter, const QColor& color)
    : QWidget(host), m_color(color), m_diameter(diameter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("clickRipple"));
    // Room for the ring at its largest, with its line.
    const int side = int(std::ceil(diameter * 1.4)) + 6;
    // A diameter of 20 gives a side of 34: 28 for the ring and 3 spare on each side. The line is
    // 4.2 wide at full scale, so 2.1 of it lies outside the ring.
    setGeometry(centre.x() - side / 2, centre.y() - side / 2, side, side);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kDurationMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_animation->setEasingCurve(easeOut);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        // Halfway along the eased curve, at t = 0.5, the scale is 1.125 and the opacity 0.425.
        m_scale = 0.85 + (1.4 - 0.85) * t;
        m_opacity = 0.85 * (1 - t);
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        hide();
        // The animation is a child of this widget and is still emitting its signal, so deletion
        // has to wait for the event loop.
        deleteLater();
    });
    m_animation->start();
}

void ClickRipple::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setBrush(Qt::NoBrush);
    const double d = m_diameter * m_scale;
    // The line scales with the ring, as the ring is one layer scaled as a whole.
    QPen pen(m_color, 3 * m_scale);
    p.setPen(pen);
    // QRectF keeps the exact middle: a side of 34 gives 17, where QRect::center() would give 16.
    const QPointF c = QRectF(rect()).center();
    p.drawEllipse(c, d / 2, d / 2);
}

} // namespace vesk
