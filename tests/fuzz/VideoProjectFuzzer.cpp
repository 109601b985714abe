// Feeds arbitrary bytes to the video project reader. A project that loads must write
// again (unless the pretty text outgrows the cap) and load back as the same document,
// so that an autosave can never turn a readable project into an unreadable one.

#include "FuzzSupport.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/Error.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto doc = vesk::VeskVideoDocument::loadFromBytes(input);
    if (!doc)
        return 0;
    const auto bytes = doc->encoded();
    if (!bytes) {
        if (bytes.error() == vesk::FileError::writeOutOfSpace())
            return 0;
        vesk::fuzz::failCheck("a loaded project could not be written:", bytes.error().description);
    }
    const auto back = vesk::VeskVideoDocument::loadFromBytes(*bytes);
    if (!back)
        vesk::fuzz::failCheck("a written project could not be loaded:", back.error().description);
    if (!(*back == *doc))
        vesk::fuzz::failCheck("a written project loads as another document");
    return 0;
}
