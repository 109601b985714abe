#pragma once

#include "foundation/Error.h"

#include <xcb/shm.h>

#include <cstddef>
#include <memory>

namespace vesk::x11 {

class XcbConnection;

// A System V shared-memory segment attached to this process and to the X server. The
// segment is marked for removal as soon as both sides hold it, so it cannot outlive the
// process; the destructor detaches it from the server and from us.
class ShmSegment {
public:
    static Result<std::unique_ptr<ShmSegment>> create(std::shared_ptr<XcbConnection> conn, std::size_t size);
    ~ShmSegment();
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    xcb_shm_seg_t serverId() const { return m_seg; }

private:
    ShmSegment(std::shared_ptr<XcbConnection> conn, std::uint8_t* data, std::size_t size);

    std::shared_ptr<XcbConnection> m_conn;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    xcb_shm_seg_t m_seg = 0;
};

} // namespace vesk::x11
