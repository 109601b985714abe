// The test desktop's go-between for the portal backend: xdg-desktop-portal-wlr 0.7.0
// refuses to start a screen cast unless the compositor's screen copy also offers each
// frame as a DMA-BUF, which a compositor rendering in software (pixman, no DRM render
// node, as on the test machines) never does, although the shared-memory copy it does
// offer is all the backend uses there: without a GPU the backend has no GBM device and
// asks PipeWire for shared memory only. Later releases of the backend drop the check.
//
// This relays one Wayland socket to another, client by client, passing every message and
// file descriptor through unchanged, except that a screen copy frame's "buffer_done"
// that came without a "linux_dmabuf" event gets one first, with the frame's shared-memory
// format and size. The frames themselves are the compositor's, copied into the backend's
// shared memory as before.
//
//   vesk_wayland_screencopy_adapter <socket to listen on> <compositor's socket>
//
// It prints "ready" once it listens, and runs until killed.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kDisplayId = 1;
constexpr std::uint16_t kGetRegistry = 1;     // wl_display
constexpr std::uint16_t kBind = 0;            // wl_registry
constexpr std::uint16_t kCaptureOutput = 0;   // zwlr_screencopy_manager_v1
constexpr std::uint16_t kCaptureRegion = 1;
constexpr std::uint16_t kFrameBuffer = 0;     // zwlr_screencopy_frame_v1 events
constexpr std::uint16_t kFrameLinuxDmabuf = 5;
constexpr std::uint16_t kFrameBufferDone = 6;
constexpr int kMaxFds = 28;

// wl_shm's two formats that are not DRM fourcc codes.
std::uint32_t drmFormat(std::uint32_t shm) {
    if (shm == 0)
        return 0x34325241; // ARGB8888
    if (shm == 1)
        return 0x34325258; // XRGB8888
    return shm;
}

int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

struct Frame {
    std::uint32_t format = 0, width = 0, height = 0;
    bool buffer = false, dmabuf = false;
};

// One client and its own connection to the compositor.
class Relay {
public:
    Relay(int client, int server) : m_fd{client, server} {}
    ~Relay() {
        for (int fd : m_fd)
            ::close(fd);
        for (auto& queue : m_fds)
            for (int fd : queue)
                ::close(fd);
    }
    int fd(int side) const { return m_fd[side]; }

