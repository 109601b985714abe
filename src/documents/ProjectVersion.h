#pragma once

#include "foundation/coding/JsonObjectReader.h"
#include "foundation/Error.h"

namespace vesk {

// The version rule of both project files: "schemaVersion" when present and not null,
// else the older "version". Neither: decodeFailed "missing version"; below 1: decodeFailed
// "invalid version"; above `highest`: unsupportedVersion with the number read. A value
// that is not an integer fails like any mistyped field.
struct ProjectVersionErrors {
    Error (*decodeFailed)(const QString& reason);
    Error (*unsupportedVersion)(qint64 version);
};

Result<qint64> readProjectVersion(JsonObjectReader& in, qint64 highest, const ProjectVersionErrors& errors);

} // namespace vesk
