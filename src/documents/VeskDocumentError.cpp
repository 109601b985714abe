/*
 * Builds the errors for reading image and video projects, each from a domain string, a numeric
 * code and a localised text with the failing value filled in. The two namespaces reuse the same
 * code numbers and share two of the texts, so the domain is what tells their errors apart. The two
 * predicates test exactly that, and the video document's loader relies on one of them to decide
 * whether an error still needs wrapping.
 */
#include "documents/VeskDocumentError.h"

#include "foundation/Localization.h"

namespace vesk {
namespace {

// The texts carry printf-style placeholders so that translations keep the same keys;
// each holds exactly one.
QString filledIn(const char* text, const char* placeholder, const QString& value) {
    // Localisation comes before the value goes in, because the lookup key is the text with its
    // placeholder still in it.
    QString description = localized(text);
    const qsizetype at = description.indexOf(QLatin1StringView(placeholder));
    // The value replaces the placeholder as plain text, so a percent sign inside a file's tag or
    // reason is not taken as a format. A translation without the placeholder is returned unchanged
    // and the value is left out.
    if (at >= 0)
        description.replace(at, qsizetype(qstrlen(placeholder)), value);
    return description;
}

constexpr const char* kUnsupportedVersionText = "Project schema version %d is newer than this version of Vesk.";
constexpr const char* kDecodeFailedText = "Project file could not be decoded: %@";

} // namespace

namespace VeskDocumentError {

Error unsupportedVersion(qint64 version) {
    return Error(QString::fromLatin1(kDomain), kUnsupportedVersion,
                 filledIn(kUnsupportedVersionText, "%d", QString::number(version)));
}

Error decodeFailed(const QString& reason) {
    return Error(QString::fromLatin1(kDomain), kDecodeFailed, filledIn(kDecodeFailedText, "%@", reason));
}

Error unknownLayerType(const QString& tag) {
    return Error(QString::fromLatin1(kDomain), kUnknownLayerType,
                 filledIn("Project file contains an unsupported layer type: %@", "%@", tag));
}

Error missingBaseImage() {
    return Error(QString::fromLatin1(kDomain), kMissingBaseImage, localized("Project file is missing its base image."));
}

bool isDocumentError(const Error& error) { return error.domain == QLatin1StringView(kDomain); }

} // namespace VeskDocumentError

namespace VeskVideoDocumentError {

Error unsupportedVersion(qint64 version) {
    return Error(QString::fromLatin1(kDomain), kUnsupportedVersion,
                 filledIn(kUnsupportedVersionText, "%d", QString::number(version)));
}

Error decodeFailed(const QString& reason) {
    return Error(QString::fromLatin1(kDomain), kDecodeFailed, filledIn(kDecodeFailedText, "%@", reason));
}

bool isVideoDocumentError(const Error& error) { return error.domain == QLatin1StringView(kDomain); }

} // namespace VeskVideoDocumentError

} // namespace vesk
