// Feeds arbitrary bytes through the reading road of every stored document: the limited
// parse, then the tree walk. Whatever parses must also write and read back unchanged,
// in both written styles, so the writer is exercised on every tree the fuzzer reaches.

#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failCheck(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image probe loads Qt's image plugins, which want an application object.
    static QCoreApplication app(*argc, *argv);
    // Image decoders complain about every broken header the fuzzer makes; keep the log
    // for the fuzzer's own findings.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tree = vesk::parseJSON(QByteArrayView(data, qsizetype(size)));
    if (!tree)
        return 0;
    (void)vesk::validateJSONTree(*tree);

    for (vesk::JsonStyle style : {vesk::JsonStyle::compact, vesk::JsonStyle::pretty}) {
        // Parsed text never holds a value without JSON text (no NaN, only UTF-8).
        const auto text = vesk::writeJSON(*tree, style);
        if (!text)
            failCheck("a parsed tree could not be written");
        const auto back = vesk::parseJSON(*text);
        if (!back)
            failCheck("written text does not parse");
        if (*back != *tree)
            failCheck("written text parses to another tree");
    }
    return 0;
}
