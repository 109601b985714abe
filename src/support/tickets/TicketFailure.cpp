/*
 * Turns a ticket failure into one of two texts: a localized sentence for the user, or a compact
 * line for the log. Both paths test the variant's alternatives in turn and treat what is left as a
 * plain Error. Text sent by the service can reach the user's sentence, cut to a bound, but not the
 * log line, which is built from codes, fixed words and at most one key name from a fixed list.
 */
#include "support/tickets/TicketFailure.h"

#include "foundation/HTTPBoundary.h"
#include "foundation/Localization.h"

#include <QSet>

namespace vesk {

namespace {

// At most `limit` characters (whole code points; a pair of surrogates counts once), with
// "…" after a text that was cut.
QString boundedServiceText(const QString& text, qsizetype limit) {
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The limit is tested before the next character is counted, so a text of exactly `limit`
        // characters comes back whole. With a limit of 200, a text of 200 surrogate pairs (400
        // UTF-16 units) is kept, and one of 201 pairs becomes the first 200 and "…".
        if (characters == limit)
            return text.left(i) + QChar(0x2026);
        // Skipping the second half here means `i` stands on the start of a character at each test,
        // so the cut cannot split a pair. A lone surrogate counts as one character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++characters;
    }
    return text;
}

const char* kindText(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::typeMismatch: return "type_mismatch";
    case DecodingError::Kind::nullValue: return "null_value";
    case DecodingError::Kind::missingField: return "missing_field";
    case DecodingError::Kind::invalidData: return "invalid_data";
    }
    // Reached only by a value outside the enumerators above; it keeps the function from ending
    // without a result.
    return "invalid_data";
}

} // namespace

QString TicketAPIError::errorDescription() const {
    if (const auto* failed = std::get_if<RequestFailed>(&value)) {
        // A message from the service wins over the status code. Without one, status 503 fills the
        // placeholder with 503, and an absent status fills it with the localized "unknown".
        if (failed->message)
            return boundedServiceText(*failed->message, kMaxServiceTextLength);
        const QString code = failed->statusCode ? QString::number(*failed->statusCode) : localized("unknown");
        return localized("Request failed (%1)").arg(code);
    }
    if (const auto* decoding = std::get_if<DecodingFailed>(&value))
        return localized("Decoding failed: %1").arg(decoding->error.localizedDescription());
    return localized("Invalid URL");
}

QString ticketFailureDescription(const TicketFailure& failure) {
    if (const auto* api = std::get_if<TicketAPIError>(&failure))
        return api->errorDescription();
    if (const auto* storage = std::get_if<StorageError>(&failure)) {
        if (storage->kind == StorageError::Kind::malformed)
            return localized("The feedback identity stored on this computer is not valid.");
        switch (storage->code) {
        case StorageError::kInteractionNotAllowed:
            return localized("The keyring is locked. Unlock it to use feedback.");
        case StorageError::kNotAvailable:
            return localized("No keyring (Secret Service) is available to keep the feedback identity.");
        default:
            return localized("The keyring refused the feedback identity (%1).").arg(storage->code);
        }
    }
    // std::get throws when another alternative is held. Both others have returned above, so an
    // alternative added to TicketFailure needs its own branch before this line.
    return std::get<Error>(failure).description;
}

bool isTicketDiagnosticFieldName(const QString& key) {
    // Built on the first call and shared afterwards; the language makes that initialisation happen
    // once even when threads race for it.
    static const QSet<QString> names = {
        QStringLiteral("_res"),     QStringLiteral("results"), QStringLiteral("uuid"),        QStringLiteral("category"),
        QStringLiteral("title"),    QStringLiteral("status"),  QStringLiteral("atime"),       QStringLiteral("mtime"),
        QStringLiteral("ticket"),   QStringLiteral("content"), QStringLiteral("comments"),    QStringLiteral("id"),
        QStringLiteral("author_type"), QStringLiteral("author_id"), QStringLiteral("message")};
    return names.contains(key);
}

QString ticketDecodeFailureSummary(const DecodingError& error) {
    QString field = QStringLiteral("response");
    // Searches from the end of the path, so the last listed key wins: "results" followed by "uuid"
    // gives field=uuid. Elements that are not strings, and keys outside the list, are passed over.
    // An empty path leaves "response".
    for (auto it = error.path.rbegin(); it != error.path.rend(); ++it) {
        const auto* key = std::get_if<QString>(&*it);
        if (key && isTicketDiagnosticFieldName(*key)) {
            field = *key;
            break;
        }
    }
    return QStringLiteral("stage=decode code=%1 field=%2").arg(QLatin1String(kindText(error.kind)), field);
}

QString ticketFailureSummary(const TicketFailure& failure) {
    if (const auto* storage = std::get_if<StorageError>(&failure)) {
        if (storage->kind == StorageError::Kind::malformed)
            return QStringLiteral("stage=identity code=malformed_state");
        return QStringLiteral("stage=identity os_status=%1").arg(storage->code);
    }
    if (const auto* api = std::get_if<TicketAPIError>(&failure)) {
        if (const auto* failed = std::get_if<TicketAPIError::RequestFailed>(&api->value))
            return QStringLiteral("stage=provider http_status=")
                   + (failed->statusCode ? QString::number(*failed->statusCode) : QStringLiteral("unknown"));
        if (const auto* decoding = std::get_if<TicketAPIError::DecodingFailed>(&api->value))
            return ticketDecodeFailureSummary(decoding->error);
        return QStringLiteral("stage=request code=invalid_url");
    }
    const Error& error = std::get<Error>(failure);
    // Error codes have a meaning only within their domain, so both are compared.
    if (error.domain == QLatin1String(HTTPBoundary::kDomain) && error.code == HTTPBoundary::kResponseTooLarge)
        return QStringLiteral("stage=transport code=response_too_large");
    // The stored identity record: its one key is no record key, so the field is the answer.
    if (const auto kind = DecodingError::kindOf(error))
        return ticketDecodeFailureSummary(DecodingError{*kind, {}});
    if (error.domain == QLatin1String(HTTPBoundary::kCurlDomain))
        return QStringLiteral("stage=network domain=%1 code=%2").arg(QLatin1String(HTTPBoundary::kCurlDomain)).arg(error.code);
    // The error's description and domain are left out on purpose: they could carry text that does
    // not belong in the log.
    return QStringLiteral("stage=unknown code=unclassified_error");
}

} // namespace vesk
