#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vesk::test {

// One entry of a ZIP the tests write byte by byte, so that it can be everything a hostile
// archive is: names with "..", NUL or a leading "/", links, devices, duplicates, and
// sizes in its directory that are not the sizes of its data.
struct ZipEntry {
    enum class Kind { file, directory, symlink, fifo, device };

    ZipEntry(QByteArray name, QByteArray data = {}, Kind kind = Kind::file, int mode = 0644, bool deflate = false,
             std::optional<quint32> announcedSize = std::nullopt)
        : name(std::move(name)), data(std::move(data)), kind(kind), mode(mode), deflate(deflate),
          announcedSize(announcedSize) {}

    QByteArray name;
    QByteArray data; // a link's target for symlink
    Kind kind = Kind::file;
    int mode = 0644;
    bool deflate = false;
    // The uncompressed size both headers announce, when it is to be a lie.
    std::optional<quint32> announcedSize;
};

// An Ed25519 key pair made for one test run; no key lives in the repository.
struct TestSigningKey {
    QByteArray publicKey;
    QByteArray secretKey;

    static TestSigningKey generate();
    QByteArray publicKeyBase64() const { return publicKey.toBase64(); }
    // The base64 detached signature of `message`.
    QByteArray sign(const QByteArray& message) const;
};

// A program folder as an update archive holds it: a top-level directory with
// "manifest.json" listing every directory and file.
struct TestProgram {
    QString top = QStringLiteral("Vesk");
    QString id = QStringLiteral("app.vesk.Vesk");
    QString name = QStringLiteral("Vesk");
    QString executable = QStringLiteral("bin/vesk");
    QString version = QStringLiteral("0.2.0");
    QString build = QStringLiteral("2");
    // Relative paths and contents; "bin/vesk" is made executable.
    std::vector<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("bin/vesk"), QByteArray("#!/bin/sh\necho vesk\n")},
        {QStringLiteral("share/vesk/readme.txt"), QByteArray("hello\n")},
    };

    // The manifest entries and the entries of the folder, directories first.
    std::vector<ZipEntry> entries() const;
    QByteArray manifest() const;
};

class TestUpdateArchive {
public:
    // The bytes of a ZIP holding `entries` in order.
    static QByteArray zip(const std::vector<ZipEntry>& entries);
    // Writes `bytes` to `path`; false on failure.
    static bool write(const QString& path, const QByteArray& bytes);
};

} // namespace vesk::test
