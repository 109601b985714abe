/*
 * A message strip that slides up from the bottom edge of its host, waits, and asks to be
 * dismissed. The close button and the timer do not remove it; they call onDismiss, and the owner
 * is expected to answer with disappear(), after which the banner deletes itself. appear() and
 * disappear() either run animate() or switch at once, depending on m_animated. m_settled tells
 * whether the banner is at rest, and only then does it follow the host's size.
 */
#include "support/views/InlineMsgBanner.h"

#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "support/views/FeedbackLook.h"
#include "ui/HoverPlainStyle.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace vesk {
namespace {

QColor bannerColor(bool isError) { return isError ? QColor(0xe5, 0x39, 0x35) : QColor(0x2e, 0xa0, 0x43); }

// The message at most two lines high: a third line falls outside the label and is not
// drawn.
class TwoLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return clamp(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return clamp(QLabel::minimumSizeHint()); }
    // Caps the wrapped height: with a line spacing of 15, three lines would need 45 and get 30.
    // The size hints are capped the same way, so that the layout cannot reserve more through them.
    int heightForWidth(int width) const override { return std::min(QLabel::heightForWidth(width), 2 * fontMetrics().lineSpacing()); }

private:
    QSize clamp(QSize size) const { return {size.width(), std::min(size.height(), 2 * fontMetrics().lineSpacing())}; }
};

} // namespace

// `host` must not be null: it becomes the parent, and its size decides the geometry. The banner
// starts hidden, and its timer does not run until appear().
InlineMsgBanner::InlineMsgBanner(const QString& message, bool isError, std::function<void()> onDismiss,
                                 std::chrono::milliseconds autoDismissDelay, TimerFactory& timers, QWidget* host)
    : QWidget(host), m_isError(isError), m_onDismiss(std::move(onDismiss)), m_delay(autoDismissDelay) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kOuterPadding + 12, 8, kOuterPadding + 12, 8);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_text = new TwoLineLabel(this);
    // The message may be the service's: shown as the characters it is made of.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setText(message);
    m_close = new HoverPlainStyle(QString(), this);
    m_close->setIconSize(QSize(10, 10));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setAccessibleName(localized("Close"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    restyle();

    m_timer = timers.createTimer(this, [this] {
        // A timeout arriving after disappear() is ignored, so the owner is not asked to dismiss a
        // banner that is already leaving.
        if (m_isVisible && m_onDismiss)
            m_onDismiss();
    });
    // The host's resize events are the only notice that the banner has to move; no layout of the
    // host manages it.
    host->installEventFilter(this);
    hide();
}

InlineMsgBanner::~InlineMsgBanner() = default;

QString InlineMsgBanner::message() const { return m_text->text(); }

void InlineMsgBanner::setMessage(const QString& message) {
    m_text->setText(message);
    // A new message may wrap to a different number of lines and so change the height.
    place();
}

QRect InlineMsgBanner::backgroundRect() const { return rect().adjusted(kOuterPadding, 0, -kOuterPadding, 0); }

// Icons are pixmaps with their colour baked in, so a palette change needs them rendered again;
// changeEvent calls this for that reason.
void InlineMsgBanner::restyle() {
    const QColor color = bannerColor(m_isError);
    const qreal ratio = devicePixelRatioF();
    m_icon->setPixmap(feedback_look::symbol(m_isError ? QStringLiteral("exclamationmark.triangle.fill")
                                                       : QStringLiteral("checkmark.circle.fill"),
                                            12, color, ratio));
    m_text->setFont(feedback_look::sizedFont(font(), 12));
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, color);
    m_text->setPalette(textPalette);
    QPalette closePalette = palette();
    closePalette.setColor(QPalette::ButtonText, feedback_look::secondary(palette()));
    m_close->setIcon(symbolIcon(QStringLiteral("xmark"), closePalette, QSize(10, 10)));
}

void InlineMsgBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

// Full host width, sitting kBottomPadding above the host's lower edge. With a host height of 340,
// a banner height of 40 and a padding of, say, 10, y is 290.
QRect InlineMsgBanner::restingGeometry() const {
    const QWidget* host = parentWidget();
    const int width = host->width();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    return {0, host->height() - kBottomPadding - height, width, height};
}

void InlineMsgBanner::place() {
    // Skipped during a slide, where it would fight the position animation; the slide-in's end
    // calls place() to catch up with any resize.
    if (m_settled && m_isVisible)
        setGeometry(restingGeometry());
}

bool InlineMsgBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// Sets the geometry first because the slide changes only the position, not the size. The delay
// counts from here, so it includes the slide-in.
void InlineMsgBanner::appear() {
    setGeometry(restingGeometry());
    raise();
    show();
    m_timer->start(m_delay);
    if (m_animated)
        animate(true);
    else
        m_settled = true;
}

void InlineMsgBanner::disappear() {
    if (!m_isVisible)
        return;
    // Cleared before anything else, making a second call harmless and silencing a late timeout.
    // onDismiss is not called from here.
    m_isVisible = false;
    m_timer->stop();
    if (m_animated) {
        animate(false);
    } else {
        hide();
        // Deferred, since this may be running inside the banner's own click or timer callback.
        deleteLater();
    }
}

void InlineMsgBanner::animate(bool in) {
    if (m_animation)
        m_animation->stop();
    const QRect resting = restingGeometry();
    const QPoint below(resting.x(), parentWidget()->height());
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(in ? 0 : 1);
    setGraphicsEffect(effect);
    m_settled = false;

    auto* group = new QParallelAnimationGroup(this);
    auto* slide = new QPropertyAnimation(this, "pos", group);
    // Leaving starts from the current position, so a banner dismissed halfway through its entry
    // turns back without a jump.
    slide->setStartValue(in ? below : pos());
    slide->setEndValue(in ? resting.topLeft() : below);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(in ? 0.0 : 1.0);
    fade->setEndValue(in ? 1.0 : 0.0);
    for (QPropertyAnimation* animation : {slide, fade}) {
        animation->setDuration(int(kTransition.count()));
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        group->addAnimation(animation);
    }
    m_animation = group;
    connect(group, &QAbstractAnimation::finished, this, [this, in, group] {
        group->deleteLater();
        if (!in) {
            deleteLater();
            return;
        }
        // Settled: drawn directly again, and following the host's size.
        setGraphicsEffect(nullptr);
        m_settled = true;
        place();
    });
    if (in)
        move(below);
    group->start();
}

void InlineMsgBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    feedback_look::fillRounded(painter, backgroundRect(), 8, feedback_look::withOpacity(bannerColor(m_isError), 0.1));
}

} // namespace vesk
