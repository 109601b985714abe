#pragma once

#include <QSize>

#include <cstdint>
#include <memory>

struct AVFrame;

namespace vesk::media {

class YuvPictureStorage;

// One picture as the export's encoder takes it: 8 bits a sample, 4:2:0 (three planes: luma,
// then the two half-size chroma planes), BT.709 limited range. The pixels are shared
// between copies and freed with the last one. A picture is either the decoder's own
// output, held and only read, or one made by a YuvPicturePool, which its owner may write
// before sharing it. Any thread; a picture is written by one thread at a time.
class YuvPicture {
public:
    YuvPicture() = default;

    bool isNull() const { return !m_storage; }
    QSize size() const;
    const std::uint8_t* plane(int index) const;
    int stride(int index) const;
    // Null for a picture of the decoder's, which must never be written.
    std::uint8_t* writablePlane(int index);
    // The bytes the picture's planes take, for budgets.
    std::int64_t sizeInBytes() const;

    // The media layer's view: the frame holding the planes.
    const AVFrame* frame() const;
    // A picture over a reference to `frame` (its data is not copied); null when memory ran out.
    static YuvPicture referencing(const AVFrame* frame);

private:
    friend class YuvPicturePool;
    explicit YuvPicture(std::shared_ptr<YuvPictureStorage> storage) : m_storage(std::move(storage)) {}
    std::shared_ptr<YuvPictureStorage> m_storage;
};

class YuvPicturePoolState;

// Pictures of one size, their memory reused once the last copy of a picture is gone, and
// given back to the system when the pool and every picture taken from it are gone (mapped
// memory of its own, not the allocator's heap, which would keep it). Thread-safe.
class YuvPicturePool {
public:
    explicit YuvPicturePool(QSize size);
    ~YuvPicturePool();
    YuvPicturePool(const YuvPicturePool&) = delete;
    YuvPicturePool& operator=(const YuvPicturePool&) = delete;

    QSize size() const;
    // A picture whose pixels are whatever they were; null when memory ran out or the size
    // is not even.
    YuvPicture take();

private:
    std::shared_ptr<YuvPicturePoolState> m_state;
};

} // namespace vesk::media
