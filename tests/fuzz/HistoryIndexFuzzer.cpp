// Feeds arbitrary bytes to the library index reader, which decodes entries straight from
// the parser's events. Its answer must equal that of a plain reading of the parsed tree
// (the reference below: the limited tree parser and the field reader of stored records),
// element by element. The accepted entries must then write (the acceptance rules leave
// no value without a JSON form) and read back as the same list, and accepting that list
// again must keep every entry, so one load-and-save never loses or changes an entry.

#include "FuzzSupport.h"
#include "foundation/JsonParser.h"
#include "foundation/coding/JsonForms.h"
#include "foundation/coding/JsonObjectReader.h"
#include "library/HistoryIndex.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace {

using json = nlohmann::json;
using namespace vesk;

Result<QStringList> readTags(const json& value, const QString& path) {
    if (!value.is_array())
        return fail(FileError::readCorruptFile());
    QStringList tags;
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto tag = JsonForms::string(value[i], path);
        if (!tag)
            return fail(tag.error());
        tags << *tag;
    }
    return tags;
}

Result<QDateTime> readDate(const json& value, const QString& path) {
    auto text = JsonForms::string(value, path);
    if (!text)
        return fail(text.error());
    auto date = HistoryIndex::parseDate(*text);
    if (!date)
        return fail(FileError::readCorruptFile());
    return *date;
}

std::optional<HistoryIndex::Decoded> referenceDecode(QByteArrayView bytes) {
    auto root = parseJSON(bytes);
    if (!root || !root->is_array())
        return std::nullopt;
    HistoryIndex::Decoded decoded;
    for (const json& element : *root) {
        JsonObjectReader in(element);
        HistoryEntry entry;
        entry.id = in.string("id");
        entry.filename = in.string("filename");
        entry.thumbnailName = in.string("thumbnailName");
        entry.mode = in.string("mode");
        entry.createdAt = in.requiredValue<QDateTime>("createdAt", readDate);
        entry.widthPx = in.integer("widthPx");
        entry.heightPx = in.integer("heightPx");
        entry.tags = in.requiredValue<QStringList>("tags", readTags);
        entry.mediaType = in.optionalString("mediaType").value_or(QStringLiteral("image"));
        entry.durationSec = in.optionalNumber("durationSec");
        entry.hasVeskSidecar = in.optionalBoolean("hasVeskSidecar").value_or(false);
        entry.saveTargetPath = in.optionalString("saveTargetPath");
        entry.webcamFileName = in.optionalString("webcamFileName");
        if (in.ok())
            decoded.entries.push_back(std::move(entry));
        else
            ++decoded.undecodable;
    }
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const auto decoded = HistoryIndex::decode(input);
    const auto reference = referenceDecode(input);
    if (decoded.has_value() != reference.has_value())
        fuzz::failCheck(decoded ? "read an index the tree reading refuses" : "refused an index the tree reading reads");
    if (!decoded)
        return 0;
    if (decoded->undecodable != reference->undecodable || decoded->entries != reference->entries)
        fuzz::failCheck("read other entries than the tree reading");

    // A folder that does not exist: names resolve as written, nothing on disk is read.
    const QString folder = QStringLiteral("/nonexistent-vesk-library");
    const auto accepted = filterValidIndexEntries(decoded->entries, folder);
    const auto bytes = HistoryIndex::encode(accepted);
    if (!bytes)
        fuzz::failCheck("accepted entries could not be written:", bytes.error().description);
    const auto back = HistoryIndex::decode(*bytes);
    if (!back)
        fuzz::failCheck("a written index could not be read");
    if (back->undecodable != 0 || back->entries != accepted)
        fuzz::failCheck("a written index reads as another list");
    if (filterValidIndexEntries(back->entries, folder).size() != accepted.size())
        fuzz::failCheck("an accepted entry was refused after a round trip");
    return 0;
}
