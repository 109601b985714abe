#pragma once

#include "foundation/Error.h"

#include <QString>

namespace vesk {

// The errors of reading an image project and of building layers from their stored form.
// Descriptions go through the localisation lookup, then take the case's value.
namespace VeskDocumentError {
inline constexpr const char* kDomain = "vesk.document";
inline constexpr int kUnsupportedVersion = 1;
inline constexpr int kDecodeFailed = 2;
inline constexpr int kUnknownLayerType = 3;
inline constexpr int kMissingBaseImage = 4;

// "Project schema version %d is newer than this version of Vesk."
Error unsupportedVersion(qint64 version);
// "Project file could not be decoded: %@"
Error decodeFailed(const QString& reason);
// "Project file contains an unsupported layer type: %@"
Error unknownLayerType(const QString& tag);
// "Project file is missing its base image."
Error missingBaseImage();

bool isDocumentError(const Error& error);
} // namespace VeskDocumentError

// The errors of reading a video project; same texts as the image project's.
namespace VeskVideoDocumentError {
inline constexpr const char* kDomain = "vesk.videoDocument";
inline constexpr int kUnsupportedVersion = 1;
inline constexpr int kDecodeFailed = 2;

Error unsupportedVersion(qint64 version);
Error decodeFailed(const QString& reason);

bool isVideoDocumentError(const Error& error);
} // namespace VeskVideoDocumentError

} // namespace vesk
