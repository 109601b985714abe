#include "foundation/ScratchImages.h"

namespace vesk {
namespace {

qint64 bytesOf(const QImage& image) { return qint64(image.bytesPerLine()) * image.height(); }

} // namespace

ScratchImages& ScratchImages::shared() {
    static ScratchImages* pool = new ScratchImages; // never destroyed: bitmaps may come back at exit
    return *pool;
}

ScratchImages::ScratchImages(qint64 budgetBytes) : m_budget(budgetBytes) {}

QImage ScratchImages::take(QSize size, QImage::Format format) {
    {
        const std::lock_guard lock(m_mutex);
        // The newest of its kind: its pages are the likeliest still in the caches.
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            if (it->size() != size || it->format() != format)
                continue;
            QImage image = std::move(*it);
            m_kept.erase(std::next(it).base());
            m_bytes -= bytesOf(image);
            return image;
        }
    }
    return QImage(size, format);
}

void ScratchImages::give(QImage image) {
    if (image.isNull() || !image.isDetached())
        return;
    const qint64 bytes = bytesOf(image);
    if (bytes < kSmallestKeptBytes || bytes > m_budget)
        return;
    // Dropped outside the lock: freeing a large bitmap unmaps its pages.
    std::deque<QImage> dropped;
    const std::lock_guard lock(m_mutex);
    while (!m_kept.empty() && m_bytes + bytes > m_budget) {
        m_bytes -= bytesOf(m_kept.front());
        dropped.push_back(std::move(m_kept.front()));
        m_kept.pop_front();
    }
    m_kept.push_back(std::move(image));
    m_bytes += bytes;
}

qint64 ScratchImages::keptBytes() const {
    const std::lock_guard lock(m_mutex);
    return m_bytes;
}

} // namespace vesk
