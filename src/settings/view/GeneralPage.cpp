// The General page: its order and the rows of the save folder, the appearance, the history
// limit, copying after capture and accessibility. The update row and the watermark row
// have files of their own.
#include "settings/view/SettingsRootView.h"

#include "foundation/AppearanceMode.h"
#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "foundation/SandboxFolderAccess.h"
#include "platform/atspi/AtspiClient.h"
#include "platform/dbus/FileManagerReveal.h"
#include "settings/GeneralPageRules.h"
#include "settings/SettingsVM.h"
#include "settings/view/SettingsScaffold.h"
#include "ui/SegmentedPicker.h"
#include "update/companion/FenuInstaller.h"
#include "update/companion/view/FenuSetupView.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace vesk {
namespace {

// The window waits this long at most for each accessibility question.
constexpr std::chrono::milliseconds kAccessibilityTimeout{200};

// Returned without a parent; the layout it is added to gives it one.
QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Takes up the spare width of a row, so that widgets before it stay at the left and those after it
// are pushed to the right edge.
QWidget* flexibleSpace() {
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

// A horizontal row of the page, its children centred vertically.
QHBoxLayout* rowLayout(QWidget* row, int spacing) {
    // Passing the row to the constructor installs the layout on it, so the caller only has to add
    // children. The margins are zeroed because the outer spacing comes from padded().
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

QLabel* secondaryLabel(const QString& text, qreal points, const QPalette& palette) {
    auto* label = new QLabel;
    // Set before the text: a label guesses the format by default, and a folder name that looks
    // like markup would be rendered instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
    // Starts from the label's own palette and replaces a single role, so the other colours stay as
    // they were.
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, settingsSecondaryColor(palette));
    label->setPalette(colors);
    return label;
}

// A bus supplied with the services takes precedence; the process-wide session bus is used only
// when none was given.
QDBusConnection sessionBusOf(const SettingsServices& services) {
    return services.sessionBus ? *services.sessionBus : QDBusConnection::sessionBus();
}

// The desktop's accessibility settings, where one is installed: the program and its
// arguments.
std::optional<std::pair<QString, QStringList>> accessibilitySettingsCommand() {
    // Tried in this order and the first program found wins, so with both installed the GNOME one
    // is opened.
    const std::pair<const char*, const char*> known[] = {{"gnome-control-center", "universal-access"},
                                                          {"systemsettings", "kcm_access"}};
    for (const auto& [program, argument] : known) {
        // Gives the full path, or an empty string when the program is not on the search path. The
        // path found here is the one later started.
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty())
            return std::make_pair(path, QStringList{QString::fromLatin1(argument)});
    }
    return std::nullopt;
}

} // namespace

// Stacks the rows from top to bottom and wraps the result in a scroll page. The save folder,
// theme, history and clipboard rows read Cfg once, while they are built, so a value changed
// elsewhere shows up only when the page is built again.
QWidget* SettingsRootView::makeGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("generalPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(padded(makeUpdateSection()));
    column->addWidget(separator());
    column->addWidget(makeSaveDirectoryRow());
    column->addWidget(separator());
    column->addWidget(makeAppearanceRow());
    column->addWidget(separator());
    column->addWidget(makeHistoryLimitRow());
    column->addWidget(separator());
    // The capture keys: the ones the application grabs itself, then the capture commands
    // for the desktop's own keyboard settings.
    column->addWidget(makeGlobalHotkeyRows());
    {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("desktopShortcutsRow"));
        QHBoxLayout* layout = rowLayout(row, 8);
        // Replaces the centring set by rowLayout(), so that the label lines up with the top of the
        // setup view, however tall that grows.
        layout->setAlignment(Qt::AlignTop);
        layout->addWidget(makeRowLabel(localized("Desktop Shortcuts"), palette().color(QPalette::WindowText)), 0,
                          Qt::AlignTop);
        layout->addWidget(new FenuSetupView(*m_vm, FenuInstaller::shared(), m_timers), 1);
        column->addWidget(padded(row, 10, 10));
    }
    auto* gap = new QWidget;
    gap->setFixedHeight(16);
    column->addWidget(gap);
    column->addWidget(makeCopyToClipboardRow());
    column->addWidget(separator());
    column->addWidget(makeWatermarkPauseRow());
    column->addWidget(separator());
    column->addWidget(makeAccessibilityRow());
    return makeScrollPage(page);
}

