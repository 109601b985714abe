// Who made the archive: an Ed25519 signature over the whole file, checked before anything
// else opens it.
#include "update/installer/AppInstaller.h"
#include "update/installer/UniqueFd.h"

#include "foundation/AppLogger.h"

#include <QFile>

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>

namespace vesk {

namespace {

// Strict base64 of exactly `size` bytes; absent for anything else.
std::optional<QByteArray> decodeExactly(const QByteArray& text, qsizetype size) {
    const QByteArray trimmed = text.trimmed();
    const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

// The file mapped read-only for as long as the check runs.
class MappedFile {
public:
    explicit MappedFile(const QString& path) {
        detail::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0) {
            m_errno = errno;
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            m_errno = EINVAL;
            return;
        }
        m_size = static_cast<size_t>(info.st_size);
        if (m_size == 0)
            return;
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (data == MAP_FAILED) {
            m_errno = errno;
            m_size = 0;
            return;
        }
        m_data = static_cast<const unsigned char*>(data);
        ::madvise(data, m_size, MADV_SEQUENTIAL);
    }
    ~MappedFile() {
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
    int m_errno = 0;
};

} // namespace

InstallError AppInstaller::verificationFailure(const QString& detail) {
    AppLogger::log(QString::fromUtf8(kVerificationPrefix) + detail, LogLevel::error);
    return InstallError::signatureInvalid(detail);
}

InstallResult<void> AppInstaller::verifyArchiveSignature(const QString& archivePath, const QByteArray& signature,
                                                         const QByteArray& publicKey) {
    static std::once_flag once;
    static int sodiumReady = -1;
    std::call_once(once, [] { sodiumReady = sodium_init(); });

    const std::optional<QByteArray> key = decodeExactly(publicKey, crypto_sign_PUBLICKEYBYTES);
    if (!key)
        return installFailure(verificationFailure(QString::fromUtf8(kInvalidKeyDetail)));
    const std::optional<QByteArray> sig = decodeExactly(signature, crypto_sign_BYTES);
    if (!sig)
        return installFailure(verificationFailure(QStringLiteral("malformed signature")));
    if (sodiumReady < 0)
        return installFailure(verificationFailure(QStringLiteral("signature library unavailable")));

    const MappedFile file(archivePath);
    if (file.error() != 0)
        return installFailure(InstallError::platform(posixError(file.error())));
    static const unsigned char empty = 0;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->constData()),
                                    file.data() ? file.data() : &empty, file.size(),
                                    reinterpret_cast<const unsigned char*>(key->constData()))
        != 0)
        return installFailure(verificationFailure(QStringLiteral("signature does not match the archive")));
    return {};
}

} // namespace vesk
