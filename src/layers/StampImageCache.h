#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

namespace vesk {

// Decoded custom stamp images, so that drawing a stamp reads and decodes its file once
// rather than on every paint. An entry is valid while the file keeps its device, inode,
// size and modification time; a changed file is read again. Files that cannot be read or
// decoded are remembered as such too, so a broken stamp does not reread its file either.
// Entries past the memory budget are dropped, least recently used first. Safe on any
// thread.
class StampImageCache {
public:
    static StampImageCache& shared();

    // The image of the file at `path` through the bounded read (256 MiB) and the checked
    // decoder; absent when the file is missing, too large or not an image.
    std::optional<QImage> image(const QString& path);

    // Number of times a file was read and decoded (for tests of the caching itself).
    int decodeCount() const;

    // Budget of decoded pixels kept, in bytes.
    static constexpr std::int64_t kBudgetBytes = 256LL * 1024 * 1024;
    // Entries kept at most, failed reads included.
    static constexpr std::size_t kMaxEntries = 256;

private:
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        QString path;
        Stamp stamp;
        std::optional<QImage> image;
    };

    static std::int64_t costOf(const Entry& entry);

    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    std::int64_t m_cost = 0;
    int m_decodes = 0;
};

} // namespace vesk
