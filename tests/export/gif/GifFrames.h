#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace vesk::test {

// A GIF as a viewer shows it: each frame composited over the ones before (Qt's reader),
// with its delay in milliseconds.
struct DecodedGif {
    std::vector<QImage> frames;
    std::vector<int> delaysMs;
    int loopCount = -2; // QImageReader's answer
    QByteArray bytes;
    bool hasLoopExtension() const { return bytes.contains("NETSCAPE2.0"); }
};
DecodedGif decodeGif(const QString& path);

} // namespace vesk::test
