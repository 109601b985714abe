// Who made the archive: an Ed25519 signature over the whole file, checked before anything
// else opens it.
#include "update/installer/AppInstaller.h"
#include "update/installer/UniqueFd.h"

#include "foundation/AppLogger.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace vesk {

namespace {

constexpr qsizetype kPublicKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

using PublicKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Strict base64 of exactly `size` bytes; absent for anything else.
std::optional<QByteArray> decodeExactly(const QByteArray& text, qsizetype size) {
    // Blanks around the text, such as a final newline, are tolerated; one inside it makes the
    // strict decoding fail.
    const QByteArray trimmed = text.trimmed();
    const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    // Text can be clean base64 and still have the wrong length, so the decoded size is compared
    // too: a 32-byte key takes 44 characters with its padding.
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

// The file mapped read-only for as long as the check runs.
class MappedFile {
public:
    explicit MappedFile(const QString& path) {
        // The descriptor is needed only inside this constructor, since a mapping stays valid after
        // the file it came from is closed.
        detail::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        // When open() fails, fstat() is skipped, so errno still holds the reason open() gave.
        if (!fd || ::fstat(fd.get(), &info) != 0) {
            m_errno = errno;
            return;
        }
        // No call has failed for a folder or a device, so errno says nothing here and EINVAL is
        // set by hand.
        if (!S_ISREG(info.st_mode)) {
            m_errno = EINVAL;
            return;
        }
        m_size = static_cast<size_t>(info.st_size);
        // mmap() refuses a length of zero. An empty file therefore stays unmapped with no error
        // set, and the signature is checked against an empty message.
        if (m_size == 0)
            return;
        // Populated up front: one pass over the page cache instead of a fault per page.
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
        if (data == MAP_FAILED) {
            m_errno = errno;
            // Keeps size and pointer in step: without a mapping both are zero.
            m_size = 0;
            return;
        }
        m_data = static_cast<const unsigned char*>(data);
        ::madvise(data, m_size, MADV_SEQUENTIAL);
    }
    ~MappedFile() {
        // Set only after mmap() succeeded, so an empty or failed file has nothing to unmap.
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    int error() const { return m_errno; }
    const unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    // Zero means the file could be read, even when data() is null because it is empty. Callers
    // must look here before they use data() and size().
    int m_errno = 0;
};

} // namespace

// Logs one fixed line and puts the particular reason only into the returned error.
InstallError AppInstaller::verificationFailure(const QString& detail) {
    AppLogger::log(QString::fromUtf8(kVerificationLogLine), LogLevel::error);
    return InstallError::signatureInvalid(detail);
}

InstallResult<void> AppInstaller::verifyArchiveSignature(const QString& archivePath, const QByteArray& signature,
                                                         const QByteArray& publicKey) {
    // Key and signature are decoded before the archive is opened, so a malformed one is reported
    // without mapping the file.
    const std::optional<QByteArray> key = decodeExactly(publicKey, kPublicKeyBytes);
    if (!key)
        return installFailure(verificationFailure(QString::fromUtf8(kInvalidKeyDetail)));
    const std::optional<QByteArray> sig = decodeExactly(signature, kSignatureBytes);
    if (!sig)
        return installFailure(verificationFailure(QStringLiteral("malformed signature")));
    const PublicKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                     reinterpret_cast<const unsigned char*>(key->constData()),
                                                     static_cast<size_t>(key->size())),
                         &EVP_PKEY_free);
    const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 has its hash built in; OpenSSL expects null here for such
    // keys.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return installFailure(verificationFailure(QString::fromUtf8(kInvalidKeyDetail)));

    const MappedFile file(archivePath);
    if (file.error() != 0)
        return installFailure(InstallError::platform(posixError(file.error())));
    // Gives the check a valid pointer to go with length zero when the file is empty.
    static const unsigned char empty = 0;
    // Ed25519 hashes the whole message inside the check, so it takes the file in one piece.
    if (EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(sig->constData()),
                         static_cast<size_t>(sig->size()), file.data() ? file.data() : &empty, file.size())
        != 1)
        return installFailure(verificationFailure(QStringLiteral("signature does not match the archive")));
    return {};
}

} // namespace vesk
