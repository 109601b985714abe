#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>

namespace vesk {

// Standard base64 (RFC 4648's alphabet, "=" padding), as the stored files hold pictures
// and payloads: megabytes at a time, so both directions work four characters at a time.

// The bytes of `text`, exactly as QByteArray::fromBase64Encoding in
// AbortOnBase64DecodingErrors mode gives them for text whose length is a multiple of four:
// absent for any character outside the alphabet, and for "=" anywhere but as the last
// character or the last two. Text of another length is absent too (that mode would read it
// unpadded; the stored forms are always padded).
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text);

// `bytes` as QByteArray::toBase64 writes them (padded, on one line), into a string.
std::string encodeBase64(QByteArrayView bytes);

} // namespace vesk
