/*
 * Reads a ZIP's central directory straight from the file to look for NUL bytes in the stored
 * names. It finds the end record from the back of the file, takes the directory's place from it or
 * from the ZIP64 record, then walks the entries; a structure that does not fit gives no answer.
 */
#include "update/installer/ZipNames.h"

#include <QFile>

#include <cstring>

namespace vesk::detail {

namespace {

// Little-endian: bytes 2E 00 give 46. The unsigned cast keeps bytes from 0x80 up from
// sign-extending over the higher bits.
quint64 little(const char* p, int bytes) {
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(p[i]);
    return value;
}

constexpr qint64 kEndRecordBytes = 22;
constexpr qint64 kMaxCommentBytes = 65535;

} // namespace

std::optional<bool> zipNameHoldsNul(const QString& archivePath) {
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    const qint64 tailStart = std::max<qint64>(0, size - kEndRecordBytes - kMaxCommentBytes);
    if (!file.seek(tailStart))
        return std::nullopt;
    const QByteArray tail = file.read(size - tailStart);
    qsizetype end = -1;
    // Backwards, so the match nearest the end wins; under 22 bytes the start is negative and
    // nothing is searched.
    for (qsizetype at = tail.size() - kEndRecordBytes; at >= 0; --at)
        if (std::memcmp(tail.constData() + at, "PK\x05\x06", 4) == 0) {
            end = at;
            break;
        }
    if (end < 0)
        return std::nullopt;
    const char* record = tail.constData() + end;
    quint64 directorySize = little(record + 12, 4);
    quint64 directoryOffset = little(record + 16, 4);
    // A ZIP64 archive keeps the real values in a record that a locator before this one names.
    if ((directorySize == 0xffffffff || directoryOffset == 0xffffffff) && end >= 20
        && std::memcmp(record - 20, "PK\x06\x07", 4) == 0) {
        const quint64 zip64At = little(record - 20 + 8, 8);
        if (zip64At > static_cast<quint64>(size) || !file.seek(static_cast<qint64>(zip64At)))
            return std::nullopt;
        const QByteArray zip64 = file.read(56);
        if (zip64.size() < 56 || std::memcmp(zip64.constData(), "PK\x06\x06", 4) != 0)
            return std::nullopt;
        directorySize = little(zip64.constData() + 40, 8);
        directoryOffset = little(zip64.constData() + 48, 8);
    }
    // Subtracting after the offset test avoids the overflow a sum could have: size 1000, offset
    // 900 leaves 100, so a directory of 200 is rejected.
    if (directoryOffset > static_cast<quint64>(size) || directorySize > static_cast<quint64>(size) - directoryOffset
        || !file.seek(static_cast<qint64>(directoryOffset)))
        return std::nullopt;
    const QByteArray directory = file.read(static_cast<qint64>(directorySize));
    if (directory.size() != static_cast<qsizetype>(directorySize))
        return std::nullopt;
    for (qsizetype at = 0; at + 46 <= directory.size();) {
        const char* entry = directory.constData() + at;
        if (std::memcmp(entry, "PK\x01\x02", 4) != 0)
            return std::nullopt;
        const qsizetype nameBytes = static_cast<qsizetype>(little(entry + 28, 2));
        const qsizetype extraBytes = static_cast<qsizetype>(little(entry + 30, 2));
        const qsizetype commentBytes = static_cast<qsizetype>(little(entry + 32, 2));
        // The name must lie inside the buffer before memchr reads it.
        if (at + 46 + nameBytes > directory.size())
            return std::nullopt;
        if (std::memchr(entry + 46, '\0', static_cast<size_t>(nameBytes)))
            return true;
        // Advances by at least 46, so the walk ends.
        at += 46 + nameBytes + extraBytes + commentBytes;
    }
    return false;
}

} // namespace vesk::detail
