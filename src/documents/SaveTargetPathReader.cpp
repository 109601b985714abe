#include "documents/VeskDocument.h"

#include "foundation/FileRules.h"
#include "foundation/JsonParser.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

constexpr qint64 kTailBytes = 131'072;
constexpr qint64 kWholeFileFallbackBytes = 524'288;

// A read-only descriptor closed on every path.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) {
        // Non-blocking, so that a named pipe under a project's name cannot hang the
        // library; only a regular file is read.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            m_size = st.st_size;
    }
    ~ReadOnlyFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    // Up to `length` bytes from `offset`; short at the end of the file, absent on error.
    std::optional<QByteArray> read(qint64 offset, qint64 length) const {
        QByteArray bytes(length, Qt::Uninitialized);
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pread(m_fd, bytes.data() + done, std::size_t(length - done), off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return std::nullopt;
            }
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(done);
        return bytes;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// The string value after the first "saveTargetPath" key in `text`, escapes resolved.
std::optional<QString> extractValue(const QString& text) {
    const QString key = QStringLiteral("\"saveTargetPath\"");
    const qsizetype keyAt = text.indexOf(key);
    if (keyAt < 0)
        return std::nullopt;
    const qsizetype colon = text.indexOf(u':', keyAt + key.size());
    if (colon < 0)
        return std::nullopt;
    qsizetype i = colon + 1;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i >= text.size() || text[i] != u'"')
        return std::nullopt;
    const qsizetype open = i;
    qsizetype close = -1;
    for (qsizetype j = open + 1; j < text.size(); ++j) {
        if (text[j] == u'\\') {
            ++j; // the escaped character, whatever it is
            continue;
        }
        if (text[j] == u'"') {
            close = j;
            break;
        }
    }
    if (close < 0)
        return std::nullopt;
    const auto value = parseJSON(text.mid(open, close - open + 1).toUtf8());
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& s = value->get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The whole document read for its "saveTargetPath" only; every other key is ignored.
std::optional<QString> decodeMetadata(const QByteArray& bytes) {
    const auto tree = parseJSON(bytes);
    if (!tree || !tree->is_object())
        return std::nullopt;
    const auto it = tree->find("saveTargetPath");
    if (it == tree->end() || !it->is_string())
        return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

std::optional<QString> VeskDocument::readSaveTargetPath(const QString& path) {
    const ReadOnlyFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    const qint64 size = file.size();
    // The writer sorts keys, so only "schemaVersion" and "version" follow the path: it
    // lies in the tail of any document this application wrote, however large its image.
    const qint64 tailLength = std::min(size, kTailBytes);
    const auto tail = file.read(size - tailLength, tailLength);
    if (!tail)
        return std::nullopt;
    std::optional<QString> value = extractValue(QString::fromUtf8(*tail));
    if (!value && size <= kWholeFileFallbackBytes) {
        if (const auto whole = file.read(0, size))
            value = decodeMetadata(*whole);
    }
    // A path with "." or ".." components is never handed on, as the full load refuses it.
    if (value && !isCleanPath(*value))
        return std::nullopt;
    return value;
}

} // namespace vesk
