#pragma once

#include "platform/SecureBlobStorage.h"
#include "support/tickets/TicketFailure.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace vesk {

class Defaults;

// The device id the ticket service knows this installation by. Made once (a new random
// UUID, or the id an earlier version kept under the defaults key kLegacyKey), kept in the
// secure store, and then handed out from a cache for the rest of the process.
//
// Create it on the GUI thread: it reads the legacy key there, once. deviceID() may then be
// called from any thread; it never waits on the GUI thread (the legacy key is removed by a
// queued call once an id is settled). The identity is never kept anywhere but the secure
// store: without one, deviceID() fails.
class TicketIdentityStore {
public:
    static constexpr const char* kLegacyKey = "VeskDeviceId";
    static constexpr const char* kStateKey = "ticketDeviceID";
    static constexpr qsizetype kMaxDeviceIDBytes = 128;

    TicketIdentityStore(Defaults& defaults, std::unique_ptr<SecureBlobStorage> storage);

    // The id, or why there is none: a StorageError of the secure store (malformed for an
    // invalid id or a read-back that differs), or the decoding Error of a stored record
    // that is not the identity's JSON. Nothing is cached after a failure.
    std::expected<QString, TicketFailure> deviceID();

    // 1 to 128 bytes of UTF-8, without control or format characters.
    static bool isValidDeviceID(const QString& id);
    static QByteArray encodeState(const QString& id);
    static std::expected<QString, Error> decodeState(const QByteArray& bytes);

private:
    void removeLegacyKey();

    QPointer<Defaults> m_defaults;
    std::unique_ptr<SecureBlobStorage> m_storage;
    std::mutex m_lock;
    std::optional<QString> m_cached;
    std::optional<QString> m_legacy;
};

} // namespace vesk
