/*
 * Accepts a ticket uuid by checking its shape character by character, then parsing it and
 * comparing the lowercase result with the input.
 */
#include "support/tickets/TicketUUID.h"

#include <QUuid>

namespace vesk {

std::optional<QString> normalizedTicketUUID(const QString& text) {
    // The shape is checked first: the UUID parser alone also takes braces.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // The parser returns the null UUID both for a failure and for the all-zero text, so only the
    // text itself can tell the two apart.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    const QString canonical = uuid.toString(QUuid::WithoutBraces).toLower();
    if (canonical != text.toLower())
        return std::nullopt;
    return canonical;
}

} // namespace vesk
