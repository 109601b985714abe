/*
 * Turns log entries into plain text, newest on top, with a symbol, the local time and the message
 * for each.
 */
#include "settings/LogText.h"

#include <QLocale>

namespace vesk {

QString logLevelSymbol(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return QStringLiteral("\U0001F50D");
    case LogLevel::info: return QStringLiteral("\u2139\uFE0F");
    case LogLevel::warning: return QStringLiteral("\u26A0\uFE0F");
    case LogLevel::error: return QStringLiteral("\u274C");
    case LogLevel::success: return QStringLiteral("\u2705");
    }
    return {};
}

QString logText(const std::vector<LogEntry>& entries) {
    // The C locale keeps the digits ASCII whatever the user's language.
    const QLocale c = QLocale::c();
    QString text;
    qsizetype size = 0;
    // The 16 covers the rest of a line: at most 2 UTF-16 units of symbol, 8 of time, 2 blanks and
    // a line feed make 13, so the loop below need not regrow the text.
    for (const LogEntry& entry : entries)
        size += entry.msg.size() + 16;
    text.reserve(size);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it != entries.rbegin())
            text += u'\n';
        text += logLevelSymbol(it->level);
        text += u' ';
        text += c.toString(it->timestamp.toLocalTime().time(), QStringLiteral("HH:mm:ss"));
        text += u' ';
        text += it->msg;
    }
    return text;
}

} // namespace vesk
