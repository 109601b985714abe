#include "documents/ProjectFile.h"

#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"

#include <nlohmann/json.hpp>

namespace vesk::ProjectFile {

Result<QByteArray> encode(const nlohmann::json& tree, JsonStyle style, qint64 cap) {
    auto text = writeJSON(tree, style);
    if (!text)
        return std::unexpected<Error>(text.error());
    if (text->size() > cap)
        return std::unexpected<Error>(FileError::writeOutOfSpace());
    // The written text parses back to exactly this tree (the writer's round trip is
    // fuzzed), so the tree is checked rather than a second parse of a file that may be
    // hundreds of megabytes.
    if (auto check = validateJSONTree(tree); !check)
        return std::unexpected<Error>(check.error());
    return text;
}

Result<nlohmann::json> parse(const QByteArray& bytes, qint64 cap) {
    if (bytes.size() > cap)
        return std::unexpected<Error>(FileError::readCorruptFile());
    // The parser ends the text at a NUL and reads nothing after it; a project never holds
    // one (JSON has no place for it), and whatever stood behind it would be a second text
    // that readers of only the file's tail, such as the library's, would take for the
    // project's.
    if (bytes.contains('\0'))
        return std::unexpected<Error>(FileError::readCorruptFile());
    auto tree = parseJSON(bytes);
    if (!tree)
        return std::unexpected<Error>(tree.error());
    if (auto check = validateJSONTree(*tree); !check)
        return std::unexpected<Error>(check.error());
    return tree;
}

} // namespace vesk::ProjectFile
