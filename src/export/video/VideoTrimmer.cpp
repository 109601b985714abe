/*
 * Cuts the span between two media times out of a movie into a new file on a pool thread. The job
 * opens the source, writes through a descriptor lent by a placement, and has the placement put the
 * result at the output path. A failing step logs its reason and yields false, so the caller's
 * future carries no error detail.
 */
#include "export/video/VideoTrimmer.h"

#include "export/video/MoviePlacement.h"
#include "foundation/AppLogger.h"
#include "media/MediaRemuxer.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

namespace vesk::VideoTrimmer {
namespace {

bool refusedRange(const Error& error) {
    AppLogger::log(QStringLiteral("[VideoTrimmer] composition insertTimeRange failed: ") + describeErrorChain(&error),
                   LogLevel::warning);
    return false;
}

bool refusedStreams() {
    AppLogger::log(QStringLiteral("[VideoTrimmer] Failed to create AVAssetExportSession"), LogLevel::error);
    return false;
}

bool exportFailed(const Error& error) {
    AppLogger::log(QStringLiteral("[VideoTrimmer] Export failed: ") + describeErrorChain(&error), LogLevel::error);
    return false;
}

// The line of whichever part of the cut failed.
bool remuxFailed(const Error& error) {
    // An error that carries no remux failure kind counts as a writing failure, so it still gets a
    // log line.
    switch (media::remuxFailure(error).value_or(media::RemuxFailure::writing)) {
    case media::RemuxFailure::source: return refusedRange(error);
    case media::RemuxFailure::streams: return refusedStreams();
    case media::RemuxFailure::writing: break;
    }
    return exportFailed(error);
}

bool trimNow(const QString& sourcePath, media::MediaTime start, media::MediaTime end, const QString& outputPath) {
    auto remuxer = media::MediaRemuxer::open(sourcePath, media::RemuxRange{start.ticks, end.ticks});
    if (!remuxer)
        return remuxFailed(remuxer.error());
    // Streams left out don't fail the cut: the result can be true with fewer streams than the
    // source.
    for (const QString& stream : (*remuxer)->leftOutStreams())
        AppLogger::log(QStringLiteral("[VideoTrimmer] Left out %1: MP4 cannot hold it").arg(stream), LogLevel::info);

    // Created only once the source has opened, so an unreadable source returns before any output
    // is set up.
    auto placement = MoviePlacement::create(outputPath, MoviePlacement::ExistingTarget::refuse);
    if (!placement)
        return exportFailed(placement.error());
    auto fd = (*placement)->lendDescriptor();
    if (!fd)
        return exportFailed(fd.error());
    auto written = (*remuxer)->writeTo(*fd, QFileInfo(outputPath).fileName());
    ::close(*fd);
    // The descriptor is closed before this check, so neither outcome leaks it and placing starts
    // after the close.
    if (!written)
        return remuxFailed(written.error()); // the placement removes its temporary file
    if (auto placed = (*placement)->place(); !placed)
        return exportFailed(placed.error());
    return true;
}

} // namespace

QFuture<bool> trim(const QString& sourcePath, media::MediaTime start, media::MediaTime end, const QString& outputPath) {
    // QtConcurrent copies the arguments, so the caller's strings may go away before the job runs.
    // Cancelling the returned future does not stop it.
    return QtConcurrent::run(QThreadPool::globalInstance(), &trimNow, sourcePath, start, end, outputPath);
}

} // namespace vesk::VideoTrimmer
