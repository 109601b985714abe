// Feeds arbitrary bytes to the image project reader, then opens the project the way the
// editor does: base image, then every layer in order. A project that loads must write
// again (unless it outgrows the cap, its escaped slashes being longer) and load back
// as the same document.

#include "FuzzSupport.h"
#include "documents/LayerCodec.h"
#include "documents/VeskDocument.h"
#include "foundation/Error.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto doc = vesk::VeskDocument::loadFromBytes(input);
    if (!doc)
        return 0;
    (void)doc->decodeBaseImage();
    for (const vesk::AnyCodableLayer& entry : doc->layers)
        if (!vesk::LayerCodec::decode(entry.type, entry.data))
            break;

    const auto bytes = doc->encoded();
    if (!bytes) {
        if (bytes.error() == vesk::FileError::writeOutOfSpace())
            return 0;
        vesk::fuzz::failCheck("a loaded project could not be written:", bytes.error().description);
    }
    const auto back = vesk::VeskDocument::loadFromBytes(*bytes);
    if (!back)
        vesk::fuzz::failCheck("a written project could not be loaded:", back.error().description);
    if (!(*back == *doc))
        vesk::fuzz::failCheck("a written project loads as another document");
    return 0;
}
