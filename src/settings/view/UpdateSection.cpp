// The General page's first row: the update manager's state, the automatic-update switch
// and the one button that fits the state; and the window's automatic update check.
#include "settings/view/SettingsRootView.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "settings/GeneralPageRules.h"
#include "settings/SettingsVM.h"
#include "settings/view/SettingsScaffold.h"
#include "ui/SwitchToggle.h"
#include "ui/SymbolIcon.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// One line of plain text, cut at the tail with an ellipsis when it does not fit: a
// message from the network may be long, hold line breaks or look like markup.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text) : m_full(text) {
        // A run of breaks or tabs becomes one space, so two lines with an empty one between them
        // read as one sentence. This has to come before elide(), which cuts a single line.
        m_full.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t\\x{2028}\\x{2029}]+")), QStringLiteral(" "));
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        // With Ignored the layout does not hold the row to the text's width: a long message is cut
        // instead of widening the page.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_full.left(2000));
        elide();
    }
    QString fullText() const { return m_full; }
    // Measured on the full text, as QLabel's own width hint would follow the text already cut. The
    // first 200 characters are enough for a hint and bound the work on a long message.
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(m_full.left(200)), QLabel::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    // The constructor cut for the font and width of that moment; coloredLabel() and the layout
    // change them, and the resize cuts again. The width hints do not depend on the shown text, so
    // setting it here does not ask for another width.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(width(), 1))); }
    QString m_full;
};

