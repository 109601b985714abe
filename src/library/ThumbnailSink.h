#pragma once

#include <QImage>
#include <QString>

namespace vesk {

// Where the main window sends what it learns about an entry's thumbnail after saving its
// project: the thumbnail cache implements it. GUI thread.
class ThumbnailSink {
public:
    virtual ~ThumbnailSink() = default;
    // The entry's picture is stale; drop what is kept of it.
    virtual void invalidate(const QString& entryId) = 0;
    // The entry's new picture, made from its flattened edit.
    virtual void store(const QImage& image, const QString& entryId) = 0;
};

} // namespace vesk
