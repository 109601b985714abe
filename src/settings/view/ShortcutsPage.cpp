// The "Editor Shortcuts" page: one row per tool that has a key of its own, the split-chapter
// command and "Reset All". The rows hold no state: each field writes the settings at once,
// and as that write is not one of the page's counted own writes the page is built again
// and shows what was stored.
#include "settings/view/SettingsRootView.h"

#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "settings/SettingsVM.h"
#include "settings/ShortcutRules.h"
#include "settings/view/SettingsScaffold.h"
#include "settings/view/ShortcutField.h"
#include "ui/SymbolIcon.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {
namespace {

QFrame* shortcutSeparator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* shortcutSpace() {
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

QLabel* shortcutText(const QString& text, qreal points, QFont::Weight weight, const QColor& color) {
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

// The default key column: fixed-pitch 11 pt in the secondary colour.
QLabel* shortcutKeyLabel(const QString& text, const QPalette& palette) {
    QLabel* label = shortcutText(text, 11, QFont::Normal, settingsSecondaryColor(palette));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    label->setFont(mono);
    return label;
}

// The tool's symbol in an 18 px column, in the secondary colour; an empty column keeps the
// names aligned where there is no symbol.
QLabel* shortcutSymbol(const QString& symbol, const QPalette& palette) {
    auto* label = new QLabel;
    label->setFixedWidth(18);
    label->setAlignment(Qt::AlignCenter);
    if (!symbol.isEmpty()) {
        QPalette tinted = palette;
        const QColor secondary = settingsSecondaryColor(palette);
        tinted.setColor(QPalette::ButtonText, secondary);
        tinted.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
        const QIcon icon = symbolIcon(symbol, tinted, QSize(16, 16));
        if (!icon.isNull())
            label->setPixmap(icon.pixmap(QSize(16, 16), label->devicePixelRatioF()));
    }
    return label;
}

QHBoxLayout* shortcutRowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

} // namespace

QWidget* SettingsRootView::makeShortcutsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("shortcutsPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    for (ToolKind tool : ShortcutRules::pageTools()) {
        column->addWidget(makeToolShortcutRow(tool));
        column->addWidget(shortcutSeparator());
    }

    QLabel* heading = shortcutText(localized("Command Shortcuts"), 13, QFont::DemiBold, palette().color(QPalette::WindowText));
    heading->setObjectName(QStringLiteral("commandShortcutsHeading"));
    column->addWidget(padded(heading, 12, 6));
    column->addWidget(makeCommandShortcutRow());
    column->addWidget(shortcutSeparator());

    auto* footer = new QWidget;
    QHBoxLayout* footerLayout = shortcutRowLayout(footer);
    QLabel* hint = shortcutText(localized("Single letter. Empty = disable. Changes apply immediately."), 11, QFont::Normal,
                             settingsSecondaryColor(palette()));
    hint->setWordWrap(true);
    footerLayout->addWidget(hint, 1);
    // Enabled with nothing to reset too: pressing it writes both empty maps and the page is
    // built again from them.
    auto* resetAll = new ActionButton(localized("Reset All"), [self = QPointer<SettingsRootView>(this)] {
        if (self)
            self->resetAllShortcuts();
    });
    resetAll->setObjectName(QStringLiteral("resetAllShortcutsButton"));
    footerLayout->addWidget(resetAll);
    column->addWidget(padded(footer, 10, 10));
    column->addStretch(1);
    return makeScrollPage(page);
}

QWidget* SettingsRootView::makeToolShortcutRow(ToolKind tool) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("shortcutRow.") + ToolKinds::toRaw(tool));
    QHBoxLayout* layout = shortcutRowLayout(row);
    layout->addWidget(shortcutSymbol(ToolKinds::symbolName(tool), palette()));
    QLabel* name = shortcutText(ToolKinds::displayName(tool), 13, QFont::Normal, palette().color(QPalette::WindowText));
    name->setObjectName(QStringLiteral("shortcutName"));
    layout->addWidget(name);
    layout->addWidget(shortcutSpace(), 1);
    QLabel* fallback = shortcutKeyLabel(ToolKinds::defaultShortcut(tool).value_or(QStringLiteral("-")), palette());
    fallback->setObjectName(QStringLiteral("defaultKey"));
    layout->addWidget(fallback);
    layout->addWidget(new ShortcutField(tool, m_vm->cfg()));
    // No conflict check: a reset may leave two tools on one letter, as the user chose.
    auto* reset = new ActionButton(localized("Reset"), [self = QPointer<SettingsRootView>(this), tool] {
        if (self)
            ShortcutRules::resetTool(self->m_vm->cfg(), tool);
    });
    reset->setObjectName(QStringLiteral("resetShortcutButton"));
    layout->addWidget(reset);
    return padded(row, 10, 10);
}

QWidget* SettingsRootView::makeCommandShortcutRow() {
    constexpr EditorCommandKind command = EditorCommandKind::splitChapter;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("commandShortcutRow.") + EditorCommandKinds::toRaw(command));
    QHBoxLayout* layout = shortcutRowLayout(row);
    layout->addWidget(shortcutSymbol({}, palette()));
    QLabel* name = shortcutText(localized("Split Chapter"), 13, QFont::Normal, palette().color(QPalette::WindowText));
    name->setObjectName(QStringLiteral("shortcutName"));
    layout->addWidget(name);
    layout->addWidget(shortcutSpace(), 1);
    // The command's default is Ctrl with the letter, as the editor's menu has it.
    QLabel* modifier = shortcutKeyLabel(localized("Ctrl"), palette());
    modifier->setObjectName(QStringLiteral("defaultModifier"));
    layout->addWidget(modifier);
    QLabel* fallback = shortcutKeyLabel(EditorCommandKinds::defaultShortcut(command), palette());
    fallback->setObjectName(QStringLiteral("defaultKey"));
    layout->addWidget(fallback);
    layout->addWidget(new CommandShortcutField(command, m_vm->cfg()));
    auto* reset = new ActionButton(localized("Reset"), [self = QPointer<SettingsRootView>(this), command] {
        if (self)
            ShortcutRules::resetCommand(self->m_vm->cfg(), command);
    });
    reset->setObjectName(QStringLiteral("resetShortcutButton"));
    layout->addWidget(reset);
    return padded(row, 10, 10);
}

void SettingsRootView::resetAllShortcuts() {
    ShortcutRules::resetAll(m_vm->cfg());
}

} // namespace vesk