QWidget* SettingsRootView::makeSaveDirectoryRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("saveDirectoryRow"));
    QHBoxLayout* layout = rowLayout(row, 8);
    layout->addWidget(makeRowLabel(localized("Save directory"), palette().color(QPalette::WindowText)));

    // The whole path on one line: a user choosing between similar folders needs its end as
    // much as its start.
    QLabel* path = secondaryLabel(m_vm->cfg().saveDirectory(), 11, palette());
    path->setObjectName(QStringLiteral("saveDirectoryPath"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    // This replaces the font that secondaryLabel() set, size included, which is why the 11 points
    // are set again on the fixed-width font.
    path->setFont(mono);
    path->setWordWrap(false);
    // A fixed horizontal policy holds the label at its full text width; otherwise a narrow row
    // could squeeze it and cut off the end of the path.
    path->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path);
    layout->addWidget(flexibleSpace(), 1);

    // The chooser answers through a callback, possibly after the settings window has closed. The
    // guarded pointer turns null in that case, and the answer is then ignored.
    auto* change = new ActionButton(localized("Change..."), [self = QPointer<SettingsRootView>(this)] {
        SandboxFolderAccess::shared().chooseSaveDirectory([self](bool) {
            // Chosen, cancelled or refused: the page shows the folder as it now is.
            if (self)
                self->scheduleRebuild();
        });
    });
    change->setObjectName(QStringLiteral("changeFolderButton"));
    // Has to be set before the refresh below, which works on this member and returns at once when
    // it is null. The refresh gives the new button its first enabled state and tooltip.
    m_changeFolderButton = change;
    refreshChangeFolderButton();
    layout->addWidget(change);

    auto* reveal = new ActionButton(localized("Reveal"), [self = QPointer<SettingsRootView>(this)] {
        if (!self)
            return;
        // One revealer is made per click and has to live until its answer arrives. It is released
        // with deleteLater() whatever the outcome, because it may still be running its own code
        // when it calls back.
        auto* revealer = new FileManagerReveal(sessionBusOf(self->m_vm->services()), self.data());
        revealer->showItem(self->m_vm->cfg().saveDirectory(), [revealer](FileManagerReveal::Outcome) { revealer->deleteLater(); });
    });
    reveal->setObjectName(QStringLiteral("revealFolderButton"));
    layout->addWidget(reveal);
    return padded(row);
}

// Brings the button in line with the recording state. Every state other than idle disables it, and
// the tooltip then gives the reason.
void SettingsRootView::refreshChangeFolderButton() {
    if (!m_changeFolderButton)
        return;
    // The folder of a recording in progress must not change under it.
    const bool idle = m_vm->recordingState() == RecordingState::idle;
    m_changeFolderButton->setEnabled(idle);
    m_changeFolderButton->setToolTip(idle ? localized("Change save folder") : localized("Cannot change folder while recording"));
}

QWidget* SettingsRootView::makeAppearanceRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("appearanceRow"));
    QHBoxLayout* layout = rowLayout(row, 12);
    layout->addWidget(makeRowLabel(localized("Theme"), palette().color(QPalette::WindowText)));

    auto* picker = new SegmentedPicker;
    picker->setObjectName(QStringLiteral("appearancePicker"));
    std::vector<SegmentedPicker::Item> items;
    // Each segment carries the mode's raw value as its identity. The same value selects the
    // current segment below and comes back in _appearanceChanged(), where fromRaw() turns it into
    // a mode again, so the titles can be translated freely.
    for (AppearanceMode mode : AppearanceModes::allCases())
        items.push_back(SegmentedPicker::item(AppearanceModes::toRaw(mode), SegmentedPicker::Label::text(AppearanceModes::title(mode))));
    picker->setItems(std::move(items));
    picker->setControlSize(ControlSize::small);
    picker->setSelection(AppearanceModes::toRaw(m_vm->cfg().appearanceMode()));
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected after the stored mode has been selected, so filling the picker cannot be taken for
    // a user's choice and written back to Cfg.
    connect(picker, &SegmentedPicker::selectionChanged, this, &SettingsRootView::_appearanceChanged);
    layout->addWidget(picker);
    layout->addWidget(flexibleSpace(), 1);
    layout->addWidget(makeSwitchRow(localized("Show menu bar icon"), m_vm->cfg().showMenuBarIcon(),
                                    [this](bool on) { _menuBarIconToggled(on); }));
    return padded(row);
}

