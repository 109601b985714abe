/*
 * Reads a GIF's raw bytes, then has Qt decode frame after frame until one comes back null; a file
 * that cannot be opened gives empty bytes and no frames.
 */
#include "GifFrames.h"

#include <QFile>
#include <QImageReader>

namespace vesk::test {

DecodedGif decodeGif(const QString& path) {
    DecodedGif gif;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        gif.bytes = file.readAll();
    QImageReader reader(path, "gif");
    gif.loopCount = reader.loopCount();
    for (;;) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        // The delay after the frame just read.
        const int delay = reader.nextImageDelay();
        gif.frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        gif.delaysMs.push_back(delay);
    }
    return gif;
}

} // namespace vesk::test
