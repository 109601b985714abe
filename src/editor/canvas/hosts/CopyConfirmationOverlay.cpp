/*
 * Runs a notice through one fixed sequence: show() builds it, centres it and starts m_fadeTimer,
 * whose callback beginFade() starts the opacity animation and m_removeTimer together, and the
 * second timer hides and deletes the overlay. The overlay is a child of its host and watches the
 * host's events, so it stays centred when the host is resized.
 */
#include "editor/canvas/hosts/CopyConfirmationOverlay.h"

#include "editor/canvas/CanvasColors.h"
#include "editor/canvas/hosts/OverlayFont.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace vesk {
namespace {

QLabel* whiteLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

CopyConfirmationOverlay::Content CopyConfirmationOverlay::copied() {
    return {QStringLiteral("\u2713"), localized("Copied"), CanvasColors::systemGreen()};
}

CopyConfirmationOverlay::Content CopyConfirmationOverlay::nothingToCopy() {
    return {QStringLiteral("!"), localized("Nothing to copy"), CanvasColors::systemOrange()};
}

// The returned pointer does not own the overlay and dangles after about 1200 + 400 = 1600 ms, or
// sooner if the host goes; a caller that keeps it needs a QPointer.
CopyConfirmationOverlay* CopyConfirmationOverlay::show(QWidget& host, const Content& content, TimerFactory& timers) {
    auto* overlay = new CopyConfirmationOverlay(host, content, timers);
    overlay->centreOnHost();
    overlay->raise();
    // Qualified because the static show() above hides the inherited one from name lookup.
    overlay->QWidget::show();
    overlay->m_fadeTimer->start(kShown);
    return overlay;
}

CopyConfirmationOverlay::CopyConfirmationOverlay(QWidget& host, Content content, TimerFactory& timers)
    : QWidget(&host), m_content(std::move(content)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addStretch();
    stack->addWidget(whiteLabel(m_content.symbol, overlayFont(36, QFont::Bold), this), 0, Qt::AlignHCenter);
    stack->addWidget(whiteLabel(m_content.message, overlayFont(18, QFont::DemiBold), this), 0, Qt::AlignHCenter);
    stack->addStretch();

    // The effect covers the widget together with its children, so animating this one value fades
    // the box and both labels as a whole.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1);
    setGraphicsEffect(m_opacity);
    m_fadeAnimation = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fadeAnimation->setDuration(int(kFade.count()));
    m_fadeAnimation->setStartValue(1.0);
    m_fadeAnimation->setEndValue(0.0);

    m_fadeTimer = timers.createTimer(this, [this] { beginFade(); });
    m_removeTimer = timers.createTimer(this, [this] {
        hide();
        // The callback runs from a timer that this overlay owns. Deleting at once would destroy
        // that timer during its own call, so the deletion waits for the event loop, while hide()
        // takes the overlay off the screen immediately.
        deleteLater();
    });
    host.installEventFilter(this);
}

// Defined here because the header only declares Timer, and unique_ptr needs the complete type to
// destroy it.
CopyConfirmationOverlay::~CopyConfirmationOverlay() = default;

void CopyConfirmationOverlay::beginFade() {
    m_fading = true;
    m_fadeAnimation->start();
    m_removeTimer->start(kFade);
}

// A host of 800 x 600 puts the overlay at (280, 240). In a host narrower than the overlay the
// position turns negative, so it overhangs both sides equally.
void CopyConfirmationOverlay::centreOnHost() {
    if (QWidget* host = parentWidget())
        move((host->width() - kWidth) / 2, (host->height() - kHeight) / 2);
}

bool CopyConfirmationOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centreOnHost();
    // The event is only observed; passing it on lets the host still handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void CopyConfirmationOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_content.color;
    // Replaces whatever alpha the content's colour carries, on a copy, so content() still reports
    // the original.
    fill.setAlphaF(0.6f);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(box, fill);
}

} // namespace vesk

#include "moc_CopyConfirmationOverlay.cpp"