    // Reads what side `from` sent and passes it on; false once either end is gone.
    bool pump(int from) {
        std::uint8_t data[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd[from], &msg, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            return n < 0 && errno == EINTR;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                const int count = int((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
                const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
                m_fds[from].insert(m_fds[from].end(), fds, fds + count);
            }
        m_pending[from].insert(m_pending[from].end(), data, data + n);
        std::vector<std::uint8_t> out;
        std::size_t at = 0;
        while (m_pending[from].size() - at >= 8) {
            const std::uint8_t* m = m_pending[from].data() + at;
            const std::uint32_t size = word(m, 1) >> 16;
            if (size < 8 || m_pending[from].size() - at < size)
                break;
            if (from == 0)
                request(m, size);
            else
                event(m, size, out);
            out.insert(out.end(), m, m + size);
            at += size;
        }
        m_pending[from].erase(m_pending[from].begin(), m_pending[from].begin() + std::ptrdiff_t(at));
        return send(1 - from, out, m_fds[from]);
    }

private:
    static std::uint32_t word(const std::uint8_t* m, std::size_t i) {
        std::uint32_t v;
        std::memcpy(&v, m + 4 * i, 4);
        return v;
    }

    // What the client creates that matters here: registries, the screen copy manager
    // and its frames.
    void request(const std::uint8_t* m, std::uint32_t size) {
        const std::uint32_t id = word(m, 0);
        const std::uint16_t opcode = word(m, 1) & 0xffff;
        if (id == kDisplayId && opcode == kGetRegistry && size >= 12) {
            m_registries.insert(word(m, 2));
        } else if (m_registries.contains(id) && opcode == kBind && size >= 16) {
            const std::uint32_t length = word(m, 3);
            const std::size_t padded = (length + 3) & ~3u;
            if (16 + padded + 8 > size)
                return;
            const std::string interface(reinterpret_cast<const char*>(m + 16), length ? length - 1 : 0);
            if (interface == "zwlr_screencopy_manager_v1")
                m_managers.insert(word(m, 4 + padded / 4 + 1));
        } else if (m_managers.contains(id) && (opcode == kCaptureOutput || opcode == kCaptureRegion) && size >= 12) {
            m_frames[word(m, 2)] = Frame{};
        }
    }

    void event(const std::uint8_t* m, std::uint32_t size, std::vector<std::uint8_t>& out) {
        const std::uint32_t id = word(m, 0);
        auto frame = m_frames.find(id);
        if (frame == m_frames.end())
            return;
        const std::uint16_t opcode = word(m, 1) & 0xffff;
        if (opcode == kFrameBuffer && size >= 24) {
            frame->second = Frame{drmFormat(word(m, 2)), word(m, 3), word(m, 4), true, frame->second.dmabuf};
        } else if (opcode == kFrameLinuxDmabuf) {
            frame->second.dmabuf = true;
        } else if (opcode == kFrameBufferDone && frame->second.buffer && !frame->second.dmabuf) {
            const std::uint32_t injected[] = {id, (20u << 16) | kFrameLinuxDmabuf, frame->second.format, frame->second.width,
                                              frame->second.height};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(injected);
            out.insert(out.end(), bytes, bytes + sizeof injected);
        }
    }

    bool send(int to, const std::vector<std::uint8_t>& bytes, std::deque<int>& fds) {
        std::size_t sent = 0;
        while (sent < bytes.size() || !fds.empty()) {
            if (sent == bytes.size())
                return true; // descriptors wait for the bytes of the message that carries them
            iovec iov{const_cast<std::uint8_t*>(bytes.data() + sent), bytes.size() - sent};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
            const int count = int(std::min<std::size_t>(fds.size(), kMaxFds));
            if (count > 0) {
                msg.msg_control = control;
                msg.msg_controllen = CMSG_SPACE(sizeof(int) * count);
                cmsghdr* c = CMSG_FIRSTHDR(&msg);
                c->cmsg_level = SOL_SOCKET;
                c->cmsg_type = SCM_RIGHTS;
                c->cmsg_len = CMSG_LEN(sizeof(int) * count);
                int* slots = reinterpret_cast<int*>(CMSG_DATA(c));
                for (int i = 0; i < count; ++i)
                    slots[i] = fds[std::size_t(i)];
            }
            const ssize_t n = ::sendmsg(m_fd[to], &msg, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return false;
            }
            for (int i = 0; i < count; ++i) {
                ::close(fds.front());
                fds.pop_front();
            }
            sent += std::size_t(n);
        }
        return true;
    }

    int m_fd[2];
    std::vector<std::uint8_t> m_pending[2];
    std::deque<int> m_fds[2];
    std::set<std::uint32_t> m_registries, m_managers;
    std::map<std::uint32_t, Frame> m_frames;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <listen socket> <compositor socket>\n", argv[0]);
        return 2;
    }
    const std::string compositor = argv[2];
    // Listening before the socket appears under its name, so a client that finds it can
    // connect at once.
    const std::string path = argv[1];
    const std::string pending = path + ".pending";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", pending.c_str());
    ::unlink(pending.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0 ||
        ::rename(pending.c_str(), path.c_str()) != 0) {
        std::perror("listen");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<std::unique_ptr<Relay>> relays;
    while (true) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto& r : relays) {
            fds.push_back({r->fd(0), POLLIN, 0});
            fds.push_back({r->fd(1), POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        const std::size_t polled = relays.size();
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connectTo(compositor) : -1;
            if (server >= 0)
                relays.push_back(std::make_unique<Relay>(client, server));
            else if (client >= 0)
                ::close(client);
        }
        std::vector<bool> gone(relays.size(), false);
        for (std::size_t i = 0; i < polled; ++i)
            for (int side = 0; side < 2; ++side) {
                const short ev = fds[1 + 2 * i + std::size_t(side)].revents;
                if (!gone[i] && (ev & (POLLIN | POLLHUP | POLLERR)) && !relays[i]->pump(side))
                    gone[i] = true;
            }
        for (std::size_t i = relays.size(); i-- > 0;)
            if (gone[i])
                relays.erase(relays.begin() + std::ptrdiff_t(i));
    }
}
