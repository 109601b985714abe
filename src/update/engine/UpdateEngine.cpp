/*
 * Takes a program update from the feed to the relaunch as a chain of steps. beginCheck opens a
 * numbered session, a worker job fetches the feed, onFeed decides whether the version is newer,
 * and the driver's choice starts a second job that downloads and installs. onReadyChoice then
 * switches versions and starts the new program. Worker jobs touch no members directly: they take
 * copies and post their results to the GUI thread, where the handlers compare the session number
 * before acting. m_pending carries the found update from step to step, and most endings go through
 * finish, which clears it.
 */
#include "update/engine/UpdateEngine.h"

#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/Localization.h"
#include "update/engine/UserInstall.h"
#include "update/installer/AppInstaller.h"
#include "update/installer/AppVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

namespace vesk {

namespace {

Error engineError(int code, const QString& text) { return Error(QString::fromLatin1(UpdateEngine::kErrorDomain), code, text); }

Error fromInstall(const InstallError& error) {
    Error e = error.toError();
    e.description = error.errorDescription();
    return e;
}

} // namespace

UpdateEngine::UpdateEngine(UpdateUserDriver& driver, UpdateEngineDelegate& delegate, UpdateEngineConfig config,
                           QObject* parent)
    : QObject(parent), m_driver(driver), m_delegate(delegate), m_config(std::move(config)) {
    // Only hooks left empty are filled in, so a caller can supply its own way to start or end a
    // process. A processId of 0 counts as unset.
    if (!m_config.startDetached)
        m_config.startDetached = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (!m_config.terminate)
        m_config.terminate = [] { QCoreApplication::quit(); };
    if (m_config.processId == 0)
        m_config.processId = QCoreApplication::applicationPid();
}

UpdateEngine::~UpdateEngine() {
    // The join keeps this object alive while a job may still use it to post. A stop request is
    // noticed only where the job looks at its token, so an install under way is waited for to its
    // end.
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
}

Error UpdateEngine::noUpdateError() { return engineError(kNoUpdateFound, localized("You're up to date.")); }

Result<void> UpdateEngine::start() {
    if (m_started)
        return vesk::fail(engineError(kNotStarted, localized("The updater has already been started.")));
    // Set before the driver is asked, because canCheckForUpdates refuses until it is true and a
    // driver may react within the call.
    m_started = true;
    // Asked once; the answer is kept only for the automatic checks, which stay off: every
    // check is started by the application.
    m_driver.showUpdatePermissionRequest([this](bool automaticChecks, bool) { m_automaticChecks = automaticChecks; });
    return {};
}

// Runs one job at a time. The join hardly blocks the GUI thread, since a job posts its final
// result as its last act and the next job starts only from that result or in a later session.
void UpdateEngine::runOnWorker(std::function<void(std::stop_token)> work) {
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::jthread(std::move(work));
}

void UpdateEngine::checkForUpdates() { beginCheck(false); }
void UpdateEngine::checkForUpdatesInBackground() { beginCheck(true); }

void UpdateEngine::beginCheck(bool background) {
    if (!canCheckForUpdates())
        return;
    m_session = true;
    // The number travels with every callback of this session, so an answer that arrives after the
    // session has ended can be told apart from a current one.
    const std::uint64_t session = ++m_sessionId;
    m_pending = {};
    if (!background)
        m_driver.showUserInitiatedUpdateCheck();
    const std::optional<QString> feed = m_delegate.feedURLString();
    if (!feed || feed->isEmpty()) {
        fail(engineError(kNoFeed, localized("This build has no update feed.")));
        return;
    }
    DownloadOptions options;
    options.caFile = m_config.caFile;
    const QString from = *feed;
    QPointer<UpdateEngine> self(this);
    runOnWorker([self, session, background, from, options](std::stop_token stop) mutable {
        options.stop = stop;
        const InstallResult<FeedEnclosure> enclosure = AppInstaller::fetchEnclosure(from, options);
        // A stop is requested only by the destructor, so there is nobody left to report to.
        if (stop.stop_requested())
            return;
        std::optional<Error> error;
        FeedEnclosure found;
        if (enclosure)
            found = *enclosure;
        else
            error = fromInstall(enclosure.error());
        // Queued, so onFeed runs on the engine's thread; error and enclosure are copied into the
        // call because the job's locals are gone by then.
        QMetaObject::invokeMethod(
            self.data(),
            [self, session, background, error, found] {
                if (self)
                    self->onFeed(background, session, error, found.url.toString(), found.version, found.build,
                                 found.edSignature);
            },
            Qt::QueuedConnection);
    });
}

void UpdateEngine::onFeed(bool background, std::uint64_t session, std::optional<Error> error, QString url,
                          QString version, QString build, QByteArray signature) {
    // The number rejects a late call from an older session, such as one carrying 4 while 5 is
    // running; the flag rejects one whose own session has ended with no new one begun.
    if (session != m_sessionId || !m_session)
        return;
    if (error) {
        fail(*error);
        return;
    }
    m_delegate.didFinishLoadingFeed();
    // The installer reads the version again from the archive's manifest, by the same rule:
    // a version that rule refuses (" 0.2.0") is no update, and nothing is fetched for it.
    if (!AppVersion::parse(version)) {
        AppLogger::log(QStringLiteral("[Update] The feed announces a malformed version: \"%1\"").arg(version), LogLevel::warning);
        fail(engineError(kMalformedVersion, localized("The update feed announces a version that cannot be read.")));
        return;
    }
    // An empty result means the two versions could not be ordered and counts as not newer, as does
    // an equal version.
    const std::optional<int> order = AppInstaller::compareVersions(version, m_config.runningVersion);
    bool newer = order && *order > 0;
    // A skipped version is hidden from background checks only; a check the user starts still
    // offers it. The match is on the exact text, so skipping 0.3.0 does not hide 0.3.1.
    if (background && newer && m_config.defaults
        && m_config.defaults->string(QString::fromLatin1(kSkippedVersionKey)) == version)
        newer = false;
    // Having no update reaches the delegate as an abort with kNoUpdateFound, yet the cycle itself
    // finishes without an error.
    if (!newer) {
        const Error none = noUpdateError();
        m_delegate.didNotFindUpdate();
        m_delegate.didAbortWithError(none);
        m_driver.showUpdateNotFound(none, [] {});
        finish(std::nullopt);
        return;
    }
    m_pending.url = url;
    m_pending.version = version;
    m_pending.build = build;
    m_pending.signature = signature;
    const UpdateItem item{version, build};
    m_delegate.didFindValidUpdate(item);
    QPointer<UpdateEngine> self(this);
    m_driver.showUpdateFound(item, [self, session](UpdateChoice choice) {
        if (self)
            self->onFoundChoice(session, choice);
    });
}

void UpdateEngine::onFoundChoice(std::uint64_t session, UpdateChoice choice) {
    if (session != m_sessionId || !m_session)
        return;
    // Must come before finish, which clears m_pending and the version with it.
    if (choice == UpdateChoice::skipThisVersion && m_config.defaults)
        m_config.defaults->set(QString::fromLatin1(kSkippedVersionKey), m_pending.version);
    if (choice != UpdateChoice::install) {
        finish(std::nullopt);
        return;
    }
    m_driver.showDownloadInitiated();
    // The job works on copies, because m_pending and m_config belong to the GUI thread and may
    // change while it runs.
    const Pending pending = m_pending;
    const UpdateEngineConfig config = m_config;
    QPointer<UpdateEngine> self(this);
    runOnWorker([self, session, pending, config](std::stop_token stop) {
        // Tests self again when the call is delivered, so the functions passed in may use self
        // without a check of their own.
        auto post = [self](std::function<void()> fn) {
            QMetaObject::invokeMethod(self.data(), [self, fn] { if (self) fn(); }, Qt::QueuedConnection);
        };
        auto report = [post, session, self](std::optional<Error> error, QString folder, QString executable) {
            post([self, session, error, folder, executable] { self->onInstalled(session, error, folder, executable); });
        };
        const InstallResult<QString> root = AppInstaller::temporaryRoot();
        if (!root)
            return report(fromInstall(root.error()), {}, {});
        DownloadOptions options;
        options.root = *root;
        options.caFile = config.caFile;
        options.stop = stop;
        options.progress = [post, session, self](qint64 written, qint64 announced) {
            post([self, session, written, announced] { self->onDownloadProgress(session, written, announced); });
        };
        const auto archive = AppInstaller::download(pending.url, config.downloadLimit, options);
        // Tested before the archive's error, so a download cut short by a stop is not reported as
        // a failure.
        if (stop.stop_requested())
            return;
        if (!archive)
            return report(fromInstall(archive.error()), {}, {});
        post([self, session] {
            if (session == self->m_sessionId)
                self->m_driver.showDownloadDidStartExtractingUpdate();
        });
        // An install without a readable current version is refused before anything is added to it;
        // onReadyChoice needs that version to switch back to.
        const UserInstall layout(config.installRoot);
        if (!layout.currentVersion())
            return report(UserInstall::damaged(), {}, {});
        InstallRequest request;
        request.archivePath = (*archive)->filePath();
        request.signature = pending.signature;
        request.publicKey = config.publicKey;
        request.expectedBundleID = applicationIdentifier();
        request.expectedVersion = pending.version;
        request.expectedBuild = pending.build;
        request.runningVersion = config.runningVersion;
        request.runningBuild = config.runningBuild;
        request.temporaryRoot = *root;
        // The new version lands beside the existing ones and stays inactive until onReadyChoice
        // activates it.
        request.destinationDirectory = layout.versionsFolder();
        const InstallResult<QString> installed = AppInstaller::install(request);
        if (!installed)
            return report(fromInstall(installed.error()), {}, {});
        // The program to start is taken from the manifest of the installed folder, not from the
        // feed.
        const InstallResult<AppManifest> manifest = AppInstaller::readManifest(*installed);
        if (!manifest)
            return report(fromInstall(manifest.error()), {}, {});
        report(std::nullopt, *installed, manifest->executable);
    });
}

void UpdateEngine::onDownloadProgress(std::uint64_t session, std::int64_t written, std::int64_t announced) {
    if (session != m_sessionId || !m_session)
        return;
    // The length is passed on once per download, and a negative one not at all.
    if (announced >= 0 && !m_pending.expectedLengthSent) {
        m_pending.expectedLengthSent = true;
        m_driver.showDownloadDidReceiveExpectedContentLength(std::uint64_t(announced));
    }
    // The download reports running totals while the driver expects increments: totals of 1000,
    // 1500 and 1500 reach it as 1000, then 500, then nothing.
    if (written > m_pending.reported) {
        const std::int64_t delta = written - m_pending.reported;
        m_pending.reported = written;
        m_driver.showDownloadDidReceiveData(std::uint64_t(delta));
    }
}

void UpdateEngine::onInstalled(std::uint64_t session, std::optional<Error> error, QString folder, QString executable) {
    if (session != m_sessionId || !m_session)
        return;
    if (error) {
        fail(*error);
        return;
    }
    m_pending.folder = folder;
    m_pending.executable = executable;
    QPointer<UpdateEngine> self(this);
    m_driver.showReadyToInstallAndRelaunch([self, session](UpdateChoice choice) {
        if (self)
            self->onReadyChoice(session, choice);
    });
}

void UpdateEngine::onReadyChoice(std::uint64_t session, UpdateChoice choice) {
    if (session != m_sessionId || !m_session)
        return;
    // Declining here leaves the installed folder on disk, but the active version stays as it was.
    if (choice != UpdateChoice::install) {
        finish(std::nullopt);
        return;
    }
    m_driver.showInstallingUpdate(false);
    const UserInstall layout(m_config.installRoot);
    // Read before the switch, since activate changes what currentVersion returns and the old name
    // is needed for a rollback.
    const Result<QString> previous = layout.currentVersion();
    if (!previous) {
        fail(previous.error());
        return;
    }
    const QString name = QFileInfo(m_pending.folder).fileName();
    // activate takes only a folder name, so the folder must sit directly in the versions folder.
    // With /d/versions/0.3.0 the name is 0.3.0 and the parent /d/versions has to match.
    if (QFileInfo(m_pending.folder).absolutePath() != QFileInfo(layout.versionsFolder()).absoluteFilePath()) {
        fail(UserInstall::damaged());
        return;
    }
    if (const Result<void> switched = layout.activate(name); !switched) {
        fail(switched.error());
        return;
    }
    const QString program = m_pending.folder + u'/' + m_pending.executable;
    const QStringList arguments{QString::fromLatin1(kRelaunchAfterArgument), QString::number(m_config.processId)};
    if (!m_config.startDetached(program, arguments)) {
        // The new program never ran: the launcher must lead to the version that works.
        if (!layout.activate(*previous))
            AppLogger::log(QStringLiteral("[Update] Could not switch back to ") + *previous, LogLevel::error);
        fail(engineError(kRelaunchFailed, localized("The new version could not be started.")));
        return;
    }
    // Cleanup waits until the new program has started, and it keeps the previous version as well
    // as the new one.
    layout.removeVersionsExcept(name, *previous);
    // Ends the session without finish, so the driver is told of the relaunch instead of a
    // dismissal. terminate comes last because the new program waits for this process to exit.
    m_session = false;
    m_driver.showUpdateInstalledAndRelaunched(true, [] {});
    m_delegate.didFinishUpdateCycle(std::nullopt);
    m_config.terminate();
}

// The driver shows the error before finish dismisses the update display, and the delegate hears of
// the abort before the end of the cycle.
void UpdateEngine::fail(const Error& error) {
    m_driver.showUpdaterError(error, [] {});
    m_delegate.didAbortWithError(error);
    finish(error);
}

void UpdateEngine::finish(const std::optional<Error>& error) {
    // Cleared before the callbacks, so canCheckForUpdates is already true when the delegate learns
    // that the cycle is over.
    m_session = false;
    m_pending = {};
    m_driver.dismissUpdateInstallation();
    m_delegate.didFinishUpdateCycle(error);
}

} // namespace vesk
