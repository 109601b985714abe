/*
 * Captures pictures from a V4L2 camera through libv4l2 and hands the newest one to a callback.
 * open negotiates format and size and maps the driver's buffers; start queues them all, turns the
 * stream on and launches a thread. That thread waits in run for a frame or the stop event,
 * converts the newest frame and gives its buffer back to the driver. stop wakes and joins the
 * thread before it touches the state they share, so that state needs no lock.
 */
#include "platform/v4l2/V4l2Camera.h"

#include "platform/v4l2/V4l2Error.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vesk::v4l2 {
namespace {

constexpr std::uint32_t kBufferCount = 4;

// Repeats a call that a signal interrupted. Other errors come back with errno set, including the
// EAGAIN by which run learns that no more frames are ready.
int xioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = v4l2_ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The size to ask for: `wanted` when listed, else the smallest listed that covers it,
// else the largest; `wanted` itself when the camera lists nothing (the driver then
// adjusts what it is asked).
QSize chooseSize(int fd, std::uint32_t fourcc, QSize wanted) {
    std::vector<QSize> sizes;
    // The driver lists sizes by index and fails past the last one, which ends the loop.
    for (std::uint32_t i = 0;; ++i) {
        v4l2_frmsizeenum size{};
        size.index = i;
        size.pixel_format = fourcc;
        if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(int(size.discrete.width), int(size.discrete.height));
        } else {
            // A range is described by a single entry, so the wanted size is clamped into it:
            // 4000x3000 in a range up to 1920x1080 gives 1920x1080. The range's step is not
            // applied here; open uses the size that the driver reports back.
            const auto& s = size.stepwise;
            const auto clamp = [](int v, std::uint32_t lo, std::uint32_t hi) { return std::clamp(v, int(lo), int(hi)); };
            return QSize(clamp(wanted.width(), s.min_width, s.max_width), clamp(wanted.height(), s.min_height, s.max_height));
        }
    }
    if (sizes.empty())
        return wanted;
    if (std::ranges::find(sizes, wanted) != sizes.end())
        return wanted;
    const auto area = [](QSize s) { return std::int64_t(s.width()) * s.height(); };
    std::optional<QSize> covering;
    // With 1280x720 wanted and 640x480, 1920x1080 and 1280x960 listed, the last two cover it and
    // 1280x960 wins with the smaller area.
    for (QSize s : sizes)
        if (s.width() >= wanted.width() && s.height() >= wanted.height() && (!covering || area(s) < area(*covering)))
            covering = s;
    if (covering)
        return *covering;
    // Nothing covers the wanted size: with only 640x480 and 800x600 listed, 800x600 is taken.
    return *std::ranges::max_element(sizes, {}, area);
}

} // namespace

