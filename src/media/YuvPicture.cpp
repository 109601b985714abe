/*
 * Keeps each picture as an FFmpeg frame in storage shared by its copies, either wrapped around an
 * existing frame by referencing or built by a pool's take. A pool maps one buffer per picture,
 * holding all three planes, and the frame owns the reference to it. When the last copy goes, the
 * frame releases the buffer and the pool can hand it out again.
 */
#include "media/YuvPicture.h"

#include "media/MediaHandles.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <cstdint>

#include <sys/mman.h>

namespace vesk::media {

// Shared by all copies of a picture, so writable holds for each of them. It stays false for frames
// wrapped by referencing; only take sets it.
class YuvPictureStorage {
public:
    FramePtr frame;
    bool writable = false;
};

QSize YuvPicture::size() const { return m_storage ? QSize(m_storage->frame->width, m_storage->frame->height) : QSize(); }

const std::uint8_t* YuvPicture::plane(int index) const { return m_storage ? m_storage->frame->data[index] : nullptr; }

int YuvPicture::stride(int index) const { return m_storage ? m_storage->frame->linesize[index] : 0; }

std::uint8_t* YuvPicture::writablePlane(int index) {
    return m_storage && m_storage->writable ? m_storage->frame->data[index] : nullptr;
}

// Counts whole strides, padding included, and rounds chroma rows up, so 5 luma rows go with 3
// chroma rows. For 1920x1080 with strides 1920 and 960 that is 2,073,600 + 1,036,800 = 3,110,400
// bytes.
std::int64_t YuvPicture::sizeInBytes() const {
    if (!m_storage)
        return 0;
    const AVFrame* f = m_storage->frame.get();
    return std::int64_t(f->linesize[0]) * f->height + 2 * std::int64_t(f->linesize[1]) * ((f->height + 1) / 2);
}

const AVFrame* YuvPicture::frame() const { return m_storage ? m_storage->frame.get() : nullptr; }

YuvPicture YuvPicture::referencing(const AVFrame* frame) {
    auto copy = referenceFrame(frame);
    if (!copy)
        return {};
    auto storage = std::make_shared<YuvPictureStorage>();
    storage->frame = std::move(*copy);
    return YuvPicture(std::move(storage));
}

namespace {

constexpr int kAlign = 64;

int aligned(int bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

// Buffers of mapped memory: unmapped when freed, so an export's frames leave nothing
// behind in the heap.
void unmapBuffer(void* opaque, std::uint8_t* data) { ::munmap(data, reinterpret_cast<std::uintptr_t>(opaque)); }

AVBufferRef* mapBuffer(void*, size_t size) {
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    AVBufferRef* buffer = av_buffer_create(static_cast<std::uint8_t*>(memory), size, &unmapBuffer,
                                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(size)), 0);
    // No buffer exists to run unmapBuffer later, so the mapping is released by hand.
    if (!buffer)
        ::munmap(memory, size);
    return buffer;
}

} // namespace

// Pictures hold no reference to this state, yet may outlive it: FFmpeg keeps the buffer pool
// itself alive until its last buffer is returned.
class YuvPicturePoolState {
public:
    QSize size;
    int lumaStride = 0;
    int chromaStride = 0;
    AVBufferPool* pool = nullptr;
    ~YuvPicturePoolState() {
        if (pool)
            av_buffer_pool_uninit(&pool); // freed once the last picture lets go
    }
};

YuvPicturePool::YuvPicturePool(QSize size) : m_state(std::make_shared<YuvPicturePoolState>()) {
    m_state->size = size;
    // A refused size leaves pool null, which makes every take return a null picture.
    if (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2)
        return;
    // For 1282x720 the strides become 1344 and 704, so a buffer takes 967,680 + 506,880 + 64 =
    // 1,474,624 bytes. take must lay the planes out with these same strides: there the chroma
    // planes start at 967,680 and 1,221,120.
    m_state->lumaStride = aligned(size.width());
    m_state->chromaStride = aligned(size.width() / 2);
    // A little slack past the last row: vectorised readers may load a whole register there.
    const std::size_t bytes = std::size_t(m_state->lumaStride) * size.height() +
                              2 * std::size_t(m_state->chromaStride) * (size.height() / 2) + kAlign;
    m_state->pool = av_buffer_pool_init2(bytes, nullptr, &mapBuffer, nullptr);
}

YuvPicturePool::~YuvPicturePool() = default;

QSize YuvPicturePool::size() const { return m_state->size; }

YuvPicture YuvPicturePool::take() {
    if (!m_state->pool)
        return {};
    auto frame = allocFrame();
    if (!frame)
        return {};
    AVFrame* f = frame->get();
    f->buf[0] = av_buffer_pool_get(m_state->pool);
    if (!f->buf[0])
        return {};
    const QSize size = m_state->size;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = size.width();
    f->height = size.height();
    f->color_range = AVCOL_RANGE_MPEG;
    f->colorspace = AVCOL_SPC_BT709;
    f->color_primaries = AVCOL_PRI_BT709;
    f->color_trc = AVCOL_TRC_BT709;
    f->data[0] = f->buf[0]->data;
    f->data[1] = f->data[0] + std::size_t(m_state->lumaStride) * size.height();
    f->data[2] = f->data[1] + std::size_t(m_state->chromaStride) * (size.height() / 2);
    f->linesize[0] = m_state->lumaStride;
    f->linesize[1] = f->linesize[2] = m_state->chromaStride;
    f->extended_data = f->data;
    auto storage = std::make_shared<YuvPictureStorage>();
    storage->frame = std::move(*frame);
    storage->writable = true;
    return YuvPicture(std::move(storage));
}

} // namespace vesk::media
