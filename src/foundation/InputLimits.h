#pragma once

#include "foundation/Error.h"

#include <QSize>
#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace vesk {

// Limits that every reader of stored or received data holds its input to before it
// decodes anything. A hostile file must cost bounded time and memory, so each limit
// fails closed: the read ends with an error and nothing partial comes back.
namespace InputLimits {
// JSON trees: deepest value (the root is at depth 0) and values visited per walk.
inline constexpr int kMaxJSONDepth = 32;
inline constexpr qint64 kMaxJSONNodes = 1'000'000;
// Magnitude of any JSON number, and of a number under one of the size keys.
inline constexpr double kMaxJSONNumber = 1'000'000'000.0;
inline constexpr double kMaxJSONSizeNumber = 4'096.0;
// UTF-8 length of a JSON string that is not under an image key.
inline constexpr qint64 kMaxJSONStringBytes = 65'536;
// Pixel budget of the embedded images of one walk (each image costs width x height x 4).
inline constexpr qint64 kMaxEmbeddedImageBytes = 536'870'912;
// Image data handed to the image check.
inline constexpr qint64 kMaxImageDataBytes = 268'435'456;
// Each side of a bitmap, and its pixel count.
inline constexpr int kMaxPixelSide = 262'144;
inline constexpr qint64 kMaxPixelCount = 134'217'728;
} // namespace InputLimits

// The caps that readers pass to readBoundedFile, by kind of file.
// Image projects, image files opened or copied from the library, stamp images and
// thumbnail sources.
inline constexpr qint64 kImageProjectCap = 268'435'456;
inline constexpr qint64 kImageFileCap = 268'435'456;
// The library index, the custom-stamp index and cursor telemetry files.
inline constexpr qint64 kIndexFileCap = 33'554'432;
// Video projects.
inline constexpr qint64 kVideoProjectCap = 8'388'608;
// Image annotation assets of the video editor.
inline constexpr qint64 kVideoAnnotationAssetCap = 10'000'000;

// The whole-number pixel size of a bitmap made from a size that comes from outside
// (a document, a drag, a scale factor), or absent when it must not be made: each side
// must be finite and in (0, 262144]; sides are rounded up and the pixel count may not
// exceed 134,217,728.
std::optional<QSize> checkedPixelSize(double width, double height);

// Walks a parsed JSON value and fails with FileError::readCorruptFile at the first
// value that breaks a limit: depth, node count, number magnitude (tighter under the
// size keys), per-key ranges (array elements inherit their array's key), string length,
// and the pixel budget of base64 images under the image keys (probed from their header
// only). `key` is the member name the value stands under (absent at the root and for
// elements of a root array). The counters are shared by the whole walk; callers start
// on the root with depth 0 and both counters at 0, which the one-argument form does.
Result<void> validateJSONTree(const nlohmann::json& value, std::optional<std::string_view> key,
                              int depth, qint64& nodeCount, qint64& imageBytes);
Result<void> validateJSONTree(const nlohmann::json& root);

} // namespace vesk
