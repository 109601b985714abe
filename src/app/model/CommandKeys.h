#pragma once

#include <QKeySequence>

namespace vesk {

// The keys of the main window's commands whose keys are the application's own choice (the
// others are the desktop's usual ones), for the menu that binds them and the controls
// whose tool tips name them. Ctrl+1 to Ctrl+9 open the strip's library entries, and any
// Ctrl+letter can be a tool's or a command's key in the shortcut settings: these take
// Ctrl+Alt keys, which neither uses.
namespace CommandKeys {

inline QKeySequence actualSize() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0); }
inline QKeySequence recognizeText() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O); }
inline QKeySequence smartRedact() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R); }
inline QKeySequence autoSimplify() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S); }

// "Title (Ctrl+Alt+O)", the keys as the desktop writes them.
inline QString withKeys(const QString& title, const QKeySequence& keys) {
    return title + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

} // namespace CommandKeys
} // namespace vesk
