#include "library/VideoStore.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "library/FileNameTemplate.h"
#include "library/HistoryEntry.h"
#include "library/LibraryErrors.h"
#include "media/MediaProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace vesk {
namespace {

// Runs `work` on the thread pool with one deadline, counted from now, and one stop flag
// that a cancel of the returned future raises, so that a stalled file gives up at the
// limit and an abandoned request at once. FFmpeg polls both while it opens and reads.
template <typename T, typename Work>
QFuture<T> runWithinLimit(std::chrono::milliseconds limit, Work work) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const media::MediaInterrupt interrupt{media::MediaInterrupt::Clock::now() + limit, stop.get()};
    QFuture<T> future = QtConcurrent::run(QThreadPool::globalInstance(), [stop, interrupt, work](QPromise<T>& promise) {
        if (promise.isCanceled())
            return;
        promise.addResult(work(interrupt, *stop));
    });
    // A cancel reaches watchers as an event; the watcher lives on the GUI thread, whose
    // loop runs while anyone there waits for the answer.
    QCoreApplication* app = QCoreApplication::instance();
    auto* watcher = new QFutureWatcher<T>;
    if (app && QThread::currentThread() != app->thread())
        watcher->moveToThread(app->thread());
    QObject::connect(watcher, &QFutureWatcherBase::canceled, watcher, [stop] { stop->store(true); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(future);
    return future;
}

double usableDuration(const Result<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : 0.0;
}

} // namespace

VideoStore& VideoStore::shared() {
    static VideoStore store(Cfg::shared());
    return store;
}

VideoStore::VideoStore(const Cfg& cfg, std::chrono::milliseconds timeLimit) : m_cfg(cfg), m_timeLimit(timeLimit) {}

Result<QString> VideoStore::makeRecordingURL(const QDateTime& date, const std::optional<QString>& directory) const {
    QString folder = directory.value_or(m_cfg.saveDirectory());
    std::error_code created;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), created);
    if (created)
        return fail(FileError::writeFailure(created.value()));

    const QString name = formatFileNameTemplate(m_cfg.filenameTemplate(), date);
    if (!isSafeFileName(name))
        return fail(LibraryErrors::writeInvalidFileName());

    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    for (qint64 n = 0;; ++n) {
        const QString candidate =
            folder + (n == 0 ? name + QStringLiteral(".mp4") : QStringLiteral("%1-%2.mp4").arg(name).arg(n));
        // Exclusive creation claims the name: a file, folder or link (even one that
        // leads nowhere) already there makes it fail with EEXIST.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return fail(FileError::writeFailure(errno));
    }
}

QFuture<double> VideoStore::duration(const QString& moviePath) const {
    return runWithinLimit<double>(m_timeLimit, [moviePath](const media::MediaInterrupt& interrupt, const std::atomic<bool>&) {
        return usableDuration(media::probeMovieDuration(moviePath, interrupt));
    });
}

QFuture<std::optional<QImage>> VideoStore::thumbnail(const QString& moviePath) const {
    return runWithinLimit<std::optional<QImage>>(
        m_timeLimit, [moviePath](const media::MediaInterrupt& interrupt, const std::atomic<bool>& stopped) -> std::optional<QImage> {
            auto frame = media::probeFirstFrame(moviePath, kThumbnailMaxSide, interrupt);
            if (frame)
                return *frame;
            // An abandoned request is no failure worth a line.
            if (!stopped)
                AppLogger::log(QStringLiteral("[VideoStore] Failed to extract a thumbnail: ") + describeErrorChain(frame.error()),
                               LogLevel::error);
            return std::nullopt;
        });
}

Result<QImage> VideoStore::firstFrame(const QString& moviePath, int maxSide) const {
    return media::probeFirstFrame(moviePath, maxSide, media::MediaInterrupt::within(m_timeLimit));
}

QFuture<MovieFacts> VideoStore::probe(const QString& moviePath) const {
    return runWithinLimit<MovieFacts>(m_timeLimit, [moviePath](const media::MediaInterrupt& interrupt, const std::atomic<bool>&) {
        MovieFacts facts;
        facts.durationSec = usableDuration(media::probeMovieDuration(moviePath, interrupt));
        // The first frame at its full upright size.
        if (auto frame = media::probeFirstFrame(moviePath, HistoryEntry::kMaxPixelSide, interrupt))
            facts.pixelSize = frame->size();
        return facts;
    });
}

} // namespace vesk
