// Feeds arbitrary bytes to the reading road of the debug-log files: the strict snapshot
// decode, then the cleaning of its log text. Whatever decodes must come back from its own
// encoding unchanged, and the cleaned text must be ASCII within the log tail limit and
// stay as it is when cleaned again.

#include "FuzzSupport.h"
#include "support/debuglog/DebugLogSnapshot.h"
#include "support/debuglog/DebugReportAPI.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    // The raw bytes as a log text too: the rules see every kind of line, not only JSON.
    const QString raw = QString::fromUtf8(bytes);
    for (const QString& text : {raw}) {
        const QString prepared = vesk::DebugReportAPI::prepareLogs(text);
        if (prepared.toUtf8().size() > vesk::DebugReportAPI::kLogTailLimit)
            vesk::fuzz::failCheck("prepared text over the log tail limit");
        for (QChar c : prepared)
            if (c.unicode() > 0x7F)
                vesk::fuzz::failCheck("prepared text not ASCII");
        if (vesk::DebugReportAPI::prepareLogs(prepared) != prepared)
            vesk::fuzz::failCheck("cleaning twice changes the text");
        const auto body = vesk::DebugReportAPI::encodeRequestBody(prepared, QStringLiteral("0.1.0 (Build 1)"));
        if (body && body->size() > vesk::DebugReportAPI::kMaxRequestBody)
            vesk::fuzz::failCheck("request body over its limit");
    }

    const auto snapshot = vesk::DebugLogSnapshot::decode(bytes);
    if (!snapshot)
        return 0;
    const auto back = vesk::DebugLogSnapshot::decode(snapshot->encode());
    if (!back || *back != *snapshot)
        vesk::fuzz::failCheck("an encoded snapshot does not decode to itself");
    (void)vesk::DebugReportAPI::prepareLogs(snapshot->logs);
    return 0;
}
