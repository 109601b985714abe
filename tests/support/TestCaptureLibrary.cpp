/*
 * Writes captures to disk on a worker thread and keeps the list of entries in memory. The two are
 * separate steps: writeImage yields a path or nothing and adds no entry, so the caller lists the
 * file afterwards with addCapture. Facts about recordings come from the shared VideoStore.
 */
#include "support/TestCaptureLibrary.h"

#include "library/LibraryPaths.h"
#include "library/VideoStore.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk::test {

TestCaptureLibrary::TestCaptureLibrary(QString folder) : m_folder(std::move(folder)) {}

QFuture<std::optional<QString>> TestCaptureLibrary::writeImage(const CaptureResult& result) {
    // The counter keeps two captures of the same millisecond apart: the first file ends in -1.png,
    // the next in -2.png. It is raised on the calling thread, before the worker starts.
    const QString path = QDir(m_folder).filePath(QStringLiteral("vesk-%1-%2.png")
                                                     .arg(result.captureDate.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                                                     .arg(++m_written));
    // Captures values and not `this`, so the worker depends on neither the library object nor the
    // caller's result staying alive.
    return QtConcurrent::run([image = result.image, path, options = pngOptions]() -> std::optional<QString> {
        QSaveFile file(path);
        // QSaveFile puts the file at `path` only on commit, so a failed encode leaves no partial
        // PNG there.
        if (!file.open(QIODevice::WriteOnly) || !writePng(image, file, options) || !file.commit())
            return std::nullopt;
        return path;
    });
}

void TestCaptureLibrary::addCapture(const CaptureResult& result, const QString& filePath) {
    // Goes to the front, where firstEntryId looks for the newest.
    entries.insert(entries.begin(), Entry{QUuid::createUuid().toString(QUuid::WithoutBraces), filePath, result.mode, std::nullopt});
}

std::optional<QString> TestCaptureLibrary::firstEntryId() const {
    if (entries.empty())
        return std::nullopt;
    return entries.front().id;
}

QFuture<double> TestCaptureLibrary::recordingDuration(const QString& moviePath) { return VideoStore::shared().duration(moviePath); }

QFuture<std::optional<QImage>> TestCaptureLibrary::recordingThumbnail(const QString& moviePath) {
    return VideoStore::shared().thumbnail(moviePath);
}

void TestCaptureLibrary::addRecording(const QString& moviePath, const RecordingFacts& facts) {
    entries.insert(entries.begin(),
                   Entry{QUuid::createUuid().toString(QUuid::WithoutBraces), moviePath, CaptureMode::record, facts});
}

QStringList TestCaptureLibrary::sidecarPaths(const QString& path, const QString& mediaType) const {
    return sidecarURLs(path, mediaType);
}

} // namespace vesk::test
