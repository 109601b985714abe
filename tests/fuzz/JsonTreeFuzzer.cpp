// Feeds arbitrary bytes through the reading road of every stored document: the limited
// parse, then the tree walk. Whatever parses must also write and read back unchanged,
// in both written styles, so the writer is exercised on every tree the fuzzer reaches.

#include "FuzzSupport.h"
#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tree = vesk::parseJSON(QByteArrayView(data, qsizetype(size)));
    if (!tree)
        return 0;
    (void)vesk::validateJSONTree(*tree);

    for (vesk::JsonStyle style : {vesk::JsonStyle::compact, vesk::JsonStyle::pretty}) {
        // Parsed text never holds a value without JSON text (no NaN, only UTF-8).
        const auto text = vesk::writeJSON(*tree, style);
        if (!text)
            vesk::fuzz::failCheck("a parsed tree could not be written");
        const auto back = vesk::parseJSON(*text);
        if (!back)
            vesk::fuzz::failCheck("written text does not parse");
        if (*back != *tree)
            vesk::fuzz::failCheck("written text parses to another tree");
    }
    return 0;
}
