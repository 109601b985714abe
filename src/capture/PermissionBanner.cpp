/*
 * Builds the notice and keeps it in step with an asynchronous check of screen access. Showing the
 * banner, activating the application while it is visible, and the Recheck button all lead to
 * recheck(), which runs the probe. The answer is passed to the GUI thread, where apply() stores
 * it, shows or hides the inner frame and emits checked. The banner widget itself is not hidden by
 * an answer, so it goes on reacting to activation after access was granted.
 */
#include "capture/PermissionBanner.h"

#include "capture/ScreenCaptureSvc.h"
#include "capture/ScreenPermissionAlert.h"
#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"

#include <QDBusConnection>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The switch has no default, so that a compiler can warn about a Failure value not handled here.
// Values that break out share the general text at the end.
QString bannerText(ScreenAccessCheck::Failure failure) {
    switch (failure) {
    case ScreenAccessCheck::Failure::portal:
        return localized("Vesk takes screenshots through the desktop portal, which did not answer. Allow Vesk to take "
                         "screenshots in your desktop's settings, then click Recheck.");
    case ScreenAccessCheck::Failure::xServer:
        return localized("Vesk could not read the screen from the X server. Start Vesk from within your desktop "
                         "session, then click Recheck.");
    case ScreenAccessCheck::Failure::none:
    case ScreenAccessCheck::Failure::noScreenLayer:
        break;
    }
    return localized("Vesk found no screen to read. Start Vesk from within your desktop session, then click Recheck.");
}

} // namespace

// The probe fetches the screen source and the session bus anew on each call, so a recheck does not
// reuse what an earlier one was given.
PermissionBanner::PermissionBanner(QWidget* parent)
    : PermissionBanner([] { return hasScreenRecordingPermission(sessionScreenSource(), QDBusConnection::sessionBus()); }, parent) {}

PermissionBanner::PermissionBanner(Probe probe, QWidget* parent) : QWidget(parent), m_probe(std::move(probe)) {
    auto* outer = new QVBoxLayout(this);
    // Without margins the banner takes no room once its frame is hidden.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("permissionBanner"));
    // The object name in the selector keeps the border and background to this frame; a plain
    // QFrame rule would also match the labels, since QLabel derives from QFrame.
    frame->setStyleSheet(QStringLiteral("#permissionBanner { background: rgba(255, 149, 0, 31); border: 1px solid rgba(255, 149, 0, 102);"
                                        " border-radius: 8px; }"));
    outer->addWidget(frame);
    m_content = frame;

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(frame);
    // A copy is tinted, so the banner's own palette keeps its colours.
    QPalette orange = palette();
    orange.setColor(QPalette::ButtonText, QColor(255, 149, 0));
    icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), orange, QSize(22, 22)).pixmap(22, 22));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(localized("Screen Recording permission is required"), frame);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    m_text = new QLabel(frame);
    m_text->setWordWrap(true);
    QPalette secondary = m_text->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_text->setPalette(secondary);
    m_text->setFont(captionFont(m_text->font()));
    texts->addWidget(title);
    texts->addWidget(m_text);
    // The texts take the spare width, and the buttons keep their natural size.
    row->addLayout(texts, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    m_openSettings = new QPushButton(localized("Open Settings"), frame);
    m_openSettings->setDefault(true);
    m_recheck = new QPushButton(localized("Recheck"), frame);
    m_recheck->setFont(controlFont(m_recheck->font(), ControlSize::small));
    buttons->addWidget(m_openSettings, 0, Qt::AlignHCenter);
    buttons->addWidget(m_recheck, 0, Qt::AlignHCenter);
    row->addLayout(buttons);

    connect(m_openSettings, &QPushButton::clicked, this, [] { openScreenshotPrivacySettings(); });
    connect(m_recheck, &QPushButton::clicked, this, &PermissionBanner::recheck);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A banner that is not visible skips the check, because showEvent starts one when it
        // appears.
        if (state == Qt::ApplicationActive && isVisible())
            recheck();
    });
    // A default check counts as granted, so the frame starts hidden and the notice does not flash
    // up before the first answer.
    apply({});
}

void PermissionBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    recheck();
}

void PermissionBanner::recheck() {
    // Not `then(this, …)`: Qt 6.4 asserts when that context is gone before the check ends,
    // which is what closing the settings window during a check does. The answer reaches
    // the banner only while it exists.
    m_probe().then([self = QPointer<PermissionBanner>(this)](ScreenAccessCheck check) {
        // The continuation may run on the thread that finished the check. Going through qApp
        // brings it to the GUI thread, where widgets may be touched and where the banner cannot be
        // destroyed between the test of self and the call.
        QMetaObject::invokeMethod(qApp, [self, check] {
            if (self)
                self->apply(check);
        });
    });
}

void PermissionBanner::apply(const ScreenAccessCheck& check) {
    // Stored before the signal goes out, so a slot of checked that calls hasPermission() sees the
    // same answer.
    m_check = check;
    m_content->setVisible(!check.granted());
    if (!check.granted()) {
        m_text->setText(bannerText(check.failure));
        // Settings can help only with a portal failure, and only where the desktop has such a
        // page; otherwise Recheck stands alone.
        m_openSettings->setVisible(check.failure == ScreenAccessCheck::Failure::portal && screenshotPrivacySettings());
    }
    emit checked(check.granted());
}

} // namespace vesk

#include "moc_PermissionBanner.cpp"
