#pragma once

#include "foundation/Error.h"

#include <QByteArray>

#include <functional>
#include <mutex>
#include <optional>

namespace vesk {

// The encoded bytes of an immutable picture, made the first time they are asked for and
// kept for every later ask. Layers that share a bitmap share one memo, so saving a project
// again does not encode an unchanged picture again. Any thread.
class EncodedImageMemo {
public:
    EncodedImageMemo() = default;
    // A memo holding bytes already known to encode the picture (those it was read from).
    explicit EncodedImageMemo(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    // The bytes `encode` gives, made once; a failure is not kept, so the next ask tries
    // again.
    Result<QByteArray> bytes(const std::function<Result<QByteArray>()>& encode) {
        std::lock_guard lock(m_mutex);
        if (!m_bytes) {
            auto made = encode();
            if (!made)
                return made;
            m_bytes = std::move(*made);
        }
        return *m_bytes;
    }

private:
    std::mutex m_mutex;
    std::optional<QByteArray> m_bytes;
};

} // namespace vesk
