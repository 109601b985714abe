// The General page's global hot key block: for each capture command a recorder for the
// keys the application grabs itself, the row's answer (bound, refused, waiting for the
// desktop) and the command text, copied with a click, for desktops where the keys are set
// in the desktop's own keyboard settings.
#include "settings/view/SettingsRootView.h"

#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "settings/view/SettingsControls.h"
#include "settings/view/SettingsScaffold.h"
#include "settings/view/ShortcutField.h"
#include "ui/CommandTextColor.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// Plain text is set before the content, so translated names and messages that contain markup
// characters are shown literally.
QLabel* hotkeyText(const QString& text, qreal points, QFont::Weight weight, const QColor& color) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    label->setFont(font);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

// Changes only the text colour in the label's current palette, so it can be called on every
// refresh without disturbing the other roles.
void tintHotkeyText(QLabel* label, const QColor& color) {
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

// Fades the badge to `opacity`, replacing a fade still running.
void fadeCopiedBadge(QLabel* badge, qreal opacity, std::chrono::milliseconds duration) {
    // A badge without an opacity effect has nothing to animate and is left as it is.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(badge->graphicsEffect());
    if (!effect)
        return;
    // The animations are children of the effect, which is how they are found here. Stopping one
    // leaves the opacity where it had got to, so a fade-out halted at 0.6 is followed by a fade-in
    // from 0.6 to 1 without a jump. Two running at once would fight over the same property.
    for (auto* running : effect->findChildren<QPropertyAnimation*>())
        running->stop();
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(int(duration.count()));
    fade->setStartValue(effect->opacity());
    fade->setEndValue(opacity);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

QWidget* SettingsRootView::makeGlobalHotkeyRows() {
    // The entries point to the recorders and messages of an earlier build; they are dropped before
    // the new rows register themselves.
    m_hotkeyRows.clear();
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("globalHotkeyBlock"));
    auto* outer = new QHBoxLayout(block);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    outer->addWidget(makeRowLabel(localized("Global Hotkey"), palette().color(QPalette::WindowText)), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    QLabel* status = hotkeyText(QString(), 11, QFont::Normal, settingsSecondaryColor(palette()));
    status->setObjectName(QStringLiteral("globalHotkeyStatus"));
    status->setWordWrap(true);
    m_hotkeyStatus = status;
    column->addWidget(status);

    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    for (const GlobalHotkeyEditor::Command& command : GlobalHotkeyEditor::commands())
        list->addWidget(makeCaptureCommandRow(command));
    column->addLayout(list);
    outer->addLayout(column, 1);

    // Comes last because it fills the status line and the rows through m_hotkeyStatus and
    // m_hotkeyRows, which are complete only now. Until this call the recorders have not been given
    // their keys.
    refreshGlobalHotkeyRows();
    return padded(block, 10, 10);
}

QWidget* SettingsRootView::makeCaptureCommandRow(const GlobalHotkeyEditor::Command& command) {
    // The command's URL serves as its id throughout: it keys m_hotkeyRows, goes to the editor with
    // each proposal and yields the command text.
    const QString id = QString::fromLatin1(command.url);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("captureCommandRow.") + id);
    auto* lines = new QVBoxLayout(holder);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* name = hotkeyText(localized(command.label), 12, QFont::Normal, settingsSecondaryColor(palette()));
    name->setObjectName(QStringLiteral("captureCommandLabel"));
    // One column for all five names, at least 112 px and as wide as the longest name, so
    // every recorder starts at the same place and no name is cut.
    int column = 112;
    // Each row works out the same maximum from the same font, which is what lines the rows up. A
    // longest name of 130 px gives 132, while one of 90 px leaves the minimum of 112.
    for (const GlobalHotkeyEditor::Command& each : GlobalHotkeyEditor::commands())
        column = std::max(column, name->fontMetrics().horizontalAdvance(localized(each.label)) + 2);
    name->setFixedWidth(column);
    row->addWidget(name);

    auto* recorder = new HotkeyRecorder;
    recorder->setObjectName(QStringLiteral("hotkeyRecorder"));
    recorder->setFixedWidth(132);
    recorder->setAccessibleName(localized(command.label));
    // Recording and clearing share one path, where an absent combination stands for removing the
    // key.
    connect(recorder, &HotkeyRecorder::recorded, this, [this, id](QKeyCombination keys) { recordGlobalHotkey(id, keys); });
    connect(recorder, &HotkeyRecorder::clearRequested, this, [this, id] { recordGlobalHotkey(id, std::nullopt); });
    row->addWidget(recorder);

    auto* text = new CopyableCommandLabel(GlobalHotkeyEditor::commandText(id));
    text->setObjectName(QStringLiteral("captureCommandText"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    text->setFont(mono);
    tintHotkeyText(text, commandTextColor(palette()));
    QColor shade = settingsSecondaryColor(palette());
    shade.setAlphaF(0.08f);
    // Without this the label would not paint its Window colour and the shade set below would stay
    // invisible.
    text->setAutoFillBackground(true);
    // Taken after the tint above, so the copy already holds the text colour and setting it back
    // keeps both.
    QPalette background = text->palette();
    background.setColor(QPalette::Window, shade);
    text->setPalette(background);
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(text);

    QLabel* badge = hotkeyText(localized("Copied"), 10, QFont::Medium, settingsSuccessColor(palette()));
    badge->setObjectName(QStringLiteral("copiedBadge"));
    auto* fade = new QGraphicsOpacityEffect(badge);
    // Made transparent rather than hidden, so the badge keeps its place in the layout and the row
    // does not shift when it appears.
    fade->setOpacity(0);
    badge->setGraphicsEffect(fade);
    row->addWidget(badge);
    row->addStretch(1);

    text->setOnClickCopy([self = QPointer<SettingsRootView>(this), badge = QPointer<QLabel>(badge), id] {
        if (!self || !badge)
            return;
        QGuiApplication::clipboard()->setText(GlobalHotkeyEditor::commandText(id), QClipboard::Clipboard);
        self->flashCopiedBadge(badge);
    });
    lines->addLayout(row);

    QLabel* message = hotkeyText(QString(), 11, QFont::Normal, settingsSecondaryColor(palette()));
    message->setObjectName(QStringLiteral("hotkeyMessage"));
    message->setWordWrap(true);
    // Indents the message to the recorder's left edge: the name column plus the row's spacing of
    // 8, so 120 px for a 112 px column.
    message->setContentsMargins(column + 8, 0, 0, 0);
    lines->addWidget(message);

    // From here on refreshGlobalHotkeyRows() can reach this row; a row that is not registered
    // would stay without keys and messages.
    m_hotkeyRows[id] = {recorder, message};
    return holder;
}

// Copies the editor's present state into the widgets and changes nothing in the editor, so it may
// be called at any time. Labels with no text are hidden, which also frees the space they would
// take.
void SettingsRootView::refreshGlobalHotkeyRows() {
    if (m_hotkeyStatus) {
        const QString line = m_hotkeyEditor->statusLine();
        m_hotkeyStatus->setText(line);
        m_hotkeyStatus->setVisible(!line.isEmpty());
    }
    for (const auto& [id, row] : m_hotkeyRows) {
        if (row.recorder)
            row.recorder->showKeys(m_hotkeyEditor->keys(id));
        if (row.message) {
            const QString text = m_hotkeyEditor->rowMessage(id);
            row.message->setText(text);
            tintHotkeyText(row.message, m_hotkeyEditor->rowMessageIsError(id) ? settingsFailureColor(palette())
                                                                              : settingsSecondaryColor(palette()));
            row.message->setVisible(!text.isEmpty());
        }
    }
}

void SettingsRootView::recordGlobalHotkey(const QString& id, std::optional<QKeyCombination> keys) {
    // The editor decides whether the keys are accepted; the view only shows the result.
    const GlobalHotkeyEditor::Result result = m_hotkeyEditor->propose(id, keys);
    if (result.outcome != GlobalHotkeyEditor::Outcome::conflict)
        return; // the editor's `changed` has put the answer in the row
    // The refused keys were not taken over, so the recorders are set back to what the editor holds
    // before the alert opens.
    refreshGlobalHotkeyRows();
    const auto found = m_hotkeyRows.find(id);
    // The alert belongs over the recorder that was used, with the whole view as the fallback. The
    // cast gives both branches the same pointer type.
    QWidget* over = found != m_hotkeyRows.end() && found->second.recorder ? static_cast<QWidget*>(found->second.recorder) : this;
    // Dereferencing the keys relies on a conflict being reported only for a proposal that has
    // some, not for a removal.
    openShortcutConflictAlert(over, QKeySequence(*keys).toString(QKeySequence::NativeText), result.conflictLabel, this, {});
}

void SettingsRootView::flashCopiedBadge(QLabel* badge) {
    fadeCopiedBadge(badge, 1.0, 120ms);
    // Clicks at 0 s and 0.6 s get tokens 1 and 2. The timer firing at 1 s finds 2 in the map and
    // does nothing, and the one at 1.6 s matches and starts the fade-out.
    const quint64 token = ++m_nextBadgeToken;
    m_copiedBadgeTokens[badge] = token;
    // Only the newest click's check fades the badge: a second click within the second
    // keeps it shown for a full second after that click.
    m_timers.singleShot(1s, badge, [self = QPointer<SettingsRootView>(this), badge = QPointer<QLabel>(badge), token] {
        if (!self || !badge)
            return;
        const auto found = self->m_copiedBadgeTokens.find(badge.data());
        if (found != self->m_copiedBadgeTokens.end() && found->second == token)
            fadeCopiedBadge(badge, 0.0, 400ms);
    });
}

} // namespace vesk
