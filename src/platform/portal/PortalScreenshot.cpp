/*
 * Asks the desktop portal for a screenshot and turns its answer into an opaque image. The answer
 * comes later as a file URI, which the response handler passes to readScreenshotFile; that reads
 * the file up to a size cap, deletes it when it is a temporary one of ours, and only then decodes
 * the bytes. Each path through the handler calls the completion once.
 */
#include "platform/portal/PortalScreenshot.h"

#include "foundation/AppLogger.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/InputLimits.h"
#include "platform/ScreenSource.h"
#include "platform/portal/PortalRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

// A file the portal made for this one answer: directly in the temporary folder, a
// regular file (not a link to something else) that belongs to us.
bool isOurTemporaryFile(const QString& path) {
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link fails the regular-file test instead of
    // being judged by its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Both sides are made canonical, so a temporary folder reached through a link still matches.
    // canonicalPath() is empty for a folder that does not exist, and an empty result must not
    // count as a match.
    const QString folder = QFileInfo(path).absoluteDir().canonicalPath();
    return !folder.isEmpty() && folder == QDir(QDir::tempPath()).canonicalPath();
}

} // namespace

void PortalScreenshot::take(QDBusConnection bus, QObject* context, Completion done, std::chrono::milliseconds timeout,
                            bool interactive) {
    PortalCall call;
    call.interface = QStringLiteral("org.freedesktop.portal.Screenshot");
    call.method = QStringLiteral("Screenshot");
    call.arguments = {QString()}; // no parent window: nothing is shown to the user
    call.options = {{QStringLiteral("interactive"), interactive}};
    call.timeout = timeout;
    PortalRequest::start(bus, std::move(call), context, [done = std::move(done)](Result<PortalResponse> response) {
        if (!response) {
            done(fail(response.error()));
            return;
        }
        if (response->code != PortalResponse::kSuccess) {
            done(fail(ScreenSourceError::cancelled(
                QStringLiteral("the portal declined the screenshot (response %1)").arg(response->code))));
            return;
        }
        const QString uri = response->results.value(QStringLiteral("uri")).toString();
        if (uri.isEmpty()) {
            done(fail(ScreenSourceError::badImage(QStringLiteral("the portal answered without a file"))));
            return;
        }
        done(readScreenshotFile(uri));
    });
}

Result<QImage> PortalScreenshot::readScreenshotFile(const QString& uri) {
    const QUrl url(uri);
    if (!url.isLocalFile())
        return fail(FileError::readUnsupportedScheme());
    const QString path = url.toLocalFile();
    Result<QByteArray> bytes = readBoundedFile(path, kImageFileCap);
    // Comes before the check of the read, so a file that was too large or unreadable is removed
    // too. A failed removal is only logged; the picture is still returned.
    if (isOurTemporaryFile(path) && !QFile::remove(path))
        AppLogger::log(QStringLiteral("[ScreenCapture] Could not remove the portal's screenshot file"), LogLevel::warning);
    if (!bytes)
        return fail(bytes.error());
    std::optional<QImage> image = decodeCheckedImage(*bytes);
    if (!image || image->isNull())
        return fail(ScreenSourceError::badImage(QStringLiteral("the portal's screenshot file is not an image")));
    // RGB32 has no alpha channel, which makes the result opaque.
    return image->convertToFormat(QImage::Format_RGB32);
}

} // namespace vesk