// Restyles the label it is given and returns the same pointer, so a label can be made and styled
// in one expression.
QLabel* coloredLabel(QLabel* label, qreal points, const QColor& color) {
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QWidget* spacer() {
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

// Where Return is a line of text being typed, not the page's default button.
bool takesReturn(const QWidget* widget) {
    // With no focus widget nothing is being typed, so Return may go to the button.
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
        return true;
    // Other widgets can claim Return through this dynamic property; where it is not set, the
    // invalid value reads as false.
    return widget->property("vesk.takesTypedKeys").toBool();
}

} // namespace

QDateTime SettingsRootView::wallNow() const {
    const auto& clock = m_vm->services().wallClock;
    return clock ? clock() : systemWallClock();
}

// This member hides the free function of the same name, hence the vesk:: in the call. Without an
// update manager nothing happens.
void SettingsRootView::evaluateAutomaticUpdateCheck(const QString& trigger) {
    if (UpdatePort* updater = m_vm->updater())
        vesk::evaluateAutomaticUpdateCheck(*updater, trigger, [this] { return wallNow(); });
}

// Builds the row from the manager's state at this moment, in the order caption, check mark,
// status, controls. No widget is updated in place here, so a new state shows when the row is built
// again.
QWidget* SettingsRootView::makeUpdateSection() {
    using Kind = UpdatePort::Status::Kind;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("updateSection"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QPalette colors = palette();
    const QColor text = colors.color(QPalette::WindowText);
    layout->addWidget(makeRowLabel(localized("Updates"), text));

    UpdatePort* updater = m_vm->updater();
    // A missing manager gets a text of its own, so it leaves by the return below and the rest can
    // use updater without a null check.
    const QString unavailable = !updater ? localized("Updates are not available in this build.") : updater->unavailableReason();
    if (!unavailable.isEmpty()) {
        // Nothing here can update this copy: the row says why, with no switch and no button
        // that would promise otherwise.
        QLabel* missing = coloredLabel(new ElidedLabel(unavailable), 12, settingsSecondaryColor(colors));
        missing->setObjectName(QStringLiteral("updateStatus"));
        layout->addWidget(missing, 1);
        return row;
    }

    // One copy for the whole row, so that kind, progress and version belong together.
    const UpdatePort::Status status = updater->status();
    // Done ahead of the switch statement because the mark stands before the status label, and that
    // label's code is shared with three other states.
    if (status.kind == Kind::upToDate) {
        auto* check = new QLabel;
        check->setObjectName(QStringLiteral("updateCheckMark"));
        check->setFixedSize(14, 14);
        QPalette tint = colors;
        tint.setColor(QPalette::WindowText, settingsSuccessColor(colors));
        const QIcon icon = symbolIcon(QStringLiteral("checkmark.circle.fill"), tint, QSize(14, 14));
        check->setPixmap(icon.pixmap(QSize(14, 14), devicePixelRatioF()));
        layout->addWidget(check);
    }

    auto* switchGroup = makeSwitchRow(localized("Auto Upgrade"), updater->autoUpdateEnabled(),
                                      [this](bool on) { _autoUpdateToggled(on); });
    switchGroup->setObjectName(QStringLiteral("autoUpgradeSwitch"));
    // The cases below add their button here, and the group joins the row after them, so toggle and
    // button stand behind the status in each state.
    auto* controls = new QWidget;
    auto* controlLayout = new QHBoxLayout(controls);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(8);
    controlLayout->addWidget(switchGroup);

    // The button handlers hold this guarded pointer and ask for the manager again on each press,
    // as the view may be gone by then.
    QPointer<SettingsRootView> self(this);
    switch (status.kind) {
    case Kind::downloading: {
        // NaN and infinity count as 0 and the rest is held to 0..1, so 1.2 gives a full bar; the
        // conversions to int below need a finite number.
        const double progress = std::isfinite(status.progress) ? std::clamp(status.progress, 0.0, 1.0) : 0.0;
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("downloadProgress"));
        // Thousandths, so that the bar shows the fraction as given.
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::lround(progress * 1000)));
        bar->setTextVisible(false);
        bar->setFixedWidth(140);
        layout->addWidget(bar);
        // Truncated, not rounded: 0.999 sets the bar to 999 of 1000 and shows 99%, so 100% appears
        // only at a full 1.0.
        QLabel* label = coloredLabel(new QLabel(localized("Downloading: %1%").arg(static_cast<int>(progress * 100))), 11,
                                     settingsSecondaryColor(colors));
        label->setObjectName(QStringLiteral("updateStatus"));
        layout->addWidget(label);
        layout->addWidget(spacer(), 1);
        break;
    }
    case Kind::readyToInstall: {
        QLabel* label = coloredLabel(new QLabel(localized("Update downloaded.")), 12, text);
        label->setObjectName(QStringLiteral("updateStatus"));
        layout->addWidget(label);
        layout->addWidget(spacer(), 1);
        auto* relaunch = new GreenButton(localized("Relaunch to Upgrade"), [self] {
            if (self && self->m_vm->updater())
                self->m_vm->updater()->installUpdateAndRelaunch();
        });
        relaunch->setObjectName(QStringLiteral("relaunchButton"));
        controlLayout->addWidget(relaunch);
        // Return presses it while it exists, but a field being typed in keeps its Return.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Return), relaunch);
        // The key works wherever the focus is in the window, which is why it must be switched off
        // while a field takes Return.
        shortcut->setContext(Qt::WindowShortcut);
        // The keypad's Enter is a separate key in Qt and needs its own shortcut.
        auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), relaunch);
        enter->setContext(Qt::WindowShortcut);
        for (QShortcut* key : {shortcut, enter}) {
            // focusChanged reports later changes only, so the state at build time is set here.
            key->setEnabled(!takesReturn(QApplication::focusWidget()));
            // With key as the context the connection ends with the shortcut, which is a child of
            // the button. When focus leaves the application `now` is null and the key is enabled
            // again.
            connect(qApp, &QApplication::focusChanged, key, [key](QWidget*, QWidget* now) { key->setEnabled(!takesReturn(now)); });
            connect(key, &QShortcut::activated, relaunch, &QPushButton::click);
        }
        break;
    }
    case Kind::updateAvailable: {
        auto* label = coloredLabel(new ElidedLabel(localized("New version available: %1").arg(status.version)), 12,
                                   settingsSuccessColor(colors));
        label->setObjectName(QStringLiteral("updateStatus"));
        layout->addWidget(label, 1);
        layout->addWidget(spacer());
        auto* download = new GreenButton(localized("Download & Install"), [self] {
            if (!self || !self->m_vm->updater())
                return;
            AppLogger::log(QStringLiteral("[Update] Downloading update"));
            self->m_vm->updater()->downloadAndInstall();
        });
        download->setObjectName(QStringLiteral("downloadButton"));
        controlLayout->addWidget(download);
        break;
    }
    case Kind::idle:
    case Kind::checking:
    case Kind::upToDate:
    case Kind::error: {
        auto* label = coloredLabel(new ElidedLabel(updateStatusText(status, updater->lastUpdateCheckDate(), wallNow())), 12,
                                   settingsSecondaryColor(colors));
        label->setObjectName(QStringLiteral("updateStatus"));
        layout->addWidget(label, 1);
        layout->addWidget(spacer());
        // The manager is asked directly, whichever of the four kinds the status holds. The busy
        // bar takes the button's place, so this row cannot start a second check while one runs.
        if (updater->isChecking()) {
            // A bar without a range is Qt's busy indicator.
            auto* spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("updateSpinner"));
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(60, 12);
            controlLayout->addWidget(spinner);
        } else {
            auto* check = new ActionButton(localized("Check Now"), [self] {
                if (self && self->m_vm->updater())
                    self->m_vm->updater()->checkForUpdatesManually();
            });
            check->setObjectName(QStringLiteral("checkNowButton"));
            controlLayout->addWidget(check);
        }
        break;
    }
    }
    layout->addWidget(controls);
    return row;
}

void SettingsRootView::_autoUpdateToggled(bool on) {
    // The value lives in the update manager: its change rebuilds the page.
    if (UpdatePort* updater = m_vm->updater())
        updater->setAutoUpdateEnabled(on);
}

} // namespace vesk
