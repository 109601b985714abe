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

// What a walk back from the end of a document learnt of its top-level "saveTargetPath".
struct Member {
    enum class Kind {
        string, // the member's value is the string `raw` (quotes and escapes as written)
        other,  // null, or a value that is no string: no path
        none,   // the top-level object has no such member
        unknown // the text began before the walk met the member or the object's start
    };
    Kind kind = Kind::unknown;
    QByteArrayView raw;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isScalarByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

// Whether the quoted string `token` reads, as the JSON reader decodes it, as the key.
bool isSaveTargetKey(QByteArrayView token) {
    static constexpr QByteArrayView kKey("\"saveTargetPath\"");
    if (!token.contains('\\'))
        return token == kKey;
    const auto key = parseJSON(token);
    return key && key->is_string() && key->get_ref<const std::string&>() == "saveTargetPath";
}

// Walks `text` back from its end through the document's one value, which must be an object,
// to the last member of that object (not of one inside it) whose key is "saveTargetPath": the
// member the JSON reader keeps when a key comes twice. Walking backwards is exact in valid
// JSON: a quote ends a string when an even number of backslashes stand before it. `whole`:
// the text is the whole file, so running out of it means the document was not valid.
Member lastTopLevelMember(QByteArrayView text, bool whole) {
    const Member unknown{whole ? Member::Kind::none : Member::Kind::unknown, {}};
    const char* const begin = text.data();
    const char* p = begin + text.size();
    const auto skipBlanks = [&] {
        while (p > begin && isBlank(p[-1]))
            --p;
    };
    skipBlanks();
    if (p == begin)
        return unknown;
    if (p[-1] != '}')
        return {Member::Kind::none, {}};
    --p;
    int depth = 1;
    // Of the member being walked (depth 1 only): its value once walked, and whether its ":"
    // was passed, so that the next string is its key.
    Member value{Member::Kind::none, {}};
    bool afterColon = false;
    for (;;) {
        skipBlanks();
        if (p == begin)
            return unknown;
        const char c = p[-1];
        if (c == '"') {
            const char* close = p - 1;
            const char* open = nullptr;
            for (const char* q = close - 1; q >= begin; --q) {
                if (*q != '"')
                    continue;
                const char* run = q;
                while (run > begin && run[-1] == '\\')
                    --run;
                if (run == begin && !whole)
                    return unknown; // a backslash before the text may escape this quote
                if ((q - run) % 2 == 0) {
                    open = q;
                    break;
                }
            }
            if (!open)
                return unknown;
            const QByteArrayView token(open, close - open + 1);
            p = open;
            if (depth != 1)
                continue;
            if (afterColon) {
                if (isSaveTargetKey(token))
                    return value;
                afterColon = false;
                value = {Member::Kind::none, {}};
            } else {
                value = {Member::Kind::string, token};
            }
            continue;
        }
        --p;
        switch (c) {
        case '}':
        case ']':
            if (depth == 1)
                value = {Member::Kind::other, {}};
            ++depth;
            continue;
        case '{':
        case '[':
            if (--depth == 0)
                return {Member::Kind::none, {}};
            continue;
        case ':':
            if (depth == 1)
                afterColon = true;
            continue;
        case ',':
            if (depth == 1) {
                afterColon = false;
                value = {Member::Kind::none, {}};
            }
            continue;
        default:
            break;
        }
        if (!isScalarByte(c))
            return {Member::Kind::none, {}}; // not JSON: nothing to agree with
        while (p > begin && isScalarByte(p[-1]))
            --p;
        if (depth == 1)
            value = {Member::Kind::other, {}};
    }
}

std::optional<QString> stringValue(QByteArrayView raw) {
    const auto value = parseJSON(raw);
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
    // lies in the tail of any document this application wrote, however large its image. A
    // file whose member lies further back is decoded whole when it is small, and otherwise
    // names no path here.
    const qint64 tailLength = std::min(size, kTailBytes);
    const auto tail = file.read(size - tailLength, tailLength);
    if (!tail)
        return std::nullopt;
    // The member the full reader takes, never merely the first text that looks like it: a
    // key inside a layer or one that comes again later names no path of this project.
    const Member member = lastTopLevelMember(*tail, tailLength == size);
    std::optional<QString> value;
    if (member.kind == Member::Kind::string) {
        value = stringValue(member.raw);
    } else if (member.kind == Member::Kind::unknown && size <= kWholeFileFallbackBytes) {
        if (const auto whole = file.read(0, size))
            value = decodeMetadata(*whole);
    }
    // A path with "." or ".." components is never handed on, as the full load refuses it.
    if (value && !isCleanPath(*value))
        return std::nullopt;
    return value;
}

} // namespace vesk
