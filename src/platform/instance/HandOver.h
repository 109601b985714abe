#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk::HandOver {

// The message a later start sends to the running instance over its local socket:
//   4 bytes  magic "VSK2"
//   1 byte   kind: 0 reopen (no URL), 1 URL
//   4 bytes  length of the URL in bytes, big-endian (0 for reopen)
//   8 bytes  when the start sent it: the monotonic clock (CLOCK_MONOTONIC, shared by the
//            processes of one machine) in nanoseconds, big-endian
//   length   the URL as UTF-8
// The instance answers one byte: kAccepted when it takes the command, kRefused when it
// does not (a URL over kMaxUrlBytes). After kAccepted the start confirms with kConfirm,
// and only a confirmed command runs: a start that gives up before the answer closes the
// connection instead, so the command it left queued in the socket of a busy instance is
// dropped when the instance reads it. A start never reports a failure for a command that
// then runs anyway.
inline constexpr char kMagic[4] = {'V', 'S', 'K', '2'};
inline constexpr int kHeaderBytes = 17;
inline constexpr std::uint8_t kKindReopen = 0;
inline constexpr std::uint8_t kKindUrl = 1;
inline constexpr qint64 kMaxUrlBytes = 8192;
inline constexpr char kAccepted = 0x06;
inline constexpr char kRefused = 0x15;
inline constexpr char kConfirm = 0x06;

// How long the instance waits for each step of a client (its message, its confirmation).
inline constexpr std::chrono::milliseconds kTimeout{2000};

inline constexpr const char* kDomain = "vesk.handOver";
inline constexpr int kNoAnswer = 1;    // nothing listens on the socket (yet)
inline constexpr int kTimedOut = 2;    // connected, but no answer in time: the command was withdrawn
inline constexpr int kRefusedCode = 3; // the instance refused the command
inline constexpr int kBroken = 4;      // the connection broke before the answer

QByteArray encode(const std::optional<QString>& url, std::chrono::nanoseconds sentAt);

// Sends `url` (none: reopen) to the instance listening on `socketPath`, waits up to
// `limit` in all for its answer and confirms an acceptance. Blocks the calling thread.
Result<void> send(const QString& socketPath, const std::optional<QString>& url, std::chrono::milliseconds limit);

} // namespace vesk::HandOver