void SettingsRootView::_appearanceChanged(const QVariant& value) {
    // A value that names no known mode is dropped and the stored mode stays.
    const std::optional<AppearanceMode> mode = AppearanceModes::fromRaw(value.toString());
    if (!mode)
        return;
    // Has to be a named local that lives to the end of the function: a temporary would be
    // destroyed at the semicolon, before the setter runs. The other change handlers on this page
    // follow the same pattern.
    SettingsVM::OwnWrite write(*m_vm);
    m_vm->cfg().setAppearanceMode(*mode);
}

void SettingsRootView::_menuBarIconToggled(bool on) {
    SettingsVM::OwnWrite write(*m_vm);
    m_vm->cfg().setShowMenuBarIcon(on);
}

QWidget* SettingsRootView::makeHistoryLimitRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("historyLimitRow"));
    QHBoxLayout* layout = rowLayout(row, 12);
    layout->addWidget(makeRowLabel(localized("History limit"), palette().color(QPalette::WindowText)));

    // Read once and used for the options, the selection and the caption, so the three agree with
    // each other.
    const qint64 stored = m_vm->cfg().historyMaxCount();
    auto* picker = new SegmentedPicker;
    picker->setObjectName(QStringLiteral("historyLimitPicker"));
    std::vector<SegmentedPicker::Item> items;
    for (qint64 option : historyLimitOptions(stored))
        items.push_back(SegmentedPicker::item(option, SegmentedPicker::Label::text(historyLimitLabel(option))));
    picker->setItems(std::move(items));
    picker->setControlSize(ControlSize::small);
    // Wrapped as a qint64, the same type as the options, so that the selection is compared with
    // like values.
    picker->setSelection(QVariant::fromValue(stored));
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(picker, &SegmentedPicker::selectionChanged, this, &SettingsRootView::_historyLimitChanged);
    layout->addWidget(picker);

    QLabel* caption = secondaryLabel(historyLimitCaptionText(stored), 11, palette());
    caption->setObjectName(QStringLiteral("historyLimitCaption"));
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Kept so that the caption can be changed later without building the row again.
    m_historyLimitCaption = caption;
    layout->addWidget(caption);
    layout->addWidget(flexibleSpace(), 1);
    return padded(row);
}

void SettingsRootView::_historyLimitChanged(const QVariant& value) {
    bool ok = false;
    // The flag tells a real zero from a failed conversion. Text such as "abc" also converts to 0,
    // and without the check that 0 would be stored as the limit.
    const qint64 limit = value.toLongLong(&ok);
    if (!ok)
        return;
    // Its segments stay as they are until the next rebuild; only the caption follows.
    SettingsVM::OwnWrite write(*m_vm);
    m_vm->cfg().setHistoryMaxCount(limit);
}

// The switch starts from the stored value and reports each change to _copyToggled(), which writes
// it to Cfg; the row itself keeps no state.
QWidget* SettingsRootView::makeCopyToClipboardRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("copyToClipboardRow"));
    QHBoxLayout* layout = rowLayout(row, 8);
    layout->addWidget(makeSwitchRow(localized("Copy to clipboard after capture"), m_vm->cfg().copyToClipboard(),
                                    [this](bool on) { _copyToggled(on); }));
    layout->addWidget(flexibleSpace(), 1);
    return padded(row);
}

