#include "capture/picker/view/SourcePickerWindow.h"

#include "capture/picker/view/SourcePickerPanel.h"
#include "capture/picker/view/SourcePickerView.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "ui/ActivationLease.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vesk {
namespace {

QString windowNumber(quint64 number) { return number ? QString::number(number) : QStringLiteral("nil"); }

void logInfo(const QString& line) { AppLogger::log(line, LogLevel::info); }

} // namespace

SourcePickerWindow& SourcePickerWindow::shared() {
    // Lives for the rest of the process, like the application object it reports through.
    static SourcePickerWindow* controller = new SourcePickerWindow;
    return *controller;
}

void SourcePickerWindow::setEnvironmentFactory(std::function<SourcePickerEnvironment()> factory) {
    m_environmentFactory = factory ? std::move(factory) : &SourcePickerEnvironment::current;
}

void SourcePickerWindow::show(Completion completion) {
    if (m_window) {
        logInfo(QStringLiteral("[SourcePickerWindow] Show found an existing session win#") + windowNumber(m_window->windowNumber())
                + QStringLiteral("; superseding it"));
        teardown(SourcePickerOutcome::superseded(), false);
    }

    auto model = std::make_shared<SourcePickerModel>(m_environmentFactory());
    m_model = model;
    m_completion = std::move(completion);

    // The callbacks hold the controller and the model weakly: a late call after the
    // session has ended finds nothing to act on.
    QPointer<SourcePickerWindow> self(this);
    std::weak_ptr<SourcePickerModel> weakModel = model;
    SourcePickerView::Callbacks callbacks;
    callbacks.onPick = [self](const SourcePickerResult& result) {
        if (self)
            self->teardown(SourcePickerOutcome::picked(result), false);
    };
    callbacks.onCancel = [self] {
        if (self)
            self->teardown(SourcePickerOutcome::cancelled(), false);
    };
    callbacks.onSwitchToArea = [self] {
        if (self)
            self->teardown(SourcePickerOutcome::picked(SourcePickerResult{SourcePickerResult::SwitchToArea{}}), false);
    };

    auto* panel = new SourcePickerPanel;
    auto* view = new SourcePickerView(model, std::move(callbacks), SourcePickerView::Columns{200, 240, 16}, panel);
    m_view = view;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->setWindowTitle(localized("Pick a Source"));
    panel->setMinimumSize(640, 480);
    panel->resize(720, 560);

    // Centred on the monitor under the pointer, inside the part that panels leave free.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect free = screen->availableGeometry();
        panel->move(free.x() + (free.width() - panel->width()) / 2, free.y() + (free.height() - panel->height()) / 2);
    }

    panel->onCommandF = [weakModel] {
        if (auto m = weakModel.lock())
            m->requestSearchFocus();
    };
    panel->onReturnKey = [self, weakModel] {
        auto m = weakModel.lock();
        if (!self || !m)
            return;
        // Nothing selected, or a window the search hides: the picker stays open.
        if (auto result = m->resolvedSelection())
            self->teardown(SourcePickerOutcome::picked(*result), false);
    };
    panel->onEscapeKey = [self] {
        if (self)
            self->teardown(SourcePickerOutcome::cancelled(), false);
    };
    panel->onWillClose = [self](QPointer<SourcePickerPanel> closing, quint64 number) {
        if (self)
            self->windowWillClose(closing, number);
    };
    QPointer<SourcePickerPanel> weakPanel(panel);
    m_floatingConnection = connect(model.get(), &SourcePickerModel::isFloatingChanged, panel, [weakPanel](bool floating) {
        if (weakPanel)
            weakPanel->setFloating(floating);
    });
    panel->setFloating(model->isFloating());

    m_window = panel;
    ActivationLease::shared().acquire();
    panel->present();
    logInfo(QStringLiteral("[SourcePickerWindow] Show created a new session win#") + windowNumber(panel->windowNumber()));
    model->load();
}

void SourcePickerWindow::teardown(const SourcePickerOutcome& outcome, bool closing) {
    if (m_isFinishing)
        return;
    if (!m_window) {
        m_completion = nullptr;
        return;
    }
    m_isFinishing = true;
    Completion completion = std::exchange(m_completion, nullptr);

    SourcePickerPanel* panel = m_window.data();
    const quint64 number = panel->windowNumber();
    // The panel's own close must not come back to us as a close by the user.
    panel->onWillClose = nullptr;
    disconnect(m_floatingConnection);
    m_model.reset();
    m_window = nullptr;
    m_view = nullptr;
    if (!closing)
        panel->close();
    ActivationLease::shared().release();
    m_isFinishing = false;

    logInfo(QStringLiteral("[SourcePickerWindow] teardown win#") + windowNumber(number) + QStringLiteral(" outcome=")
            + SourcePickerOutcomes::toRaw(outcome.kind()) + QStringLiteral(" closing=")
            + (closing ? QStringLiteral("true") : QStringLiteral("false")));
    // Teardown may run inside the panel's own key handling: let that finish first. The
    // view's model, and with it the session's thumbnail source, goes with the panel.
    panel->deleteLater();
    if (completion)
        completion(outcome);
}

void SourcePickerWindow::windowWillClose(QPointer<SourcePickerPanel> closing, quint64 closingNumber) {
    // By identity: X may give a new window the number of one that has gone.
    if (closing && m_window && closing.data() == m_window.data()) {
        teardown(SourcePickerOutcome::cancelled(), true);
        return;
    }
    logInfo(QStringLiteral("[SourcePickerWindow] windowWillClose win#") + windowNumber(closingNumber)
            + QStringLiteral(" does not belong to the current session win#")
            + windowNumber(m_window ? m_window->windowNumber() : 0) + QStringLiteral("; ignored"));
}

} // namespace vesk
