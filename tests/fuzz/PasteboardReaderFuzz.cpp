// Feeds arbitrary clipboard contents to the paste reader: any mix of the flavours it
// reads (file lists, the file managers' copied files, text, and every image type), each
// with arbitrary bytes. Whatever comes back must be a picture within the pixel limits.
//
// Input: records of one type byte, a two-byte length (little endian) and that many
// bytes, until the data ends.

#include "FuzzSupport.h"
#include "editor/canvas/PasteboardReader.h"
#include "foundation/InputLimits.h"

#include <QMimeData>

#include <array>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<const char*, 9> kTypes{
        "text/uri-list", "x-special/gnome-copied-files", "text/plain", "image/png", "image/tiff",
        "image/jpeg", "image/webp", "image/bmp", "application/x-qt-image"};
    QMimeData mime;
    std::size_t at = 0;
    while (at + 3 <= size) {
        const char* type = kTypes[data[at] % kTypes.size()];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (std::size_t(data[at + 2]) << 8), size - at - 3);
        mime.setData(QString::fromLatin1(type),
                     QByteArray(reinterpret_cast<const char*>(data + at + 3), qsizetype(length)));
        at += 3 + length;
    }
    const auto image = vesk::PasteboardReader::readImage(mime);
    if (!image)
        return 0;
    if (image->isNull() || !vesk::checkedPixelSize(image->width(), image->height()))
        vesk::fuzz::failCheck("the reader returned a picture outside the limits");
    return 0;
}