void SettingsRootView::_copyToggled(bool on) {
    SettingsVM::OwnWrite write(*m_vm);
    m_vm->cfg().setCopyToClipboard(on);
}

// The accessibility row: "granted" is what the capture overlay's snapping needs, the
// accessibility switch of the desktop being on and its bus answering.
QWidget* SettingsRootView::makeAccessibilityRow() {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("accessibilityRow"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The holder needs its layout and this member before the next call: fillAccessibilityRow()
    // finds the holder through the member and returns without drawing anything when it is null.
    m_accessibilityRow = holder;
    fillAccessibilityRow();
    // Built with the last answer; a fresh one follows.
    checkAccessibility();
    return padded(holder);
}

// Redraws the whole content of the row from two members: the last answer, which is empty until the
// first one arrives, and the error text. It can be called any number of times, since it clears the
// old content first.
void SettingsRootView::fillAccessibilityRow() {
    QWidget* holder = m_accessibilityRow;
    if (!holder)
        return;
    // The unchecked cast holds because makeAccessibilityRow() gives the holder a QVBoxLayout;
    // another layout type there would have to be matched here.
    auto* column = static_cast<QVBoxLayout*>(holder->layout());
    // A taken item belongs to the caller, and deleting it does not delete its widget, so both are
    // disposed of. Hiding the widget at once matters because deleteLater() waits for the event
    // loop, and until then old and new content would be drawn over each other.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    auto* line = new QWidget;
    QHBoxLayout* layout = rowLayout(line, 8);
    const QPalette colors = palette();
    QLabel* status = nullptr;
    // The optional has three states: empty while no answer is known, true and false. It must be
    // tested for a value before it is dereferenced.
    if (!m_accessibilityGranted)
        status = makeRowLabel(localized("Checking accessibility..."), settingsSecondaryColor(colors));
    else if (*m_accessibilityGranted)
        status = makeRowLabel(localized("Accessibility granted"), settingsSuccessColor(colors));
    else
        status = makeRowLabel(localized("Accessibility not granted"), settingsWarningColor(colors));
    status->setObjectName(QStringLiteral("accessibilityStatus"));
    layout->addWidget(status);
    layout->addWidget(flexibleSpace(), 1);
    // No button is offered while the answer is still unknown: a grant button needs a definite no,
    // the settings button a definite yes.
    if (m_accessibilityGranted && !*m_accessibilityGranted) {
        auto* grant = new ActionButton(localized("Grant Permission"), [this] { grantAccessibility(); });
        grant->setObjectName(QStringLiteral("grantAccessibilityButton"));
        layout->addWidget(grant);
    } else if (m_accessibilityGranted) {
        // Only where the desktop has accessibility settings to open.
        if (const auto command = accessibilitySettingsCommand()) {
            // The command is captured by value, since the local one is gone long before the button
            // is clicked.
            auto* open = new ActionButton(localized("Open System Settings"), [command] {
                // Detached and without a shell: the program runs with exactly these arguments.
                QProcess::startDetached(command->first, command->second);
            });
            open->setObjectName(QStringLiteral("openAccessibilitySettingsButton"));
            layout->addWidget(open);
        }
    }
    column->addWidget(line);

    QLabel* explanation = secondaryLabel(
        localized("Required for precise content-area auto-snap in browsers with vertical tab strips (Chrome, Arc, Edge) and for "
                  "reliable scroll-capture. Without this, vesk falls back to a window-edge heuristic that may wrongly include "
                  "sidebars."),
        11, colors);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    // The error is the last line, and it is left out altogether when there is none, so no blank
    // gap remains.
    if (!m_accessibilityError.isEmpty()) {
        auto* error = new QLabel;
        error->setObjectName(QStringLiteral("accessibilityError"));
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        error->setText(m_accessibilityError);
        QPalette errorColors = error->palette();
        errorColors.setColor(QPalette::WindowText, settingsFailureColor(colors));
        error->setPalette(errorColors);
        column->addWidget(error);
    }
}

// Asks in the background whether accessibility works and redraws the row if the answer is news.
// The question runs on a pool thread, while the continuation runs on the application's thread,
// where widgets may be touched.
void SettingsRootView::checkAccessibility() {
    // Numbers the request so that only the newest answer counts. If check 4 is still waiting when
    // a grant starts as number 5, the answer to 4 no longer matches the counter and is dropped.
    const quint64 check = ++m_accessibilityCheck;
    // Fetched here, on the GUI thread, and captured by value, so that the worker needs neither the
    // view nor its model, both of which may be gone before it ends.
    const QDBusConnection bus = sessionBusOf(m_vm->services());
    // D-Bus calls with their time-outs: never on the GUI thread.
    QFuture<bool> answer = QtConcurrent::run([bus] {
        atspi::AtspiClient client(bus, kAccessibilityTimeout);
        return client.isTrusted();
    });
    // Resumed on the application object, not on this view: Qt 6.4 asserts when a
    // continuation's context is destroyed before the answer comes (a window closed, or the
    // program ending, while the bus is asked); an answer for a view that has gone is dropped.
    answer.then(qApp, [self = QPointer<SettingsRootView>(this), this, check](bool trusted) {
        // The order matters: the counter is read through the raw `this`, which is valid only once
        // the guarded pointer has been found non-null.
        if (!self || check != m_accessibilityCheck)
            return;
        // An empty optional differs from both true and false, so the first answer counts as a
        // change and replaces the "Checking" text. A second identical answer causes no redraw.
        const bool changed = m_accessibilityGranted != trusted;
        m_accessibilityGranted = trusted;
        // An error is set only together with a negative answer, so a positive one that clears it
        // is also a change, and the old message leaves the screen.
        if (trusted)
            m_accessibilityError.clear();
        if (changed)
            fillAccessibilityRow();
    });
}

// Switches the desktop's accessibility on, asks again and shows the outcome. It takes its number
// from the same counter as checkAccessibility(), so a check still under way cannot overwrite this
// newer answer.
void SettingsRootView::grantAccessibility() {
    const quint64 check = ++m_accessibilityCheck;
    const QDBusConnection bus = sessionBusOf(m_vm->services());
    // The desktop's accessibility switch, then the same check as ever.
    QFuture<std::pair<bool, QString>> answer = QtConcurrent::run([bus] {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // The Set call takes the interface, the property name and a variant. QDBusVariant is what
        // makes the value travel as a D-Bus variant; a plain bool would be sent with the wrong
        // signature.
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
        // Blocks the worker for up to 200 ms, and the questions below can add their own waits. The
        // GUI thread waits for none of it.
        const QDBusMessage reply = bus.call(set, QDBus::Block, int(kAccessibilityTimeout.count()));
        QString error;
        // Anything but a normal reply counts as a failure, a time-out included. The error's name
        // stands in when it carries no message, so there is some text to show.
        if (reply.type() != QDBusMessage::ReplyMessage)
            error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        // Asked even when the call failed, since the switch may already have been on. This answer
        // decides the outcome, and the error text only explains a negative one.
        atspi::AtspiClient client(bus, kAccessibilityTimeout);
        return std::make_pair(client.isTrusted(), error);
    });
    // On the application object, as in checkAccessibility().
    answer.then(qApp, [self = QPointer<SettingsRootView>(this), this, check](const std::pair<bool, QString>& result) {
        if (!self || check != m_accessibilityCheck)
            return;
        const auto& [trusted, error] = result;
        m_accessibilityGranted = trusted;
        // Clears the message of an earlier attempt, so that a success, or a fallback to the
        // settings program, leaves no outdated error in the row.
        m_accessibilityError.clear();
        if (!trusted) {
            // Switching it on did not help: the desktop's own settings are the way left.
            if (const auto command = accessibilitySettingsCommand())
                QProcess::startDetached(command->first, command->second);
            else
                m_accessibilityError = localized("Accessibility could not be switched on: %1")
                                           .arg(error.isEmpty() ? localized("the accessibility bus does not answer.") : error);
        }
        // Redrawn without comparing, unlike in checkAccessibility(): the answer may still be no
        // while the error text has changed.
        fillAccessibilityRow();
    });
}

} // namespace vesk
