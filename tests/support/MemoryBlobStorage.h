#pragma once

#include "platform/SecureBlobStorage.h"

#include <atomic>
#include <mutex>

namespace vesk::test {

// A secure store in memory for the clients of the device identity that are not about the
// keyring itself. Counts its writes; `refuse` makes every call fail with that error.
class MemoryBlobStorage final : public SecureBlobStorage {
public:
    std::expected<std::optional<QByteArray>, StorageError> read() override {
        std::lock_guard guard(m_mutex);
        if (refuse)
            return std::unexpected(*refuse);
        return m_bytes;
    }
    std::expected<void, StorageError> write(const QByteArray& bytes) override {
        std::lock_guard guard(m_mutex);
        if (refuse)
            return std::unexpected(*refuse);
        m_bytes = bytes;
        ++writes;
        return {};
    }

    std::optional<StorageError> refuse;
    std::atomic<int> writes{0};

private:
    std::mutex m_mutex;
    std::optional<QByteArray> m_bytes;
};

} // namespace vesk::test
