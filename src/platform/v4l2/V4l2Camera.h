#pragma once

#include "foundation/Error.h"
#include "platform/v4l2/V4l2FrameConverter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vesk::v4l2 {

// One camera, opened through libv4l2 and streamed through memory-mapped buffers.
// Opening settles the format (YUYV when the camera speaks it, else RGB24 converted by
// libv4l2) and the size nearest the one wanted: that size when listed, else the
// smallest listed that is at least as large, else the largest. Frames are read on a
// thread of the camera's own, which waits in poll on the device and on a stop signal.
// When frames come faster than they are taken, only the newest is handed on.
class V4l2Camera {
public:
    // A frame as a 32-bit image and its CLOCK_MONOTONIC time: the driver's time when it
    // stamps frames on that clock, else the time it was dequeued.
    using FrameCallback = std::function<void(QImage image, std::chrono::nanoseconds hostTime)>;
    // The device stopped streaming (unplugged, an I/O error); no frame follows.
    using EndCallback = std::function<void(const Error& error)>;

    static Result<std::unique_ptr<V4l2Camera>> open(const QString& node, QSize wanted = QSize(640, 480));
    ~V4l2Camera();
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    QSize size() const { return m_size; }

    // Starts the stream. Callbacks run on the camera's thread.
    Result<void> start(FrameCallback onFrame, EndCallback onEnd);
    // After it returns no callback runs any more.
    void stop();

private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    V4l2Camera() = default;
    void run();
    bool queue(std::uint32_t index);

    int m_fd = -1;
    int m_stopEvent = -1;
    QString m_node;
    QSize m_size;
    int m_bytesPerLine = 0;
    V4l2FrameConverter::Format m_format = V4l2FrameConverter::Format::yuyv;
    std::vector<Buffer> m_buffers;
    V4l2FrameConverter m_converter;
    FrameCallback m_onFrame;
    EndCallback m_onEnd;
    bool m_streaming = false;
    std::thread m_thread;
};

} // namespace vesk::v4l2
