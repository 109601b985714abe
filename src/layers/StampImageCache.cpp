/*
 * Serves decoded images by path, checking each request against the file's current identity. On a
 * miss the lock is released for the slow read and decode, then taken again to store the outcome,
 * failures included. m_entries is kept in order of use and m_cost is the sum of costOf() over it,
 * so whatever adds or removes an entry must adjust both under m_mutex.
 */
#include "layers/StampImageCache.h"

#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/InputLimits.h"

#include <QFile>

#include <sys/stat.h>

namespace vesk {

StampImageCache& StampImageCache::shared() {
    static StampImageCache cache;
    return cache;
}

// Failed decodes cost nothing, so only the entry limit bounds them.
std::int64_t StampImageCache::costOf(const Entry& entry) {
    return entry.image ? static_cast<std::int64_t>(entry.image->sizeInBytes()) : 0;
}

int StampImageCache::decodeCount() const {
    const std::lock_guard lock(m_mutex);
    return m_decodes;
}

std::optional<QImage> StampImageCache::image(const QString& path) {
    struct stat info {};
    // A file that cannot be examined returns here without leaving an entry.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Taken before the read: if the file changes in between, the entry carries the older stamp and
    // the next request reads again.
    const Stamp stamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::int64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->path != path)
                continue;
            if (it->stamp == stamp) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return m_entries.front().image;
            }
            m_cost -= costOf(*it);
            m_entries.erase(it);
            break;
        }
    }

    // Read and decode outside the lock; a second painter asking for the same file at the
    // same moment decodes it too, and the later entry wins.
    std::optional<QImage> decoded;
    if (const Result<QByteArray> bytes = readBoundedFile(path, kImageFileCap))
        decoded = decodeCheckedImage(*bytes);

    const std::lock_guard lock(m_mutex);
    ++m_decodes;
    // Another thread may have stored this path while the lock was released; removing its entry
    // keeps paths unique and the cost counted once.
    std::erase_if(m_entries, [&](const Entry& e) {
        if (e.path != path)
            return false;
        m_cost -= costOf(e);
        return true;
    });
    Entry entry{path, stamp, decoded};
    m_cost += costOf(entry);
    m_entries.push_front(std::move(entry));
    // The newest entry stays even when it alone is over the budget.
    while ((m_cost > kBudgetBytes || m_entries.size() > kMaxEntries) && m_entries.size() > 1) {
        m_cost -= costOf(m_entries.back());
        m_entries.pop_back();
    }
    return decoded;
}

} // namespace vesk
