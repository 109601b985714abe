// Feeds arbitrary payloads to the layer codec's reader. The input is a kind tag, a line
// break, then the payload bytes. A payload that decodes must encode again (the writer
// refuses only what no reader accepts), and what that writes must decode too: a project
// that opened once must open again after a save.

#include "FuzzSupport.h"
#include "documents/LayerCodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        return 0;
    const QString tag = QString::fromUtf8(input.left(newline));
    const auto layer = vesk::LayerCodec::decode(tag, input.mid(newline + 1));
    if (!layer)
        return 0;
    const auto stored = vesk::LayerCodec::encode(*layer);
    if (!stored)
        vesk::fuzz::failCheck("a decoded layer could not be encoded:", stored.error().description);
    const auto again = vesk::LayerCodec::decode(stored->type, stored->data);
    if (!again)
        vesk::fuzz::failCheck("an encoded layer could not be decoded:", again.error().description);
    return 0;
}
