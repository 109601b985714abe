#pragma once

#include "platform/SecureBlobStorage.h"

#include <QString>

#include <chrono>

namespace vesk {

// One byte blob in the user's keyring, reached through the freedesktop Secret Service
// (libsecret): the item of schema kSchemaName whose attributes are "service" = `service`
// and "account" = kAccount, in the default collection.
//
// Never asks the user anything: a locked item or collection, or any step that would need
// an unlock or the creation of a collection (both prompt), is refused with
// kInteractionNotAllowed. Every Secret Service call is cancelled after kCallLimit, so a
// hung keyring fails the caller instead of hanging it. Callable from any thread; keeps no
// state besides `service`.
class KeychainBlobStorage final : public SecureBlobStorage {
public:
    using StorageError = vesk::StorageError;

    static constexpr const char* kSchemaName = "app.vesk.Vesk.SecureState";
    static constexpr const char* kAccount = "secure-state";
    static constexpr const char* kLabel = "Vesk feedback identity";
    static constexpr const char* kContentType = "application/json";
    static constexpr std::chrono::milliseconds kCallLimit{5000};

    explicit KeychainBlobStorage(QString service);

    const QString& service() const { return m_service; }

    std::expected<std::optional<QByteArray>, StorageError> read() override;
    std::expected<void, StorageError> write(const QByteArray& bytes) override;

private:
    QString m_service;
};

} // namespace vesk
