#include "media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace vesk::media {

QString avErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, text, sizeof text) < 0)
        return QStringLiteral("error %1").arg(averror);
    return QString::fromUtf8(text);
}

Error avError(int averror, const QString& doing) {
    Error error(QString::fromLatin1(kMediaErrorDomain), averror, doing + QStringLiteral(": ") + avErrorText(averror));
    // AVERROR(e) is -e for the operating system's error numbers; FFmpeg's own codes are
    // four-character tags far outside that range.
    if (averror < 0 && averror > -4096)
        return error.causedBy(posixError(-averror));
    return error;
}

Error outOfMemory(const QString& doing) { return avError(AVERROR(ENOMEM), doing); }

Error mediaError(int averror, const QString& description) {
    return Error(QString::fromLatin1(kMediaErrorDomain), averror, description);
}

} // namespace vesk::media
