// Feeds arbitrary bytes, as the query of a recording link, through QUrlQuery into the
// parser of a link's recording options. It must never fail, and what it gives must be
// usable as it stands: a webcam scale finite within 0.1 ... 0.4, a frame rate from the
// recorder's list, and auto start whenever direct start is set.

#include "FuzzSupport.h"
#include "capture/RecordingDeepLinkConfig.h"
#include "recording/values/RecordingBitRate.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte is the direct-start argument; the rest is the query text.
    const bool directArgument = data[0] & 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    vesk::RecordingDeepLinkConfig::QueryItems items;
    for (const auto& [name, value] : QUrlQuery(text).queryItems(QUrl::FullyDecoded))
        items.append({name, value});
    const vesk::RecordingDeepLinkConfig c = vesk::RecordingDeepLinkConfig::fromQueryItems(items, directArgument);

    if (c.webcamScale && (!std::isfinite(*c.webcamScale) || *c.webcamScale < 0.1 || *c.webcamScale > 0.4))
        vesk::fuzz::failCheck("a webcam scale outside 0.1 ... 0.4 for", text.left(200));
    if (c.fps && std::ranges::find(vesk::supportedFrameRates(), *c.fps) == vesk::supportedFrameRates().end())
        vesk::fuzz::failCheck("a frame rate outside the list for", text.left(200));
    if (c.directStart && !c.autoStart)
        vesk::fuzz::failCheck("direct start without auto start for", text.left(200));
    if (directArgument && !c.directStart)
        vesk::fuzz::failCheck("a direct recording that does not start directly for", text.left(200));
    if (c.selectedMicDeviceId && !c.selectedMicDeviceSpecified)
        vesk::fuzz::failCheck("a microphone device without its key for", text.left(200));
    return 0;
}
