/*
 * Reads a project's version number through the caller's reader and turns an unusable one into the
 * caller's own kind of error.
 */
#include "documents/ProjectVersion.h"

namespace vesk {

Result<qint64> readProjectVersion(JsonObjectReader& in, qint64 highest, const ProjectVersionErrors& errors) {
    std::optional<qint64> version = in.optionalInteger("schemaVersion");
    // A mistyped "schemaVersion" also gives no value, so ok() keeps the older key from standing in
    // for it.
    if (!version && in.ok())
        version = in.optionalInteger("version");
    // Must come before the test for a missing version: a mistyped value leaves `version` empty
    // too, and would be reported as missing.
    if (!in.ok())
        return std::unexpected<Error>(*in.error());
    if (!version)
        return std::unexpected<Error>(errors.decodeFailed(QStringLiteral("missing version")));
    if (*version <= 0)
        return std::unexpected<Error>(errors.decodeFailed(QStringLiteral("invalid version")));
    if (*version > highest)
        return std::unexpected<Error>(errors.unsupportedVersion(*version));
    return *version;
}

} // namespace vesk
