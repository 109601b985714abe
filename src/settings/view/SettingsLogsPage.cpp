// The logs page of the settings window: the in-application log ring as plain text, copy,
// clear, the automatic crash-log switch and sending the debug logs now.
#include "settings/view/SettingsRootView.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "settings/DebugSendState.h"
#include "settings/LogText.h"
#include "settings/SettingsVM.h"
#include "settings/view/SettingsControls.h"
#include "settings/view/SettingsScaffold.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <chrono>

namespace vesk {
namespace {

// How often the send button and its status line are brought up to date while the logs tab is
// selected.
constexpr auto kSendStateRefresh = std::chrono::seconds(1);

} // namespace

QString SettingsRootView::logText() const {
    // The namespace is needed: inside the class, plain logText would find this member, which takes
    // no argument.
    return vesk::logText(AppLogger::shared().recentLogs());
}

// Runs anew for each showing or rebuild of the page, and points the members for the send button,
// status label and log view at the new widgets. The log count and text are read here once, so the
// page shows the ring as it was when built.
QWidget* SettingsRootView::makeLogsPage() {
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* headerRow = new QWidget;
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("logsTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(localized("Execution Logs (%1)").arg(AppLogger::shared().recentLogs().size()));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    // Without the debug-log service nothing is ever sent: no switch may say otherwise.
    if (m_vm->debugLog()) {
        QWidget* autoSend = makeSwitchRow(
            localized("Auto Send on Crash"), m_vm->cfg().autoSendCrashDebugLogs(),
            [self = QPointer<SettingsRootView>(this)](bool on) {
                if (self)
                    self->_autoSendCrashLogsToggled(on);
            },
            localized("Automatically send debug logs after a crash"));
        autoSend->setObjectName(QStringLiteral("autoSendCrashSwitch"));
        header->addWidget(autoSend);
        // The row's own spacing of 8 is added as well, so 24 - 8 = 16 here makes a gap of 24 in
        // total.
        header->addSpacing(24 - header->spacing());
    }
    const auto weak = QPointer<SettingsRootView>(this);
    header->addWidget(makeSymbolButton(QStringLiteral("doc.on.doc"), localized("Copy All"), [weak] {
        if (weak)
            weak->copyLogs();
    }));
    header->addWidget(makeSymbolButton(QStringLiteral("trash"), localized("Clear"), [weak] {
        if (weak)
            weak->clearLogs();
    }));
    m_debugSendButton = makeSymbolButton(QStringLiteral("paperplane"), localized("Send debug logs"), [weak] {
        if (weak)
            weak->confirmSendDebugLogs();
    });
    m_debugSendButton->setObjectName(QStringLiteral("debugSendButton"));
    header->addWidget(m_debugSendButton);
    stack->addWidget(padded(headerRow));

    m_debugSendStatus = new QLabel;
    m_debugSendStatus->setObjectName(QStringLiteral("debugSendStatus"));
    m_debugSendStatus->setTextFormat(Qt::PlainText);
    m_debugSendStatus->setWordWrap(true);
    // refreshDebugSendState shows and hides the label's parent, so the label must sit in its
    // wrapper before the first refresh below.
    stack->addWidget(padded(m_debugSendStatus));

    // Without the debug-log service there is nothing to send: the status line says so.
    if (!m_vm->debugLog()) {
        m_debugSendButton->hide();
        m_debugSendStatus->setText(localized("Logs stay on this computer: this build has no service to send them to."));
        QPalette labelPalette = m_debugSendStatus->palette();
        labelPalette.setColor(QPalette::WindowText, settingsSecondaryColor(palette()));
        m_debugSendStatus->setPalette(labelPalette);
    }
    // Gives the new widgets their state at once instead of after the first tick. Without the
    // service it returns early, so the text and colour set above stay.
    refreshDebugSendState();
    if (!m_debugSendTimer && m_vm->debugLog()) {
        // One timer for the root view's life: a rebuilt page goes on with the running one.
        m_debugSendTimer = m_timers.createTimer(this, [weak] {
            if (!weak)
                return;
            // The send state is visible on this tab only, so ticks on other tabs skip the work.
            if (weak->selectedTab() == SettingsTab::logs)
                weak->refreshDebugSendState();
            // Armed again on every tick, also while another tab is selected, since nothing else
            // restarts the timer when the user comes back.
            weak->m_debugSendTimer->start(kSendStateRefresh);
        });
        m_debugSendTimer->start(kSendStateRefresh);
    }

    m_logView = new QPlainTextEdit;
    m_logView->setObjectName(QStringLiteral("logView"));
    m_logView->setReadOnly(true);
    m_logView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_logView->setUndoRedoEnabled(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    m_logView->setFont(mono);
    // The height is fixed, so a long log scrolls inside this view and does not stretch the page.
    m_logView->setFixedHeight(360);
    const QString text = logText();
    // The placeholder exists in this view only: copyLogs asks logText() again and never copies it.
    m_logView->setPlainText(text.isEmpty() ? localized("No logs yet. Logs are recorded automatically during operations.")
                                           : text);
    stack->addWidget(m_logView);
    return makeScrollPage(page);
}

// Brings the button and status line in step with the service. It is called when the page is built,
// by the timer and on debugLogChanged, which can come while another tab is shown, so each widget
// is tested before use.
void SettingsRootView::refreshDebugSendState() {
    DebugLogPort* port = m_vm->debugLog();
    if (!port)
        return;
    // The decisions on wording, tone and enabling are made in debugSendState from this snapshot;
    // the code below only applies them.
    const DebugSendState state = debugSendState({.isSending = port->isSending(),
                                                 .sentCode = port->sentCode(),
                                                 .sendFailed = port->sendFailed(),
                                                 .hasPendingReport = port->hasPendingReport(),
                                                 .cooldownSeconds = port->cooldownRemaining(),
                                                 .hasLogs = !AppLogger::shared().recentLogs().empty()});
    if (m_debugSendButton) {
        m_debugSendButton->setToolTip(state.buttonToolTip);
        m_debugSendButton->setEnabled(state.buttonEnabled);
    }
    if (m_debugSendStatus) {
        m_debugSendStatus->setText(state.status);
        // The secondary colour is the default, and only the success and failure tones replace it.
        QColor color = settingsSecondaryColor(palette());
        if (state.tone == DebugSendState::Tone::success)
            color = settingsSuccessColor(palette());
        else if (state.tone == DebugSendState::Tone::failure)
            color = settingsFailureColor(palette());
        QPalette labelPalette = m_debugSendStatus->palette();
        labelPalette.setColor(QPalette::WindowText, color);
        m_debugSendStatus->setPalette(labelPalette);
        // The wrapper is hidden, not just the label, so an empty status leaves no blank strip
        // under the header.
        m_debugSendStatus->parentWidget()->setVisible(!state.status.isEmpty());
    }
}

// Asks before anything is sent. The alert does not block: this method returns once it is open, and
// the answer arrives later through buttonClicked.
void SettingsRootView::confirmSendDebugLogs() {
    // The alert is modal to the settings window, so it is not raised when that window is hidden.
    if (!m_vm->debugLog() || !window() || !window()->isVisible())
        return;
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("sendLogsAlert"));
    // Nothing here keeps the alert, so it deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Question);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(localized("Send recent logs?"));
    alert->setInformativeText(localized("Logs may include filenames, window titles, recording settings, device "
                                        "information, and errors. Recordings and screenshots are never attached."));
    QPushButton* send = alert->addButton(localized("Send"), QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(localized("Cancel"), QMessageBox::RejectRole);
    // Return sends, while Escape or closing the alert counts as Cancel.
    alert->setDefaultButton(send);
    alert->setEscapeButton(cancel);
    // The answer goes to the root view, which outlives any rebuild of the page under the
    // alert; once the window is gone, so is the alert.
    const auto weak = QPointer<SettingsRootView>(this);
    connect(alert, &QMessageBox::buttonClicked, this, [weak, send = QPointer<QPushButton>(send)](QAbstractButton* button) {
        if (!weak || button != send)
            return;
        // The service is asked for again instead of being captured, as any amount of time may pass
        // before the answer.
        if (DebugLogPort* port = weak->m_vm->debugLog())
            port->sendPendingReport(true);
    });
    alert->open();
}

void SettingsRootView::_autoSendCrashLogsToggled(bool on) {
    // Lives to the end of the function and so covers the write below. onCfgChanged schedules no
    // rebuild for a page's own write, because the switch already shows the new value.
    SettingsVM::OwnWrite own(*m_vm);
    m_vm->cfg().setAutoSendCrashDebugLogs(on);
}

void SettingsRootView::copyLogs() {
    // Reads the ring at the moment of the click, so the copy can hold lines newer than those on
    // the page. It goes to the regular clipboard, not to the middle-click selection.
    QGuiApplication::clipboard()->setText(logText(), QClipboard::Clipboard);
}

// Empties the ring that the whole application shares, not the text in m_logView, which
// makeLogsPage fills when the page is next built.
void SettingsRootView::clearLogs() {
    AppLogger::shared().setRecentLogs({});
}

} // namespace vesk
