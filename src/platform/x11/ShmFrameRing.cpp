/*
 * Lends shared-memory segments out by index and takes them back from whichever thread lets go
 * last. An index is either in the pool's free list or held by one slot or one image lease. Turning
 * a slot into an image moves that hold from the slot to the lease, which Qt's cleanup call ends.
 * Slots and leases share ownership of the pool, so a return works even after the ring is
 * destroyed.
 */
#include "platform/x11/ShmFrameRing.h"

#include "platform/x11/ShmSegment.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace vesk::x11 {

// Shared by the ring and every slot and image out of it, so segments stay attached as
// long as anything still reads them.
class ShmFrameRing::Pool {
public:
    std::shared_ptr<XcbConnection> conn;
    std::size_t segmentBytes = 0;
    std::vector<std::unique_ptr<ShmSegment>> segments;
    mutable std::mutex mutex;
    std::vector<int> free; // indices, used last-in first-out so the same pages stay warm

    // Takes the mutex itself, so a caller must not already hold it.
    void give(int index) {
        std::lock_guard lock(mutex);
        free.push_back(index);
    }
};

namespace {

// What an image of a segment carries to give the segment back.
struct ImageLease {
    std::shared_ptr<ShmFrameRing::Pool> pool;
    int index;
};

// Qt calls this once, when the last copy of the image goes. The lease is deleted after give() has
// unlocked, since it may hold the last reference to the pool and its mutex.
void releaseLease(void* info) {
    auto* lease = static_cast<ImageLease*>(info);
    lease->pool->give(lease->index);
    delete lease;
}

} // namespace

namespace {

Result<std::unique_ptr<ShmSegment>> touchedSegment(const std::shared_ptr<XcbConnection>& conn, std::size_t bytes) {
    auto segment = ShmSegment::create(conn, bytes);
    if (!segment)
        return fail(segment.error());
    // Fault every page in now rather than in the middle of a recording.
    std::memset((*segment)->data(), 0, bytes);
    return segment;
}

} // namespace

Result<std::unique_ptr<ShmFrameRing>> ShmFrameRing::create(std::shared_ptr<XcbConnection> conn, std::size_t segmentBytes,
                                                          int count) {
    auto pool = std::make_shared<Pool>();
    pool->conn = conn;
    pool->segmentBytes = segmentBytes;
    for (int i = 0; i < count; ++i) {
        auto segment = touchedSegment(conn, segmentBytes);
        if (!segment)
            return fail(segment.error());
        pool->segments.push_back(std::move(*segment));
    }
    // Pushed from high to low so that the first acquire() takes index 0: a count of 3 stores 2, 1,
    // 0 and the back is taken first.
    for (int i = count - 1; i >= 0; --i)
        pool->free.push_back(i);
    return std::unique_ptr<ShmFrameRing>(new ShmFrameRing(std::move(pool)));
}

ShmFrameRing::~ShmFrameRing() = default;

std::optional<ShmFrameRing::Slot> ShmFrameRing::acquire() {
    std::lock_guard lock(m_pool->mutex);
    if (m_pool->free.empty())
        return std::nullopt;
    const int index = m_pool->free.back();
    m_pool->free.pop_back();
    return Slot(m_pool, index);
}

std::optional<ShmFrameRing::Slot> ShmFrameRing::acquireGrowing(int most) {
    if (auto slot = acquire())
        return slot;
    // acquire() has released the mutex by now, and it is not recursive. It stays held while the
    // segment is made, so slots and images being returned wait meanwhile.
    std::lock_guard lock(m_pool->mutex);
    if (int(m_pool->segments.size()) >= most)
        return std::nullopt;
    auto segment = touchedSegment(m_pool->conn, m_pool->segmentBytes);
    if (!segment)
        return std::nullopt;
    // The new index skips the free list and leaves with the slot: with 3 segments before, it is 3.
    // It joins the list when it is given back.
    m_pool->segments.push_back(std::move(*segment));
    return Slot(m_pool, int(m_pool->segments.size()) - 1);
}

std::size_t ShmFrameRing::segmentBytes() const { return m_pool->segmentBytes; }

QImage ShmFrameRing::toImage(Slot slot, QSize size, int stride, QImage::Format format) {
    // Read before the pool is moved out of the slot, because data() goes through it.
    std::uint8_t* data = slot.data();
    auto* lease = new ImageLease{std::move(slot.m_pool), slot.m_index};
    // Keeps the slot's destructor from giving back a segment that the image now holds.
    slot.m_index = -1;
    return QImage(data, size.width(), size.height(), stride, format, releaseLease, lease);
}

int ShmFrameRing::capacity() const {
    std::lock_guard lock(m_pool->mutex);
    return static_cast<int>(m_pool->segments.size());
}

int ShmFrameRing::freeCount() const {
    std::lock_guard lock(m_pool->mutex);
    return static_cast<int>(m_pool->free.size());
}

ShmFrameRing::Slot::Slot(Slot&& other) noexcept : m_pool(std::move(other.m_pool)), m_index(other.m_index) {
    other.m_index = -1;
}

ShmFrameRing::Slot& ShmFrameRing::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // The segment held until now goes back first, or its index would be lost to the ring.
        if (m_pool && m_index >= 0)
            m_pool->give(m_index);
        m_pool = std::move(other.m_pool);
        m_index = other.m_index;
        other.m_index = -1;
    }
    return *this;
}

ShmFrameRing::Slot::~Slot() {
    if (m_pool && m_index >= 0)
        m_pool->give(m_index);
}

// Under the lock: acquireGrowing() may be adding a segment to the list meanwhile.
const ShmSegment& ShmFrameRing::Slot::segment() const {
    std::lock_guard lock(m_pool->mutex);
    // The reference stays good after the unlock: a growing list moves the owning pointers, not the
    // segments they point to.
    return *m_pool->segments[std::size_t(m_index)];
}
std::uint8_t* ShmFrameRing::Slot::data() const { return segment().data(); }

} // namespace vesk::x11
