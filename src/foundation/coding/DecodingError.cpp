/*
 * Builds the two decoding errors, a fixed sentence followed by the place of the failure in
 * brackets.
 */
#include "foundation/coding/DecodingError.h"

#include "foundation/JsonWriter.h"

namespace vesk::DecodingError {
namespace {

// An empty path, as for a top-level value, adds no brackets.
QString located(const char* text, const QString& path) {
    QString description = QString::fromLatin1(text);
    if (!path.isEmpty())
        description += QStringLiteral(" (%1)").arg(path);
    return description;
}

} // namespace

Error valueNotFound(const QString& path) {
    return Error(QString::fromLatin1(CoderError::kDomain), kValueNotFound,
                 located("The data couldn't be read because it is missing.", path));
}

// Path "base.opacity" with "expected a number" ends in "(base.opacity: expected a number)"; when
// one of the two is empty, the other stands alone.
Error corrupted(const QString& path, const QString& what) {
    QString where = path;
    if (!what.isEmpty())
        where = where.isEmpty() ? what : QStringLiteral("%1: %2").arg(path, what);
    return Error(QString::fromLatin1(CoderError::kDomain), kReadCorrupt,
                 located("The data couldn't be read because it isn't in the correct format.", where));
}

} // namespace vesk::DecodingError
