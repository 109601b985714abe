// Feeds arbitrary bytes to the reader of the update feed. Whatever it accepts must name
// an HTTPS address with a host and no credentials, since that address is fetched next.

#include "FuzzSupport.h"
#include "update/installer/AppInstaller.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray feed(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto enclosure = vesk::AppInstaller::parseEnclosure(feed);
    if (enclosure && !vesk::AppInstaller::isAllowedDownloadURL(enclosure->url))
        vesk::fuzz::failCheck("an enclosure with an address the downloader must refuse", enclosure->url.toString());
    return 0;
}
