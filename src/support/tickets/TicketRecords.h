#pragma once

#include "foundation/Error.h"

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace vesk {

// Why an answer of the ticket service did not decode, and where: the keys and array
// positions from the top of the answer down to the failing value (for a missing key, the
// path of its object followed by that key).
struct DecodingError {
    enum class Kind { typeMismatch, nullValue, missingField, invalidData };
    using PathElement = std::variant<QString, int>; // a key, or a position in an array

    Kind kind = Kind::invalidData;
    std::vector<PathElement> path;

    // The user-facing text; it names no key and no value.
    QString localizedDescription() const;
    // The error that carries this failure where only an Error fits (the stored identity
    // record): domain kDomain, the kind as code.
    Error toError() const;
    static std::optional<Kind> kindOf(const Error& error);

    static constexpr const char* kDomain = "vesk.ticket.decode";

    bool operator==(const DecodingError&) const = default;
};

template <typename T>
using Decoded = std::expected<T, DecodingError>;

// The records of the ticket service. Every key is required and of its JSON type (a number
// is never taken for a string, a null never for a value); keys not listed are ignored;
// empty strings and arrays are fine.

struct TicketItem {
    QString uuid, category, title, status, atime, mtime;
    bool operator==(const TicketItem&) const = default;
};

struct TicketComment {
    QString id, authorType, authorId, content, atime;
    bool operator==(const TicketComment&) const = default;
};

struct TicketDetail {
    QString uuid, category, title, content, status, atime, mtime;
    std::vector<TicketComment> comments;
    bool operator==(const TicketDetail&) const = default;
};

// The answer envelopes; `res` is the "_res" key ("ok" or "err" as the service sends it).
struct TicketListResponse {
    QString res;
    std::vector<TicketItem> results;
    bool operator==(const TicketListResponse&) const = default;
};

struct TicketDetailResponse {
    QString res;
    TicketDetail ticket;
    bool operator==(const TicketDetailResponse&) const = default;
};

struct TicketResponse {
    QString res, message, uuid;
    bool operator==(const TicketResponse&) const = default;
};

struct CommentResponse {
    QString res, message;
    bool operator==(const CommentResponse&) const = default;
};

// Any answer is tried as this first; "reportable" may be missing or null.
struct TicketErrorResponse {
    QString res, code;
    std::optional<bool> reportable;
    bool operator==(const TicketErrorResponse&) const = default;
};

// Decodes one answer body (JSON text) into record T, one of the envelopes above.
template <typename T>
Decoded<T> decodeTicketRecord(QByteArrayView body);

} // namespace vesk
