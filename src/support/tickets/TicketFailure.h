#pragma once

#include "foundation/Error.h"
#include "platform/SecureBlobStorage.h"
#include "support/tickets/TicketRecords.h"

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace vesk {

// The ticket service refused or failed a request, an answer did not decode, or a request
// address could not be formed.
struct TicketAPIError {
    struct RequestFailed {
        // Absent when the answer was not an HTTP answer or the client judged it unusable.
        std::optional<qint64> statusCode;
        // The service's error code, when it sent one.
        std::optional<QString> message;
        bool operator==(const RequestFailed&) const = default;
    };
    struct DecodingFailed {
        DecodingError error;
        bool operator==(const DecodingFailed&) const = default;
    };
    struct InvalidURL {
        bool operator==(const InvalidURL&) const = default;
    };

    std::variant<RequestFailed, DecodingFailed, InvalidURL> value;

    static TicketAPIError requestFailed(std::optional<qint64> statusCode, std::optional<QString> message = {}) {
        return {RequestFailed{statusCode, std::move(message)}};
    }
    static TicketAPIError decodingFailed(DecodingError error) { return {DecodingFailed{std::move(error)}}; }
    static TicketAPIError invalidURL() { return {InvalidURL{}}; }

    // Service texts longer than this are cut where they become a description: the text is
    // the service's and may be anything.
    static constexpr qsizetype kMaxServiceTextLength = 200;

    // The user-facing text.
    QString errorDescription() const;

    bool operator==(const TicketAPIError&) const = default;
};

// Every failure of a ticket request: the device identity's store, the service, or a lower
// layer's error passed on unchanged (transport, an answer over the size cap, the stored
// identity record that does not decode).
using TicketFailure = std::variant<StorageError, TicketAPIError, Error>;

template <typename T>
using TicketResult = std::expected<T, TicketFailure>;

// The user-facing text of any ticket failure.
QString ticketFailureDescription(const TicketFailure& failure);

// A compact, content-free line for the log: "stage=" and a code, at most one key name of
// the ticket records, never a service text, an answer value or what the user typed.
QString ticketFailureSummary(const TicketFailure& failure);
QString ticketDecodeFailureSummary(const DecodingError& error);

// The record keys a decode summary may name.
bool isTicketDiagnosticFieldName(const QString& key);

} // namespace vesk
