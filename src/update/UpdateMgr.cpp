/*
 * Runs update checks through a Tolvar module and mirrors its status for the interface. A check
 * starts in checkForUpdatesManually or in backgroundCheckIfNeeded, which start and a repeating
 * timer call; both record the flow, publish a checking state and arm a timeout before asking the
 * module. Answers come back queued into handleModuleStatus, which publishes them and installs a
 * ready update if the flow was automatic and the application is idle. No periodic timer exists
 * until start has run, and the shared instance takes its ports from configureShared.
 */
#include "update/UpdateMgr.h"

#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/Defaults.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "update/AppBusyProbe.h"
#include "update/VersionMgr.h"
#include "update/engine/UserInstall.h"
#include "update/installer/AppInstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#ifndef VESK_UPDATE_FEED_URL
#define VESK_UPDATE_FEED_URL ""
#endif
#ifndef VESK_VERSION
#define VESK_VERSION ""
#endif
#ifndef VESK_BUILD_NUMBER
#define VESK_BUILD_NUMBER 0
#endif

namespace vesk {

namespace {

// The ports wait here until shared() builds the manager. They are plain pointers that nothing here
// deletes, so their objects must outlive their use by the manager.
struct SharedPorts {
    AppBusyProbe* busy = nullptr;
    QuitControl* quit = nullptr;
    Beeper* beeper = nullptr;
};

// Stays null until shared() has finished; configureShared uses it to find an existing manager
// without creating one.
UpdateMgr*& sharedInstance() {
    static UpdateMgr* instance = nullptr;
    return instance;
}

SharedPorts& sharedPorts() {
    static SharedPorts ports;
    return ports;
}

// Two steps are needed: the outer macro expands its argument before the inner one quotes it, so a
// build number of 0 becomes "0" and not the macro's name.
#define VESK_STRINGIFY2(x) #x
#define VESK_STRINGIFY(x) VESK_STRINGIFY2(x)

} // namespace

void UpdateMgr::configureShared(AppBusyProbe* busy, QuitControl* quit, Beeper* beeper) {
    // All three ports are replaced together, so a null argument clears the earlier port.
    sharedPorts() = {busy, quit, beeper};
    // The settings window's port may have made the manager before the shell's ports exist;
    // they reach it all the same.
    if (UpdateMgr* made = sharedInstance()) {
        made->m_config.busy = busy;
        made->m_config.quit = quit;
        made->m_config.beeper = beeper;
    }
}

UpdateAvailability UpdateMgr::availabilityOf(const QString& executable, const QString& installRoot, bool hasFeed) {
    // Both paths are resolved through symbolic links, so a link that points into the versions
    // directory counts as being inside it. canonicalFilePath gives an empty string for a path that
    // does not exist.
    const QString real = QFileInfo(executable).canonicalFilePath();
    const QString versions = QFileInfo(installRoot + QStringLiteral("/versions")).canonicalFilePath();
    if (real.startsWith(QStringLiteral("/usr/")))
        return UpdateAvailability::package;
    // An empty versions path must be caught first, since adding the slash would leave "/", a
    // prefix of every absolute path. The slash itself keeps a sibling such as "versions-old" from
    // matching.
    if (versions.isEmpty() || !real.startsWith(versions + u'/'))
        return UpdateAvailability::otherCopy;
    // The feed matters only for a per-user install; the other kinds are reported as such whether
    // or not there is one.
    return hasFeed ? UpdateAvailability::perUserInstall : UpdateAvailability::noFeed;
}

QString UpdateMgr::unavailableText(UpdateAvailability availability) {
    switch (availability) {
    case UpdateAvailability::perUserInstall: return {};
    case UpdateAvailability::package: return localized("Updates come from your package manager.");
    case UpdateAvailability::otherCopy: return localized("This copy of Vesk is not updated automatically.");
    case UpdateAvailability::noFeed: return localized("This build has no update feed.");
    }
    return {};
}

UpdateMgr& UpdateMgr::shared() {
    // Built once, on the first call, from the ports known by then; later ones arrive through
    // configureShared.
    static UpdateMgr* instance = [] {
        Config config;
        config.defaults = &Defaults::shared();
        config.timers = &SystemClock::shared();
        config.busy = sharedPorts().busy;
        config.quit = sharedPorts().quit;
        config.beeper = sharedPorts().beeper;
        // A feed address alone is not enough: without a configured public key the build counts as
        // having no feed.
        const bool hasFeed = !QString::fromUtf8(VESK_UPDATE_FEED_URL).isEmpty()
            && !AppInstaller::configuredPublicKey().isEmpty();
        // On Linux this link leads to the running executable, however the program was started.
        config.availability = availabilityOf(QStringLiteral("/proc/self/exe"), UserInstall::defaultRoot(), hasFeed);
        config.module = [] () -> Tolvar& { return Tolvar::shared(); };
        config.version = QStringLiteral(VESK_VERSION);
        config.build = QStringLiteral(VESK_STRINGIFY(VESK_BUILD_NUMBER));
        return new UpdateMgr(std::move(config));
    }();
    sharedInstance() = instance;
    return *instance;
}

// Config::defaults has no fallback and is dereferenced here, so it must be set. Config::module
// must be set too when the install is available, because the constructor then calls it.
UpdateMgr::UpdateMgr(Config config, QObject* parent) : QObject(parent), m_config(std::move(config)) {
    if (!m_config.timers)
        m_config.timers = &SystemClock::shared();
    if (!m_config.now)
        m_config.now = [] { return QDateTime::currentDateTime(); };
    Defaults& defaults = *m_config.defaults;
    const QString autoKey = QString::fromLatin1(kAutoUpdateKey);
    const QString legacyKey = QString::fromLatin1(kLegacyDisableKey);
    const auto legacy = defaults.storedValues().find(legacyKey);
    // The legacy flag has the opposite sense: a stored true (checks disabled) becomes false under
    // the new key. It is carried over only if it holds a bool and the new key has no stored value,
    // so a newer choice wins.
    if (!defaults.storedValues().contains(autoKey) && legacy != defaults.storedValues().end()
        && std::holds_alternative<bool>(legacy->second))
        defaults.set(autoKey, !std::get<bool>(legacy->second));
    // Removed even when it was not carried over, so the migration is not repeated at the next
    // start.
    defaults.remove(legacyKey);
    defaults.registerDefaults({{autoKey, true}});
    m_autoUpdateEnabled = defaults.boolValue(autoKey);
    AppLogger::log(QStringLiteral("[Update] Initialized (update facade)"));
    // Only a copy that may update itself needs the module and its engine.
    if (available())
        module();
}

// Defined here because the header only declares Timer, and destroying the unique_ptr members needs
// the complete type.
UpdateMgr::~UpdateMgr() = default;

// Fetches the module and subscribes to it on the first call; later calls return the kept pointer,
// so the connections are made once.
Tolvar& UpdateMgr::module() {
    if (m_module)
        return *m_module;
    m_module = &m_config.module();
    QPointer<UpdateMgr> self(this);
    // The module's values arrive one turn later, in the order it made them.
    connect(m_module, &Tolvar::statusChanged, this, [self](const Tolvar::Status& status) {
        if (self)
            self->handleModuleStatus(status);
    }, Qt::QueuedConnection);
    connect(m_module, &Tolvar::availableVersionChanged, this, [self](const std::optional<QString>& version) {
        if (!self)
            return;
        self->m_availableVer = version.value_or(QString());
        emit self->changed();
    }, Qt::QueuedConnection);
    // A new subscription sees the current values at once (one turn later).
    const Tolvar::Status current = m_module->status();
    // Status and version are copied now and delivered later, so the queued call reports the state
    // at the time of subscription. The version is stored before the status is handled, because
    // handling it emits changed.
    const std::optional<QString> version = m_module->availableVersion();
    QMetaObject::invokeMethod(this, [self, current, version] {
        if (!self)
            return;
        self->m_availableVer = version.value_or(QString());
        self->handleModuleStatus(current);
    }, Qt::QueuedConnection);
    return *m_module;
}

const char* UpdateMgr::flowName(CheckFlow flow) {
    switch (flow) {
    case CheckFlow::manual: return "manual";
    case CheckFlow::automatic: return "auto";
    case CheckFlow::none: return "none";
    }
    return "none";
}

// Asks the module directly and not m_checkStatus, which lags behind by one turn of the event loop.
// A found or downloaded update counts as pending too, so a new check does not disturb it.
bool UpdateMgr::modulePending() const {
    if (!m_module)
        return false;
    switch (m_module->status().kind()) {
    case Tolvar::Status::Kind::updateAvailable:
    case Tolvar::Status::Kind::downloading:
    case Tolvar::Status::Kind::checking:
    case Tolvar::Status::Kind::readyToInstall: return true;
    default: return false;
    }
}

void UpdateMgr::start() {
    if (m_hasStarted)
        return;
    // Set before scheduling, since scheduleAutoCheckTimer makes no timer until it is true.
    m_hasStarted = true;
    if (!available())
        return;
    scheduleAutoCheckTimer();
    backgroundCheckIfNeeded();
}

void UpdateMgr::setAutoUpdateEnabled(bool enabled) {
    m_autoUpdateEnabled = enabled;
    m_config.defaults->set(QString::fromLatin1(kAutoUpdateKey), enabled);
    // Drops the timer when the setting goes off and begins a full period when it goes on. Before
    // start this only stores the setting.
    scheduleAutoCheckTimer();
    emit changed();
}

void UpdateMgr::scheduleAutoCheckTimer() {
    // The old timer goes first, so there is at most one and each call starts the interval of
    // 14,400 seconds (four hours) afresh.
    m_autoCheckTimer.reset();
    if (!m_hasStarted || !m_autoUpdateEnabled || !available())
        return;
    QPointer<UpdateMgr> self(this);
    m_autoCheckTimer = m_config.timers->createTimer(this, [self] {
        if (!self)
            return;
        // Repeats: the next period starts when this one ends.
        self->m_autoCheckTimer->start(kCheckInterval);
        self->backgroundCheckIfNeeded();
    });
    m_autoCheckTimer->start(kCheckInterval);
}

void UpdateMgr::startCheckTimeout() {
    QPointer<UpdateMgr> self(this);
    // Replaces an earlier timeout, so each check gets its own 30 seconds.
    m_checkTimeoutTimer = m_config.timers->createTimer(this, [self] {
        if (self)
            self->handleCheckTimeout();
    });
    m_checkTimeoutTimer->start(kCheckTimeout);
}

void UpdateMgr::handleCheckTimeout() {
    // The check may have ended in the meantime, for example with an idle status, which leaves the
    // timer running.
    if (!m_isChecking)
        return;
    AppLogger::log(QStringLiteral("[Update] Update check failed: timed out"), LogLevel::error);
    m_isChecking = false;
    m_checkStatus = UpdateCheckStatus::error(localized("Check timeout, please try again later"));
    m_lastUpdateCheckDate = m_config.now();
    // The module is not told of the timeout and may still answer. With the flow cleared, a late
    // readyToInstall waits for the user instead of installing by itself.
    m_lastCheckFlow = CheckFlow::none;
    m_checkTimeoutTimer.reset();
    emit changed();
}

void UpdateMgr::refuseUnavailable() {
    AppLogger::log(QStringLiteral("[Update] Updates are not available for this install"));
    // Shown as a check error, so the interface can give the reason through the same status it
    // already displays.
    m_checkStatus = UpdateCheckStatus::error(unavailableText(m_config.availability));
    emit changed();
}

void UpdateMgr::checkForUpdatesManually() {
    if (!available()) {
        refuseUnavailable();
        return;
    }
    if (modulePending()) {
        AppLogger::log(QStringLiteral("[Update] A check or update is pending; preserving current progress"));
        return;
    }
    // Covers the turn in which the module has finished but its queued answer has not arrived.
    if (m_isChecking)
        return;
    AppLogger::log(QStringLiteral("[Update] Manual update check"));
    logCurrentVersion();
    // The flow and checking state are published before the module is asked, so listeners see the
    // check begin at once and the answer finds its flow recorded.
    m_lastCheckFlow = CheckFlow::manual;
    m_isChecking = true;
    m_checkStatus = UpdateCheckStatus::checking();
    startCheckTimeout();
    emit changed();
    module().check(true);
}

void UpdateMgr::backgroundCheckIfNeeded() {
    // Returns silently, unlike the manual check: nobody asked, so no error is published.
    if (!available())
        return;
    AppLogger::log(QStringLiteral("[Update] Background update check"));
    if (!m_autoUpdateEnabled) {
        AppLogger::log(QStringLiteral("[Update] Background update check skipped: autoUpdateEnabled=false"));
        return;
    }
    if (m_isChecking) {
        AppLogger::log(QStringLiteral("[Update] Background update check skipped: a check is already running"));
        return;
    }
    if (modulePending()) {
        AppLogger::log(QStringLiteral("[Update] A check or update is pending; preserving current progress"));
        return;
    }
    // A skipped check is not queued for later; the next timer period brings the next attempt.
    if (isAppBusy()) {
        AppLogger::log(QStringLiteral("[Update] Background update check skipped: capture or recording is active"));
        return;
    }
    m_lastCheckFlow = CheckFlow::automatic;
    m_isChecking = true;
    m_checkStatus = UpdateCheckStatus::checking();
    startCheckTimeout();
    emit changed();
    module().checkInBackground();
}

void UpdateMgr::downloadAndInstall() {
    if (!available()) {
        refuseUnavailable();
        return;
    }
    module().downloadAndInstall();
}

// Takes each module status, mirrors it, and decides what follows from it. The previous status is
// kept so that a repeated result is not logged as a new one.
void UpdateMgr::handleModuleStatus(const Tolvar::Status& moduleStatus) {
    const UpdateCheckStatus status = UpdateCheckStatus::from(moduleStatus);
    const UpdateCheckStatus old = m_checkStatus;
    m_checkStatus = status;
    using K = UpdateCheckStatus::Kind;
    const K kind = status.kind();
    // Downloading counts as checking too, which keeps a second check from starting during it.
    m_isChecking = kind == K::checking || kind == K::downloading;
    // Emits changed on every way out, after the fields below are settled; an automatic install is
    // therefore requested before listeners hear of the status.
    const auto done = qScopeGuard([this] { emit changed(); });
    if (kind == K::updateAvailable || kind == K::error || kind == K::upToDate || kind == K::readyToInstall) {
        // The check has produced a result, so its timeout must not replace that with an error.
        m_checkTimeoutTimer.reset();
        m_lastUpdateCheckDate = m_module && m_module->lastUpdateCheckDate()
            ? *m_module->lastUpdateCheckDate()
            : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
        if (status != old) {
            if (kind == K::error) {
                AppLogger::log(QStringLiteral("[Update] Update check failed: ") + status.text(), LogLevel::error);
                m_lastCheckFlow = CheckFlow::none;
                return;
            }
            AppLogger::log(QStringLiteral("[Update] Update check result: ") + QLatin1String(status.logName()));
        }
    }
    switch (kind) {
    case K::idle:
    case K::checking:
    case K::downloading: return;
    case K::error: m_lastCheckFlow = CheckFlow::none; return;
    case K::upToDate:
        m_lastCheckFlow = CheckFlow::none;
        logVersionComparison(status);
        return;
    // The flow is left as it is, so a readyToInstall that follows the download still knows which
    // kind of check found the update.
    case K::updateAvailable: logVersionComparison(status); return;
    case K::readyToInstall: {
        logVersionComparison(status);
        const bool busy = isAppBusy();
        // The setting is tested again because the user may have turned it off since the check
        // began. A manual flow, or none, leaves the installation to the user.
        if (m_autoUpdateEnabled && m_lastCheckFlow == CheckFlow::automatic && !busy) {
            AppLogger::log(QStringLiteral("[Update] Automatic update ready and app idle; installing and relaunching"));
            // Cleared before installing, so a repeated readyToInstall does not start a second
            // automatic installation.
            m_lastCheckFlow = CheckFlow::none;
            installUpdateAndRelaunch();
        } else {
            AppLogger::log(QStringLiteral("[Update] readyToInstall — flow=") + QLatin1String(flowName(m_lastCheckFlow))
                           + QStringLiteral(", busy=") + (busy ? QStringLiteral("true") : QStringLiteral("false"))
                           + QStringLiteral(" -> waiting for manual installation"));
        }
        return;
    }
    }
}

// Without a probe the application counts as idle.
bool UpdateMgr::isAppBusy() const { return m_config.busy && m_config.busy->isAppBusy(); }

void UpdateMgr::installUpdateAndRelaunch() {
    if (!available()) {
        refuseUnavailable();
        return;
    }
    // Tested here as well because this method is public and can be called without the check in
    // handleModuleStatus. The request is dropped with a beep, not kept for later.
    if (isAppBusy()) {
        AppLogger::log(QStringLiteral("[Update] Capture or unsaved edits are active; deferring installation"),
                       LogLevel::warning);
        if (m_config.beeper)
            m_config.beeper->beep();
        return;
    }
    AppLogger::log(QStringLiteral("[Update] Installing update and relaunching"));
    // Must come before the module is asked to relaunch, so the shell's quit policy lets the
    // termination through.
    if (m_config.quit)
        m_config.quit->setForceQuit(true);
    module().installAndRelaunch();
}

void UpdateMgr::logCurrentVersion() const {
    if (m_config.version.isEmpty() || m_config.build.isEmpty())
        return;
    AppLogger::log(QStringLiteral("[Update] Current version: %1 (build %2)").arg(m_config.version, m_config.build));
}

// Writes one line with both sides as version/build. Local 1.2 build 7 with nothing known remotely
// gives "local=1.2/7 remote=n/a/n/a", followed by the result's name.
void UpdateMgr::logVersionComparison(const UpdateCheckStatus& status) {
    const char* name = "?";
    switch (status.kind()) {
    case UpdateCheckStatus::Kind::updateAvailable: name = "updateAvailable"; break;
    case UpdateCheckStatus::Kind::upToDate: name = "upToDate"; break;
    case UpdateCheckStatus::Kind::readyToInstall: name = "readyToInstall"; break;
    default: break;
    }
    const QString local = (m_config.version.isEmpty() ? QStringLiteral("?") : m_config.version) + u'/'
        + (m_config.build.isEmpty() ? QStringLiteral("?") : m_config.build);
    const QString remote = (m_module && m_module->availableVersion() ? *m_module->availableVersion() : QStringLiteral("n/a"))
        + u'/' + (m_module && m_module->availableBuildNumber() ? *m_module->availableBuildNumber() : QStringLiteral("n/a"));
    AppLogger::log(QStringLiteral("[Update] Version comparison: local=") + local + QStringLiteral(" remote=") + remote
                   + QStringLiteral(" → ") + QLatin1String(name));
}

} // namespace vesk
