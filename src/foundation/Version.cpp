/*
 * Returns the version and build number from compile-time macros, and the identifier from the
 * header.
 */
#include "foundation/Version.h"

namespace vesk {

QString applicationVersion() { return QStringLiteral(VESK_VERSION); }
int buildNumber() { return VESK_BUILD_NUMBER; }
QString applicationIdentifier() { return QString::fromLatin1(kApplicationIdentifier); }

} // namespace vesk
