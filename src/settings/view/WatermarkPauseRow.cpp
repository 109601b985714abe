// The watermark pause row: whether exports carry the watermark, the countdown of a pause
// and the one button that starts or ends it.
#include "settings/view/SettingsRootView.h"

#include "export/WatermarkPause.h"
#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "settings/GeneralPageRules.h"
#include "settings/SettingsVM.h"
#include "settings/view/SettingsScaffold.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>

namespace vesk {
namespace {

constexpr std::chrono::seconds kCountdownStep{1};

const WatermarkPause::Clocks& clocksOf(const SettingsServices& services) {
    return services.watermarkClocks ? *services.watermarkClocks : WatermarkPause::systemClocks();
}

} // namespace

QWidget* SettingsRootView::makeWatermarkPauseRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("watermarkPauseRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* caption = makeRowLabel(QString(), palette().color(QPalette::WindowText));
    caption->setObjectName(QStringLiteral("watermarkPauseCaption"));
    // The caption is a sentence, not a short label: it takes the room beside the button
    // and wraps rather than lose its end.
    caption->setWordWrap(true);
    caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_watermarkPauseCaption = caption;
    layout->addWidget(caption, 1);
    auto* button = new ActionButton(QString(), [self = QPointer<SettingsRootView>(this)] {
        if (self)
            self->toggleWatermarkPause();
    });
    button->setObjectName(QStringLiteral("watermarkPauseButton"));
    m_watermarkPauseButton = button;
    layout->addWidget(button);
    refreshWatermarkPauseRow();
    return padded(row);
}

QPushButton* SettingsRootView::watermarkPauseButton() const {
    return m_watermarkPauseButton;
}

bool SettingsRootView::isWatermarkTimerRunning() const {
    return m_watermarkTimer && m_watermarkTimer->isActive();
}

void SettingsRootView::refreshWatermarkPauseRow() {
    const double remaining = WatermarkPause::remainingSeconds(m_vm->cfg().defaults(), clocksOf(m_vm->services()));
    const bool paused = remaining > 0;
    const QPalette colors = palette();
    if (m_watermarkPauseCaption) {
        m_watermarkPauseCaption->setText(
            paused ? localized("Watermark paused \u2014 %1 left").arg(formatPauseCountdown(remaining))
                   : localized("Exports and copies are watermarked; pause it when you need the original."));
        QPalette captionColors = m_watermarkPauseCaption->palette();
        captionColors.setColor(QPalette::WindowText,
                               paused ? settingsWarningColor(colors) : colors.color(QPalette::WindowText));
        m_watermarkPauseCaption->setPalette(captionColors);
    }
    if (m_watermarkPauseButton)
        m_watermarkPauseButton->setText(paused ? localized("Resume watermark now") : localized("Pause watermark for 5 minutes"));

    if (!paused) {
        if (m_watermarkTimer)
            m_watermarkTimer->stop();
        return;
    }
    // One countdown for the window: a rebuilt row is driven by the timer already running.
    if (isWatermarkTimerRunning() || !isVisible())
        return;
    if (!m_watermarkTimer) {
        m_watermarkTimer = m_timers.createTimer(this, [this] {
            // Repeats by starting again before the refresh, which stops it once the pause is over.
            m_watermarkTimer->start(kCountdownStep);
            refreshWatermarkPauseRow();
        });
    }
    m_watermarkTimer->start(kCountdownStep);
}

void SettingsRootView::toggleWatermarkPause() {
    Defaults& defaults = m_vm->cfg().defaults();
    if (WatermarkPause::remainingSeconds(defaults, clocksOf(m_vm->services())) > 0)
        WatermarkPause::resumeEarly(defaults);
    else
        WatermarkPause::pause(defaults, clocksOf(m_vm->services()));
    refreshWatermarkPauseRow();
}

void SettingsRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back in a window: a pause still running counts down again.
    if (m_watermarkPauseCaption)
        refreshWatermarkPauseRow();
}

void SettingsRootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Out of its window (closed, not minimised): nothing left to count down for.
    if (!event->spontaneous() && m_watermarkTimer)
        m_watermarkTimer->stop();
}

} // namespace vesk
