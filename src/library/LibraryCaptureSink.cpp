#include "library/LibraryCaptureSink.h"

#include "library/HistoryStore.h"
#include "library/ImageStore.h"

namespace vesk {

LibraryCaptureSink::LibraryCaptureSink() : LibraryCaptureSink(ImageStore::shared(), HistoryStore::shared()) {}

LibraryCaptureSink::LibraryCaptureSink(const ImageStore& images, HistoryStore& history, QThreadPool* pool)
    : m_images(images), m_history(history), m_pool(pool) {}

QFuture<std::optional<QString>> LibraryCaptureSink::writeImage(const CaptureResult& result) {
    return m_images.writeAsync(result, m_pool);
}

void LibraryCaptureSink::addCapture(const CaptureResult& result, const QString& filePath) {
    m_history.addCapture(result, filePath);
}

std::optional<QString> LibraryCaptureSink::firstEntryId() const {
    if (m_history.entries().empty())
        return std::nullopt;
    return m_history.entries().front().id;
}

} // namespace vesk