Result<std::unique_ptr<V4l2Camera>> V4l2Camera::open(const QString& node, QSize wanted) {
    // Each early return below destroys this object, and its destructor unmaps the buffers mapped
    // so far and closes the descriptor.
    std::unique_ptr<V4l2Camera> camera(new V4l2Camera());
    camera->m_node = node;
    // Non-blocking, so that run can dequeue until EAGAIN instead of hanging once the ready frames
    // are used up.
    camera->m_fd = v4l2_open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (camera->m_fd < 0)
        return fail(V4l2Error::fromErrno(errno, QStringLiteral("opening ") + node));
    const int fd = camera->m_fd;

    v4l2_capability caps{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) < 0)
        return fail(V4l2Error::fromErrno(errno, QStringLiteral("asking ") + node + QStringLiteral(" what it can do")));
    // `capabilities` covers the whole physical device, which may have several nodes; `device_caps`
    // describes this node alone, but is valid only when the flag says so.
    const std::uint32_t device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(device & V4L2_CAP_VIDEO_CAPTURE) || !(device & V4L2_CAP_STREAMING))
        return fail(V4l2Error::noUsableFormat());

    // YUYV straight from the camera when it has it; otherwise libv4l2 offers RGB24 made
    // from whatever the camera speaks.
    std::vector<std::uint32_t> formats;
    for (std::uint32_t i = 0;; ++i) {
        v4l2_fmtdesc description{};
        description.index = i;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_ENUM_FMT, &description) < 0)
            break;
        formats.push_back(description.pixelformat);
    }
    std::uint32_t fourcc = 0;
    // The order of the candidates is the preference: once YUYV has matched, RGB24 is no longer
    // considered.
    for (std::uint32_t candidate : {std::uint32_t(V4L2_PIX_FMT_YUYV), std::uint32_t(V4L2_PIX_FMT_RGB24)})
        if (!fourcc && std::ranges::find(formats, candidate) != formats.end())
            fourcc = candidate;
    if (!fourcc)
        return fail(V4l2Error::noUsableFormat());

    const QSize size = chooseSize(fd, fourcc, wanted);
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = std::uint32_t(size.width());
    format.fmt.pix.height = std::uint32_t(size.height());
    format.fmt.pix.pixelformat = fourcc;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd, VIDIOC_S_FMT, &format) < 0)
        return fail(V4l2Error::fromErrno(errno, QStringLiteral("setting the picture format of ") + node));
    // The driver may change what S_FMT asked for, so format, size and line length are taken from
    // the struct it filled in, not from the request.
    const auto chosen = V4l2FrameConverter::formatOf(format.fmt.pix.pixelformat);
    if (!chosen || format.fmt.pix.width == 0 || format.fmt.pix.height == 0)
        return fail(V4l2Error::noUsableFormat());
    camera->m_format = *chosen;
    camera->m_size = QSize(int(format.fmt.pix.width), int(format.fmt.pix.height));
    camera->m_bytesPerLine = int(format.fmt.pix.bytesperline);
    // Without a reported line length the rows are taken as unpadded: 640 pixels make 1280 bytes in
    // YUYV and 1920 in RGB24.
    if (camera->m_bytesPerLine == 0)
        camera->m_bytesPerLine = camera->m_size.width() * (*chosen == V4l2FrameConverter::Format::yuyv ? 2 : 3);

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd, VIDIOC_REQBUFS, &request) < 0)
        return fail(V4l2Error::fromErrno(errno, QStringLiteral("asking ") + node + QStringLiteral(" for buffers")));
    if (request.count < 1)
        return fail(V4l2Error::fromErrno(ENOMEM, QStringLiteral("asking ") + node + QStringLiteral(" for buffers")));
    // The driver may grant another number of buffers than asked for, so its count decides.
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) < 0)
            return fail(V4l2Error::fromErrno(errno, QStringLiteral("mapping the buffers of ") + node));
        void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        if (start == MAP_FAILED)
            return fail(V4l2Error::fromErrno(errno, QStringLiteral("mapping the buffers of ") + node));
        // Pushed in index order, so a buffer's place in m_buffers is the driver's index for it;
        // run looks frames up that way.
        camera->m_buffers.push_back({start, buffer.length});
    }
    return camera;
}

// The thread has to end first, since it reads the mapped buffers and the descriptor released here.
V4l2Camera::~V4l2Camera() {
    stop();
    for (const Buffer& buffer : m_buffers)
        v4l2_munmap(buffer.start, buffer.length);
    if (m_fd >= 0)
        v4l2_close(m_fd);
}

bool V4l2Camera::queue(std::uint32_t index) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    return xioctl(m_fd, VIDIOC_QBUF, &buffer) == 0;
}

Result<void> V4l2Camera::start(FrameCallback onFrame, EndCallback onEnd) {
    if (m_streaming)
        return {};
    // All buffers go to the driver before the stream starts, so that it has somewhere to put the
    // first frames.
    for (std::uint32_t i = 0; i < m_buffers.size(); ++i)
        if (!queue(i))
            return fail(V4l2Error::fromErrno(errno, QStringLiteral("queueing the buffers of ") + m_node));
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMON, &type) < 0)
        return fail(V4l2Error::fromErrno(errno, QStringLiteral("starting the stream of ") + m_node));
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopEvent < 0) {
        // Saved because the ioctl that turns the stream off again may overwrite errno.
        const int err = errno;
        xioctl(m_fd, VIDIOC_STREAMOFF, &type);
        return fail(V4l2Error::fromErrno(err, QStringLiteral("starting the stream of ") + m_node));
    }
    m_onFrame = std::move(onFrame);
    m_onEnd = std::move(onEnd);
    m_streaming = true;
    // Started last: run uses the stop event and both callbacks without checking them.
    m_thread = std::thread([this] { run(); });
    return {};
}

