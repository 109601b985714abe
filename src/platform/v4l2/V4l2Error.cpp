/*
 * Builds the camera layer's errors under one domain and recognises the permission ones among them.
 */
#include "platform/v4l2/V4l2Error.h"

#include <cerrno>
#include <cstring>

namespace vesk::v4l2 {

Error V4l2Error::fromErrno(int code, const QString& doing) {
    return Error(QString::fromLatin1(kDomain), code, doing + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)));
}

Error V4l2Error::noUsableFormat() {
    return Error(QString::fromLatin1(kDomain), kNoUsableFormat,
                 QStringLiteral("the camera offers no picture format that can be read"));
}

bool V4l2Error::isAccessDenied(const Error& error) {
    // The domain is compared too, because the same number in another domain need not be an errno.
    return error.domain == QLatin1StringView(kDomain) && (error.code == EACCES || error.code == EPERM);
}

} // namespace vesk::v4l2
