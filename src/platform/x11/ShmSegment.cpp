/*
 * Creates a System V segment, maps it into this process and attaches it to the X server by its
 * kernel id. The object holds the connection, so the detach at the end still has one to go
 * through.
 */
#include "platform/x11/ShmSegment.h"

#include "platform/x11/XcbConnection.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace vesk::x11 {

Result<std::unique_ptr<ShmSegment>> ShmSegment::create(std::shared_ptr<XcbConnection> conn, std::size_t size) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return fail(posixError(errno));
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        // Saved first, because shmctl may overwrite errno.
        const int err = errno;
        shmctl(id, IPC_RMID, nullptr);
        return fail(posixError(err));
    }
    // Owned before the server is asked, so a refused attach still unmaps the memory. m_seg is 0
    // until then, and the destructor sends no detach.
    std::unique_ptr<ShmSegment> seg(new ShmSegment(conn, static_cast<std::uint8_t*>(addr), size));
    xcb_connection_t* c = conn->get();
    const xcb_shm_seg_t serverId = xcb_generate_id(c);
    auto attached = conn->check(xcb_shm_attach_checked(c, serverId, static_cast<std::uint32_t>(id), 0),
                                QStringLiteral("ShmAttach"));
    // Both sides hold the segment now (or the server never will): let the kernel drop it
    // when the last one lets go.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached)
        return fail(attached.error());
    seg->m_seg = serverId;
    return seg;
}

ShmSegment::ShmSegment(std::shared_ptr<XcbConnection> conn, std::uint8_t* data, std::size_t size)
    : m_conn(std::move(conn)), m_data(data), m_size(size) {}

ShmSegment::~ShmSegment() {
    if (m_seg) {
        xcb_shm_detach(m_conn->get(), m_seg);
        // xcb buffers requests, so without the flush the detach could wait unsent.
        xcb_flush(m_conn->get());
    }
    shmdt(m_data);
}

} // namespace vesk::x11
