/*
 * Builds update archives in memory for tests. A TestProgram lists its folder as ZipEntry values,
 * with a JSON manifest of the same files ahead of them, and zip() turns such a list into archive
 * bytes that write() can put on disk. The entries are written as given, without checks, so a test
 * may add, repeat or alter them in between. Signing stands apart: a TestSigningKey signs whatever
 * bytes it is handed.
 */
#include "support/TestUpdateArchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sodium.h>
#include <sys/stat.h>
#include <zlib.h>

#include <stdexcept>

namespace vesk::test {

namespace {

// Appends the low 16 bits, least significant byte first as ZIP wants: 0x0800 becomes the bytes 00
// 08. Higher bits are dropped silently.
void put16(QByteArray& out, quint32 value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}
// The low half goes first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" signature of a local
// header.
void put32(QByteArray& out, quint32 value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

QByteArray rawDeflate(const QByteArray& data) {
    z_stream z{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // the form ZIP method 8 holds.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is the worst-case size, so a single Z_FINISH call has room for the whole
    // stream; the resize below cuts the buffer to what was written.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// The file type bits of a Unix mode, without permissions; zip() adds those from the entry.
quint32 unixType(ZipEntry::Kind kind) {
    switch (kind) {
    case ZipEntry::Kind::file: return S_IFREG;
    case ZipEntry::Kind::directory: return S_IFDIR;
    case ZipEntry::Kind::symlink: return S_IFLNK;
    case ZipEntry::Kind::fifo: return S_IFIFO;
    case ZipEntry::Kind::device: return S_IFCHR;
    }
    return S_IFREG;
}

} // namespace

TestSigningKey TestSigningKey::generate() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and generate() can be called repeatedly.
    if (sodium_init() < 0)
        throw std::runtime_error("sodium_init");
    TestSigningKey key;
    // libsodium writes straight into these buffers, so they need their full size first.
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(key.publicKey.data()),
                        reinterpret_cast<unsigned char*>(key.secretKey.data()));
    return key;
}

// The 64 signature bytes become 88 base64 characters. `secretKey` must have its full length, as
// generate() leaves it, because libsodium reads that many bytes without being told the size.
QByteArray TestSigningKey::sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature.toBase64();
}

QByteArray TestProgram::manifest() const {
    QJsonArray list;
    QSet<QString> directories;
    for (const auto& [path, content] : files) {
        QStringList parts = path.split(u'/');
        parts.removeLast();
        QString prefix;
        // Adds each parent folder once, outer before inner: "share/vesk/readme.txt" gives "share",
        // then "share/vesk". A file without a slash adds none.
        for (const QString& part : parts) {
            prefix = prefix.isEmpty() ? part : prefix + u'/' + part;
            if (!directories.contains(prefix)) {
                directories.insert(prefix);
                list.append(QJsonObject{{"path", prefix}, {"type", "directory"}});
            }
        }
    }
    for (const auto& [path, content] : files)
        list.append(QJsonObject{
            {"path", path},
            {"type", "file"},
            {"sha256", QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())},
            {"mode", path == executable ? "0755" : "0644"}});
    // QJsonObject keeps its keys sorted, so equal fields give equal bytes whatever order they are
    // written in here.
    const QJsonObject root{{"id", id},           {"name", name},   {"executable", executable},
                           {"version", version}, {"build", build}, {"files", list}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::vector<ZipEntry> TestProgram::entries() const {
    std::vector<ZipEntry> out;
    const QByteArray base = top.toUtf8() + '/';
    // The trailing slash is how ZIP names a directory.
    out.push_back({base, {}, ZipEntry::Kind::directory, 0755});
    out.push_back({base + "manifest.json", manifest()});
    QSet<QString> directories;
    for (const auto& [path, content] : files) {
        QStringList parts = path.split(u'/');
        parts.removeLast();
        QString prefix;
        // The same walk as in manifest(); the two must change together, or the manifest and the
        // archive list different folders.
        for (const QString& part : parts) {
            prefix = prefix.isEmpty() ? part : prefix + u'/' + part;
            if (!directories.contains(prefix)) {
                directories.insert(prefix);
                out.push_back({base + prefix.toUtf8() + '/', {}, ZipEntry::Kind::directory, 0755});
            }
        }
    }
    for (const auto& [path, content] : files)
        out.push_back({base + path.toUtf8(), content, ZipEntry::Kind::file, path == executable ? 0755 : 0644, true});
    return out;
}

QByteArray TestUpdateArchive::zip(const std::vector<ZipEntry>& entries) {
    QByteArray out;
    QByteArray central;
    for (const ZipEntry& entry : entries) {
        // Taken over the uncompressed data, so it stays true even when announcedSize is not.
        const quint32 crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), static_cast<uInt>(entry.data.size())));
        // Only regular files are compressed; a link's target is stored as it is, even with
        // `deflate` set.
        const bool deflated = entry.deflate && entry.kind == ZipEntry::Kind::file;
        const QByteArray stored = deflated ? rawDeflate(entry.data) : entry.data;
        // Replaces just the uncompressed size; the compressed size in both headers remains that of
        // the bytes stored.
        const quint32 size = entry.announcedSize.value_or(static_cast<quint32>(entry.data.size()));
        // Must be read before the local header is appended, since the central record points to
        // that header's start.
        const quint32 offset = static_cast<quint32>(out.size());
        // The Unix mode fills the upper half and the DOS directory flag the lower: a directory
        // with 0755 gives 0x41ED0010, a file with 0755 gives 0x81ED0000.
        const quint32 external = ((unixType(entry.kind) | static_cast<quint32>(entry.mode)) << 16)
            | (entry.kind == ZipEntry::Kind::directory ? 0x10 : 0);

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // names are UTF-8
        put16(out, deflated ? 8 : 0);
        // Time and date are constants, so the archive does not depend on when it is made.
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<quint32>(stored.size()));
        put32(out, size);
        put16(out, static_cast<quint32>(entry.name.size()));
        put16(out, 0);
        out.append(entry.name);
        out.append(stored);

        // The central record repeats the local header's values and is collected apart, because the
        // directory follows the data of the last entry.
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20); // made on Unix: the mode is in the external attributes
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, deflated ? 8 : 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<quint32>(stored.size()));
        put32(central, size);
        put16(central, static_cast<quint32>(entry.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, external);
        put32(central, offset);
        central.append(entry.name);
    }
    const quint32 centralOffset = static_cast<quint32>(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single volume.
    put16(out, static_cast<quint32>(entries.size()));
    put16(out, static_cast<quint32>(entries.size()));
    put32(out, static_cast<quint32>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

bool TestUpdateArchive::write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Replaces an existing file; a short write counts as failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace vesk::test
