/*
 * Settles one device id for the installation and keeps it in the secure store as a small JSON
 * object. A call takes the cached id, else the stored record, else a candidate that is written,
 * read back and compared. Only an id that passed these steps removes the legacy key and fills the
 * cache, so after a failure the next call starts again from the store.
 */
#include "support/tickets/TicketIdentityStore.h"

#include "foundation/Defaults.h"
#include "foundation/JsonParser.h"

#include <QMetaObject>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace vesk {

// The legacy value is copied here so that deviceID(), which may run on a worker thread, need not
// read the defaults.
TicketIdentityStore::TicketIdentityStore(Defaults& defaults, std::unique_ptr<SecureBlobStorage> storage)
    : m_defaults(&defaults), m_storage(std::move(storage)),
      m_legacy(defaults.string(QString::fromLatin1(kLegacyKey))) {}

bool TicketIdentityStore::isValidDeviceID(const QString& id) {
    // The limit counts UTF-8 bytes, not characters: 64 two-byte letters make 128 and pass, 65 make
    // 130 and fail.
    const qsizetype bytes = id.toUtf8().size();
    if (bytes < 1 || bytes > kMaxDeviceIDBytes)
        return false;
    // Code points rather than UTF-16 units, so that a character written as a surrogate pair is
    // judged by its own category.
    for (const char32_t c : id.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return true;
}

QByteArray TicketIdentityStore::encodeState(const QString& id) {
    // The doubled braces make an object with one pair; single braces would make an array of two
    // strings.
    const nlohmann::json state = {{kStateKey, id.toStdString()}};
    return QByteArray::fromStdString(state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::expected<QString, Error> TicketIdentityStore::decodeState(const QByteArray& bytes) {
    const auto tree = parseJSON(bytes);
    if (!tree)
        return std::unexpected(DecodingError{DecodingError::Kind::invalidData, {}}.toError());
    const QString key = QString::fromLatin1(kStateKey);
    // Must precede find(), which returns end() for a tree that is not an object and would turn
    // this into a missing field.
    if (!tree->is_object())
        return std::unexpected(DecodingError{DecodingError::Kind::typeMismatch, {}}.toError());
    const auto it = tree->find(kStateKey);
    if (it == tree->end())
        return std::unexpected(DecodingError{DecodingError::Kind::missingField, {key}}.toError());
    if (!it->is_string())
        return std::unexpected(
            DecodingError{it->is_null() ? DecodingError::Kind::nullValue : DecodingError::Kind::typeMismatch, {key}}
                .toError());
    return QString::fromStdString(it->get_ref<const std::string&>());
}

std::expected<QString, TicketFailure> TicketIdentityStore::deviceID() {
    // Held across the store's reads and writes, so callers that arrive together before an id is
    // cached cannot each create one.
    std::lock_guard guard(m_lock);
    if (m_cached)
        return *m_cached;

    const auto stored = m_storage->read();
    // A failed read is not the same as an empty store. Going on here could write a new id over one
    // that exists but cannot be read now.
    if (!stored)
        return std::unexpected(stored.error());

    QString candidate;
    if (*stored) {
        auto decoded = decodeState(**stored);
        if (!decoded)
            return std::unexpected(decoded.error());
        candidate = *decoded;
    } else {
        candidate = m_legacy ? *m_legacy : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // An invalid legacy id is neither replaced nor deleted: the user's old value stays
        // for a later version to judge.
        if (!isValidDeviceID(candidate))
            return std::unexpected(StorageError::malformed());
        if (const auto written = m_storage->write(encodeState(candidate)); !written)
            return std::unexpected(written.error());
        // The read-back proves that the store kept the id. If a lost or altered write were
        // accepted, the next run would use another id.
        const auto back = m_storage->read();
        if (!back)
            return std::unexpected(back.error());
        if (!*back)
            return std::unexpected(StorageError::malformed());
        auto decoded = decodeState(**back);
        if (!decoded)
            return std::unexpected(decoded.error());
        if (*decoded != candidate)
            return std::unexpected(StorageError::malformed());
    }
    // Needed for a record that was already stored; a new candidate was checked before it was
    // written.
    if (!isValidDeviceID(candidate))
        return std::unexpected(StorageError::malformed());

    removeLegacyKey();
    m_cached = candidate;
    return candidate;
}

void TicketIdentityStore::removeLegacyKey() {
    // Also runs when the id came from the store, so a legacy key left behind by an earlier run is
    // still removed.
    if (!m_legacy)
        return;
    m_legacy.reset();
    // Queued, never blocking: the caller may be a worker thread holding the lock, and the
    // defaults belong to the GUI thread.
    if (Defaults* defaults = m_defaults.data())
        QMetaObject::invokeMethod(
            defaults, [defaults] { defaults->remove(QString::fromLatin1(kLegacyKey)); }, Qt::QueuedConnection);
}

} // namespace vesk
