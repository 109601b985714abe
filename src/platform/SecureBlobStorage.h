#pragma once

#include <QByteArray>

#include <cstdint>
#include <expected>
#include <optional>

namespace vesk {

// Why the secure store refused: a status code of the store, or an answer that is not what
// was kept there (not a byte blob, not a valid value, a read-back that differs).
//
// Status codes are fixed numbers of ours, whatever store answers, so that diagnostics name
// them without any content:
//   kItemNotFound         nothing is stored (read reports this as absent, never as an error)
//   kInteractionNotAllowed the store is locked, or answering would need a prompt
//   kNotAvailable         no store on this session (no Secret Service, no default collection)
//   any other negative    the store's own failure, its error code negated
struct StorageError {
    enum class Kind { status, malformed };

    static constexpr std::int32_t kItemNotFound = -25300;
    static constexpr std::int32_t kInteractionNotAllowed = -25308;
    static constexpr std::int32_t kNotAvailable = -25291;

    Kind kind = Kind::malformed;
    std::int32_t code = 0;

    static StorageError status(std::int32_t code) { return {Kind::status, code}; }
    static StorageError malformed() { return {Kind::malformed, 0}; }

    bool operator==(const StorageError&) const = default;
};

// One opaque byte blob kept in the user's secure store. Callable from any thread; an
// implementation never asks the user anything (a store that would prompt refuses instead).
class SecureBlobStorage {
public:
    virtual ~SecureBlobStorage() = default;

    // The stored bytes, or absent when nothing is stored.
    virtual std::expected<std::optional<QByteArray>, StorageError> read() = 0;
    // Stores `bytes`, replacing what was stored.
    virtual std::expected<void, StorageError> write(const QByteArray& bytes) = 0;
};

} // namespace vesk
