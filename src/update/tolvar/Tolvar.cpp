/*
 * Starts update checks, downloads and installs through the engine and turns its reports into one
 * status for observers. Results come back on two paths, the driver's callbacks at once and the
 * delegate methods one event-loop turn later; both write the same status, available version and
 * check date. A timer limits how long a check may go unanswered. Log records go to a replaceable
 * writer or the system log.
 */
#include "update/tolvar/Tolvar.h"

#include "foundation/Defaults.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "foundation/SystemLog.h"
#include "update/VersionMgr.h"
#include "update/engine/UserInstall.h"
#include "update/installer/AppInstaller.h"
#include "update/tolvar/TolvarLog.h"

#include <QLocale>
#include <QPointer>

#include <mutex>

#ifndef VESK_UPDATE_FEED_URL
#define VESK_UPDATE_FEED_URL ""
#endif

namespace vesk {

namespace tolvar {
namespace {
std::mutex writerLock;
// A function-local static is built on first use, so logging during static initialization finds it
// ready. Call only with writerLock held.
RecordWriter& writer() {
    static RecordWriter w;
    return w;
}
} // namespace

void setRecordWriter(RecordWriter w) {
    std::lock_guard lock(writerLock);
    writer() = std::move(w);
}

void write(int priority, const char* category, const QByteArray& record) {
    RecordWriter w;
    {
        // The writer is copied under the lock and called outside it, so a writer may itself log or
        // replace the writer without deadlock. A call already under way can still use the old
        // writer after a replacement.
        std::lock_guard lock(writerLock);
        w = writer();
    }
    if (w)
        w(priority, record, category);
    else
        SystemLog::write(priority, record, kSubsystem, category);
}
} // namespace tolvar

Tolvar::Config Tolvar::defaultConfig() {
    Config config;
    config.engine.installRoot = UserInstall::defaultRoot();
    config.engine.publicKey = AppInstaller::configuredPublicKey();
    config.engine.runningVersion = VersionMgr::shared().version();
    config.engine.runningBuild = VersionMgr::shared().buildNumber();
    config.engine.defaults = &Defaults::shared();
    const QString feed = QString::fromUtf8(VESK_UPDATE_FEED_URL);
    // An empty address leaves feedURL absent, which feedURL() passes on to the engine as no feed.
    if (!feed.isEmpty())
        config.feedURL = feed;
    config.timers = &SystemClock::shared();
    return config;
}

Tolvar& Tolvar::shared() {
    // Never deleted, so the destructor does not run for this instance during program exit.
    static Tolvar* instance = new Tolvar(defaultConfig());
    return *instance;
}

Tolvar::Tolvar(Config config, QObject* parent) : QObject(parent), m_config(std::move(config)) {
    // Both fallbacks are filled in here, so later code uses the timers and the clock without
    // testing them.
    if (!m_config.timers)
        m_config.timers = &SystemClock::shared();
    if (!m_config.now)
        m_config.now = [] { return QDateTime::currentDateTime(); };
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] Initialized"));
    if (m_config.feedURL)
        log(SystemLog::kInfo, QStringLiteral("[Tolvar] TLFeedURL: ") + *m_config.feedURL);
    else
        log(SystemLog::kInfo, QStringLiteral("[Tolvar] TLFeedURL not set (this build has no update feed)"));

    m_driver.facade = this;
    // Each callback tests this pointer, so one that outlives the object does nothing. They are set
    // before the engine is built, so no report can come too early.
    QPointer<Tolvar> self(this);
    m_driver.onErr = [self](const Error& error) {
        if (!self)
            return;
        self->stopCheckTimeout();
        self->log(SystemLog::kInfo, QStringLiteral("[Tolvar] onErr: ") + error.description);
        self->setStatus(Status::error(error.description));
        self->stamp();
    };
    m_driver.onUpToDate = [self] {
        if (!self)
            return;
        self->stopCheckTimeout();
        self->log(SystemLog::kDebug, QStringLiteral("[Tolvar] onUpToDate"));
        self->setStatus(Status::upToDate());
        self->stamp();
    };
    m_driver.onUpdateFound = [self](const QString& version, const std::optional<QString>& build) {
        if (!self)
            return;
        self->stopCheckTimeout();
        self->log(SystemLog::kInfo,
                  QStringLiteral("[Tolvar] onUpdateFound: %1 (build %2)").arg(version, build.value_or(QStringLiteral("n/a"))));
        self->setStatus(Status::updateAvailable(version));
        self->setAvailable(version, build);
        self->stamp();
    };
    // Progress is not the result of a check, so it neither stops the check timer nor stamps the
    // date.
    m_driver.onDownloadProgress = [self](double fraction) {
        if (self)
            self->setStatus(Status::downloading(fraction));
    };
    m_driver.onReadyToInstall = [self] {
        if (!self)
            return;
        self->log(SystemLog::kInfo, QStringLiteral("[Tolvar] onReadyToInstall"));
        self->setStatus(Status::readyToInstall());
    };