// Must not be called from onFrame or onEnd, which run on the thread joined here. It is also needed
// after onEnd: the stream still counts as running until then, and start would return without doing
// anything.
void V4l2Camera::stop() {
    if (!m_streaming)
        return;
    const std::uint64_t one = 1;
    // run never reads the event, so it stays readable and the wake-up cannot be missed, even when
    // the thread is busy with a frame.
    [[maybe_unused]] const auto written = ::write(m_stopEvent, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Besides ending the capture, this takes the buffers back from the driver, so the next start
    // can queue them all again.
    xioctl(m_fd, VIDIOC_STREAMOFF, &type);
    ::close(m_stopEvent);
    m_stopEvent = -1;
    // Cleared only after the join, when nothing can be calling them any more.
    m_onFrame = nullptr;
    m_onEnd = nullptr;
    m_streaming = false;
}

// The camera's thread.
void V4l2Camera::run() {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            m_onEnd(V4l2Error::fromErrno(errno, QStringLiteral("waiting for a frame of ") + m_node));
            return;
        }
        // Checked before the frames, so a requested stop wins over a waiting picture. It ends the
        // thread without calling onEnd, which reports failures only.
        if (fds[1].revents)
            return;
        // Everything the driver has ready; the older frames go straight back.
        std::optional<v4l2_buffer> newest;
        int failure = 0;
        for (;;) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (xioctl(m_fd, VIDIOC_DQBUF, &buffer) < 0) {
                if (errno != EAGAIN)
                    failure = errno;
                break;
            }
            // With three frames ready, the first two are queued again unseen and the third is
            // kept, so a slow callback skips frames instead of falling behind.
            if (newest)
                queue(newest->index);
            newest = buffer;
        }
        // An error state with nothing to dequeue would make poll return at once again and again,
        // so it is treated as the device being gone.
        if (!newest && !failure && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            failure = ENODEV;
        if (newest) {
            // Only monotonic stamps can be compared with monotonicNow; for others the time of
            // dequeuing stands in, which is somewhat later than the capture.
            const bool monotonic = (newest->flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            const auto time = monotonic ? std::chrono::seconds(newest->timestamp.tv_sec) +
                                              std::chrono::microseconds(newest->timestamp.tv_usec)
                                        : monotonicNow();
            if (!(newest->flags & V4L2_BUF_FLAG_ERROR) && newest->index < m_buffers.size()) {
                const Buffer& mapped = m_buffers[newest->index];
                // A frame that reports 0 bytes is taken to fill its buffer, and a larger count is
                // cut to the mapped length, so the converter is never given more than is mapped.
                const std::size_t used = std::min<std::size_t>(newest->bytesused ? newest->bytesused : mapped.length, mapped.length);
                QImage image = m_converter.convert({static_cast<const std::uint8_t*>(mapped.start), used}, m_format, m_size,
                                                   m_bytesPerLine);
                if (!image.isNull())
                    m_onFrame(std::move(image), std::chrono::duration_cast<std::chrono::nanoseconds>(time));
            }
            // Queued only after the conversion, because the driver may overwrite the buffer from
            // then on. An earlier failure is kept as the one to report.
            if (!queue(newest->index) && !failure)
                failure = errno;
        }
        // Comes after the delivery, so a good frame dequeued just before the error still reaches
        // onFrame.
        if (failure) {
            m_onEnd(V4l2Error::fromErrno(failure, QStringLiteral("reading a frame of ") + m_node));
            return;
        }
    }
}

} // namespace vesk::v4l2
