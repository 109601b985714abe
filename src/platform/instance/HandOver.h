#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk::HandOver {

// The message a later start sends to the running instance over its local socket:
//   4 bytes  magic "VSK1"
//   1 byte   kind: 0 reopen (no URL), 1 URL
//   4 bytes  length of the URL in bytes, big-endian (0 for reopen)
//   length   the URL as UTF-8
// and the one byte the instance answers: kAccepted when it took the command, kRefused
// when it did not (a URL over kMaxUrlBytes).
inline constexpr char kMagic[4] = {'V', 'S', 'K', '1'};
inline constexpr int kHeaderBytes = 9;
inline constexpr std::uint8_t kKindReopen = 0;
inline constexpr std::uint8_t kKindUrl = 1;
inline constexpr qint64 kMaxUrlBytes = 8192;
inline constexpr char kAccepted = 0x06;
inline constexpr char kRefused = 0x15;

// How long either side waits for the other.
inline constexpr std::chrono::milliseconds kTimeout{2000};

inline constexpr const char* kDomain = "vesk.handOver";
inline constexpr int kNoAnswer = 1;    // nothing listens on the socket
inline constexpr int kTimedOut = 2;    // connected, but no acknowledgement in time
inline constexpr int kRefusedCode = 3; // the instance refused the command
inline constexpr int kBroken = 4;      // the connection broke

QByteArray encode(const std::optional<QString>& url);

// Sends `url` (none: reopen) to the instance listening on `socketPath` and waits for its
// acknowledgement, `limit` in all. Blocks the calling thread.
Result<void> send(const QString& socketPath, const std::optional<QString>& url, std::chrono::milliseconds limit = kTimeout);

} // namespace vesk::HandOver