    m_engine = std::make_unique<UpdateEngine>(m_driver, *this, m_config.engine);
    // Every check starts from this module.
    m_engine->setAutomaticallyChecksForUpdates(false);
    // A failed start is only logged here; the engine object stays, because the other methods use
    // it without a null test.
    if (const Result<void> started = m_engine->start())
        log(SystemLog::kInfo, QStringLiteral("[Tolvar] UpdateEngine started"));
    else
        log(SystemLog::kError, QStringLiteral("[Tolvar] UpdateEngine failed to start: ") + started.error().description);
    m_engine->setAutomaticallyChecksForUpdates(false);
}

Tolvar::~Tolvar() {
    // The engine reports to the driver and to this object; it goes first.
    m_engine.reset();
}

void Tolvar::log(int priority, const QString& text) const { tolvar::write(priority, "Tolvar", text.toUtf8()); }

// Records when a check got its result; errors and time-outs count too.
void Tolvar::stamp() { m_lastUpdateCheckDate = m_config.now(); }

// Stored before the signal, so a slot that reads status() gets the new value. The signal is sent
// even when the status is unchanged.
void Tolvar::setStatus(const Status& status) {
    m_status = status;
    emit statusChanged(m_status);
}

// While the first signal runs, availableBuildNumber() still returns the previous build. Nothing
// here clears the pair, so it outlasts a skip or a later up-to-date result.
void Tolvar::setAvailable(const QString& version, const std::optional<QString>& build) {
    m_availableVersion = version;
    emit availableVersionChanged(m_availableVersion);
    m_availableBuildNumber = build;
    emit availableBuildNumberChanged(m_availableBuildNumber);
}

std::optional<QString> Tolvar::feedURL() const {
    if (!m_config.feedURL)
        return std::nullopt;
    // The stamp changes once a minute: at 14:05 it ends in ".1405", and two calls within that
    // minute give the same address.
    const QString stamp = QLocale().toString(m_config.now(), QStringLiteral("yyMMdd.HHmm"));
    return *m_config.feedURL + QStringLiteral("?t=") + stamp;
}

// Stops a running timer first, so at most one is pending.
void Tolvar::startCheckTimeout() {
    stopCheckTimeout();
    QPointer<Tolvar> self(this);
    m_checkTimeoutTimer = m_config.timers->createTimer(this, [self] {
        if (self)
            self->handleCheckTimeout();
    });
    m_checkTimeoutTimer->start(kCheckTimeout);
}

// May be called with no timer; the second of the two result paths relies on that.
void Tolvar::stopCheckTimeout() {
    if (m_checkTimeoutTimer)
        m_checkTimeoutTimer->stop();
    m_checkTimeoutTimer.reset();
}

void Tolvar::handleCheckTimeout() {
    // A result may have arrived already; only a check still open becomes an error. The engine is
    // not told, so a late answer still replaces the error.
    if (m_status.kind() != Status::Kind::checking)
        return;
    log(SystemLog::kError, QStringLiteral("[Tolvar] Update check timed out (%1s)").arg(kCheckTimeout.count()));
    setStatus(Status::error(localized(kTimeoutText)));
    stamp();
}

void Tolvar::check(bool userInitiated) {
    if (m_engine->sessionInProgress() || !m_engine->canCheckForUpdates()) {
        log(SystemLog::kInfo, QStringLiteral("[Tolvar] check skipped: session already in progress"));
        return;
    }
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] check(userInitiated: %1)").arg(userInitiated ? 1 : 0));
    // Status and timer are set before the engine is called; the other way round, a result
    // delivered within the call would be overwritten by "checking".
    setStatus(Status::checking());
    startCheckTimeout();
    m_engine->checkForUpdates();
}

