#include "foundation/InputLimits.h"

#include "foundation/Base64.h"
#include "foundation/CheckedImage.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <utility>

namespace vesk {
namespace {

using namespace InputLimits;

// Member names whose numbers are sizes in points or pixels: anything beyond a few
// thousand is an attack or corruption, not a drawing.
constexpr std::array<std::string_view, 7> kSizeKeys{
    "fontSize", "strokeWidth", "radius", "intensity", "blockSize", "backgroundPadding",
    "backgroundCornerRadius"};

// Member names that hold base64 images. They are exempt from the string limit and are
// charged against the pixel budget instead. "data" holds a layer payload in an image
// project, which is usually not an image; the probe simply passes it then.
constexpr std::array<std::string_view, 4> kImageKeys{"baseImagePNG", "data", "imagePNG", "maskPNG"};

struct KeyRange {
    std::string_view key;
    double lowest;
    double highest;
};

constexpr std::array<KeyRange, 7> kKeyRanges{{
    {"canvasAspectRatio", 0.03125, 32},
    {"shadowIntensity", 0, 1},
    {"motionBlurAmount", 0, 10},
    {"scale", 0, 4},
    {"zoomLevel", 0.01, 64},
    {"width", 0, kMaxPixelSide},
    {"height", 0, kMaxPixelSide},
}};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& keys, std::optional<std::string_view> key) {
    if (!key)
        return false;
    for (std::string_view k : keys)
        if (k == *key)
            return true;
    return false;
}

const KeyRange* rangeFor(std::optional<std::string_view> key) {
    if (!key)
        return nullptr;
    for (const KeyRange& range : kKeyRanges)
        if (range.key == *key)
            return &range;
    return nullptr;
}

bool numberPasses(const nlohmann::json& value, std::optional<std::string_view> key) {
    const double limit = contains(kSizeKeys, key) ? kMaxJSONSizeNumber : kMaxJSONNumber;
    double number = 0;
    // Integers are compared as integers so that the extremes of int64 cannot wrap.
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        number = value.get<bool>() ? 1 : 0;
        break;
    case nlohmann::json::value_t::number_integer: {
        const auto v = value.get<std::int64_t>();
        const auto l = static_cast<std::int64_t>(limit);
        if (v > l || v < -l)
            return false;
        number = double(v);
        break;
    }
    case nlohmann::json::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(limit))
            return false;
        number = double(v);
        break;
    }
    default:
        number = value.get<double>();
        if (!std::isfinite(number) || std::fabs(number) > limit)
            return false;
        break;
    }
    if (const KeyRange* range = rangeFor(key))
        return range->lowest <= number && number <= range->highest;
    return true;
}

// Whether a byte may stand in base64 text before its padding: the standard alphabet.
constexpr std::array<bool, 256> kBase64Alphabet = [] {
    std::array<bool, 256> table{};
    for (unsigned char c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (unsigned char c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (unsigned char c = '0'; c <= '9'; ++c)
        table[c] = true;
    table['+'] = table['/'] = true;
    return table;
}();

// True when decodeStrictBase64 would accept `text`: Qt's abort mode refuses any character
// outside the alphabet and allows "=" only as the last one or two characters.
bool isStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return false;
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '=')
        end -= (end > 1 && text[end - 2] == '=') ? 2 : 1;
    // Without a branch per character: the text of a whole picture is megabytes long.
    bool all = true;
    for (std::size_t i = 0; i < end; ++i)
        all &= kBase64Alphabet[static_cast<unsigned char>(text[i])];
    return all;
}

