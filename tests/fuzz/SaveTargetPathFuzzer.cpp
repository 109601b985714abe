// Feeds arbitrary bytes to the full image project reader and, for every project it
// accepts, asks the library's quick reader for the save target of a file holding those
// bytes: it must name the project's own path (unless that is not clean, which the quick
// reader never hands on), or none when the project has none. The
// same document is read again behind blanks (its tail then begins before it) and before
// blanks that push it out of the tail, into what is decoded whole and past it.

#include "FuzzSupport.h"
#include "documents/VeskDocument.h"
#include "foundation/FileRules.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for the whole run, rewritten for each input.
struct MemoryFile {
    int fd = ::memfd_create("save-target", MFD_CLOEXEC);
    QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

    bool write(const QByteArray& bytes) const {
        if (::ftruncate(fd, 0) != 0)
            return false;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), off_t(done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
};

QString shown(const std::optional<QString>& path) { return path ? QLatin1Char('"') + *path + QLatin1Char('"') : QStringLiteral("none"); }

// `mayMiss`: the document lies too far from the end of the file for the quick reader,
// which may then find nothing, but never another path.
void check(const MemoryFile& file, const QByteArray& bytes, bool mayMiss) {
    const auto doc = vesk::VeskDocument::loadFromBytes(bytes);
    if (!doc)
        return;
    if (!file.write(bytes))
        vesk::fuzz::failCheck("the input could not be written to the memory file");
    // A path with "." or ".." components (or doubled slashes) is never handed on.
    std::optional<QString> expected = doc->saveTargetPath;
    if (expected && !vesk::isCleanPath(*expected))
        expected.reset();
    const std::optional<QString> quick = vesk::VeskDocument::readSaveTargetPath(file.path);
    if (quick == expected || (mayMiss && !quick))
        return;
    vesk::fuzz::failCheck("the quick reader names another save target than the project:",
                          QStringLiteral("%1 instead of %2 in %3 bytes").arg(shown(quick), shown(expected)).arg(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // Most inputs are no project; only those that are get the longer variants.
    if (!vesk::VeskDocument::loadFromBytes(input))
        return 0;
    check(file, input, false);
    // A tail that begins before the document, in blanks.
    check(file, QByteArray(600'000, ' ') + input, false);
    // A tail of blanks only: the file is decoded whole, or too large for that.
    check(file, input + QByteArray(140'000, ' '), false);
    check(file, input + QByteArray(600'000, '\n'), true);
    return 0;
}