void Tolvar::checkInBackground() {
    if (m_engine->sessionInProgress() || !m_engine->canCheckForUpdates()) {
        log(SystemLog::kInfo, QStringLiteral("[Tolvar] checkInBackground skipped: session already in progress"));
        return;
    }
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] checkInBackground"));
    setStatus(Status::checking());
    startCheckTimeout();
    // Lets the driver accept the update found without asking. Set after the guard, so a skipped
    // call does not change the session already running.
    m_driver.autoStartDownload = true;
    m_engine->checkForUpdatesInBackground();
}

void Tolvar::downloadAndInstall() {
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] downloadAndInstall"));
    // An offer still waiting is simply accepted. Otherwise a new check runs with automatic
    // acceptance, shown as a download from the start. Either way the install still waits for its
    // own confirmation.
    if (m_driver.hasDownloadReply()) {
        m_driver.confirmDownload();
        return;
    }
    m_driver.autoStartDownload = true;
    setStatus(Status::downloading(0));
    m_engine->checkForUpdates();
}

void Tolvar::installAndRelaunch() {
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] installAndRelaunch"));
    m_driver.confirmInstall();
}

void Tolvar::skipVersion(const QString& version) {
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] skip version: ") + version);
    // The answer goes to whatever offer the driver holds; the version is only logged. Idle comes
    // last, so it replaces any status the driver reports during the answer.
    m_driver.answerDownload(UpdateChoice::skipThisVersion);
    setStatus(Status::idle());
}

void Tolvar::remindLater() {
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] remindLater"));
    m_driver.answerDownload(UpdateChoice::dismiss);
    setStatus(Status::idle());
}

void Tolvar::tryInstallOnDeactivate() {
    log(SystemLog::kInfo, QStringLiteral("[Tolvar] tryInstallOnDeactivate"));
    // Tested first, so that the driver does not log an install when none is ready.
    if (m_driver.hasInstallReply())
        m_driver.confirmInstall();
}

// The engine's notifications are taken up one turn later, like those of a framework that
// may call from another thread; the values they need are copied first.
void Tolvar::didFindValidUpdate(const UpdateItem& item) {
    // With this object as context, Qt drops the queued call once the object is destroyed, so the
    // raw pointer needs no guard.
    QMetaObject::invokeMethod(this, [this, item] {
        stopCheckTimeout();
        log(SystemLog::kInfo, QStringLiteral("[Tolvar] didFindValidUpdate: %1 (build %2)").arg(item.displayVersion, item.versionString));
        setStatus(Status::updateAvailable(item.displayVersion));
        // When the driver accepts an offer automatically it skips onUpdateFound, so the version
        // and build reach observers only from here.
        setAvailable(item.displayVersion, item.versionString);
        stamp();
    }, Qt::QueuedConnection);
}

void Tolvar::didNotFindUpdate() {
    QMetaObject::invokeMethod(this, [this] {
        stopCheckTimeout();
        log(SystemLog::kDebug, QStringLiteral("[Tolvar] didNotFindUpdate()"));
        setStatus(Status::upToDate());
        stamp();
    }, Qt::QueuedConnection);
}

void Tolvar::didAbortWithError(const Error& error) {
    // "No update" can arrive as an error. The domain is compared too, since the same code may mean
    // something else in another domain.
    const bool noUpdate = error.domain == QLatin1String(UpdateEngine::kErrorDomain) && error.code == kNoUpdateErrorCode;
    const QString text = error.description;
    QMetaObject::invokeMethod(this, [this, noUpdate, text] {
        stopCheckTimeout();
        if (noUpdate) {
            log(SystemLog::kInfo, QStringLiteral("[Tolvar] Already up to date"));
            setStatus(Status::upToDate());
        } else {
            log(SystemLog::kError, QStringLiteral("[Tolvar] didAbortWithError: ") + text);
            setStatus(Status::error(text));
        }
        stamp();
    }, Qt::QueuedConnection);
}

void Tolvar::didFinishUpdateCycle(const std::optional<Error>& error) {
    // Only the text is copied; the reference may be gone when the queued call runs.
    const std::optional<QString> text = error ? std::optional<QString>(error->description) : std::nullopt;
    QMetaObject::invokeMethod(this, [this, text] {
        stopCheckTimeout();
        const Status::Kind kind = m_status.kind();
        // Fills in a result only where none was set: "checking" without an error becomes up to
        // date, while an error during "downloading" leaves the status to the other notifications.
        if (text && (kind == Status::Kind::idle || kind == Status::Kind::checking))
            setStatus(Status::error(*text));
        else if (!text && kind == Status::Kind::checking)
            setStatus(Status::upToDate());
        stamp();
    }, Qt::QueuedConnection);
}

} // namespace vesk