// The pixel size in the header of base64 image data. Every format the readers know says
// what it is in its first bytes, so text whose start decodes to no known signature is no
// image, whatever follows (a layer's payload, megabytes long, is never decoded here). A
// PNG's size stands in its first chunk, so only the start of the text is decoded:
// decoding megabytes of a picture to read a few bytes would cost more than the rest of a
// save. Other formats, and a PNG whose header the start does not hold, are decoded whole.
std::optional<QSize> base64ImagePixelSize(const std::string& text) {
    // 18 bytes: more than the longest signature imageFormatFromSignature looks for. Text
    // that is strict base64 decodes to the same first bytes whole or cut here; text that
    // is not has no size either way.
    constexpr std::size_t kSignatureChars = 24;
    if (text.size() > kSignatureChars) {
        const QByteArray start = QByteArray::fromBase64(QByteArray::fromRawData(text.data(), qsizetype(kSignatureChars)));
        if (!imageFormatFromSignature(start))
            return std::nullopt;
    }
    if (!isStrictBase64(text))
        return std::nullopt;
    constexpr std::size_t kHeadChars = 64 * 1024;
    if (text.size() > kHeadChars) {
        const QByteArray head = QByteArray::fromBase64(QByteArray::fromRawData(text.data(), qsizetype(kHeadChars)));
        if (const char* format = imageFormatFromSignature(head); format && std::string_view(format) == "png") {
            if (auto size = probeImagePixelSize(head))
                return size;
        }
    }
    const auto bytes = decodeStrictBase64(QByteArrayView(text.data(), qsizetype(text.size())));
    return bytes ? probeImagePixelSize(*bytes) : std::nullopt;
}

// Charges a base64 image against the pixel budget. Text that is not base64, or bytes that
// are not an image with a size in its header, pass: the typed decoding judges them later.
bool imagePasses(const std::string& text, qint64& imageBytes) {
    const auto header = base64ImagePixelSize(text);
    if (!header)
        return true;
    const auto size = checkedPixelSize(header->width(), header->height());
    if (!size)
        return false;
    const qint64 cost = qint64(size->width()) * size->height() * 4;
    if (imageBytes + cost > kMaxEmbeddedImageBytes)
        return false;
    imageBytes += cost;
    return true;
}

} // namespace

std::optional<QSize> checkedPixelSize(double width, double height) {
    const auto sideOk = [](double side) { return std::isfinite(side) && side > 0 && side <= kMaxPixelSide; };
    if (!sideOk(width) || !sideOk(height))
        return std::nullopt;
    const auto w = static_cast<qint64>(std::ceil(width));
    const auto h = static_cast<qint64>(std::ceil(height));
    if (w > kMaxPixelCount / h)
        return std::nullopt;
    return QSize(int(w), int(h));
}

Result<void> validateJSONTree(const nlohmann::json& value, std::optional<std::string_view> key,
                              int depth, qint64& nodeCount, qint64& imageBytes) {
    ++nodeCount;
    if (depth > kMaxJSONDepth || nodeCount > kMaxJSONNodes)
        return fail(FileError::readCorruptFile());

    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        if (!numberPasses(value, key))
            return fail(FileError::readCorruptFile());
        return {};
    case nlohmann::json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        if (contains(kImageKeys, key)) {
            if (!imagePasses(text, imageBytes))
                return fail(FileError::readCorruptFile());
        } else if (qint64(text.size()) > kMaxJSONStringBytes) {
            return fail(FileError::readCorruptFile());
        }
        return {};
    }
    case nlohmann::json::value_t::object:
        for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) {
            if (auto result = validateJSONTree(member, std::string_view(name), depth + 1, nodeCount, imageBytes); !result)
                return result;
        }
        return {};
    case nlohmann::json::value_t::array:
        for (const auto& element : value) {
            if (auto result = validateJSONTree(element, key, depth + 1, nodeCount, imageBytes); !result)
                return result;
        }
        return {};
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        // Never produced by the parser; a tree that holds them did not come from text.
        return fail(FileError::readCorruptFile());
    case nlohmann::json::value_t::null:
        return {};
    }
    return {};
}

Result<void> validateJSONTree(const nlohmann::json& root) {
    qint64 nodeCount = 0;
    qint64 imageBytes = 0;
    return validateJSONTree(root, std::nullopt, 0, nodeCount, imageBytes);
}

} // namespace vesk
