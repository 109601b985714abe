#pragma once

#include "foundation/Error.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace vesk {

class Defaults;

// What the engine knows of a found update: the version users see and the build string.
struct UpdateItem {
    QString displayVersion;
    QString versionString;
};

enum class UpdateChoice { install, skipThisVersion, dismiss };

// The engine asks its user driver at every step of an update and waits for the answers it
// hands over as replies. Every request arrives on the GUI thread; a reply may be kept and
// answered later, at most once.
class UpdateUserDriver {
public:
    using ChoiceReply = std::function<void(UpdateChoice)>;
    using Acknowledgement = std::function<void()>;
    // The answer to a permission request: automatic checks, and sending a system profile.
    using PermissionReply = std::function<void(bool automaticChecks, bool sendSystemProfile)>;

    virtual ~UpdateUserDriver() = default;
    virtual void showUpdatePermissionRequest(PermissionReply reply) = 0;
    virtual void showUserInitiatedUpdateCheck() = 0;
    virtual void showUpdateFound(const UpdateItem& item, ChoiceReply reply) = 0;
    virtual void showUpdateNotFound(const Error& error, Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const Error& error, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t bytes) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t bytes) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showReadyToInstallAndRelaunch(ChoiceReply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// What the engine tells its delegate, and the feed address it asks for. GUI thread.
class UpdateEngineDelegate {
public:
    virtual ~UpdateEngineDelegate() = default;
    virtual std::optional<QString> feedURLString() = 0;
    virtual void didFinishLoadingFeed() = 0;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didAbortWithError(const Error& error) = 0;
    virtual void didFinishUpdateCycle(const std::optional<Error>& error) = 0;
};

// Where the engine installs and what it compares against. Everything but the running
// version has a working default for the real program.
struct UpdateEngineConfig {
    static constexpr std::int64_t kDownloadLimit = 512LL * 1024 * 1024;

    // The per-user install ("$XDG_DATA_HOME/vesk/app").
    QString installRoot;
    // Base64 Ed25519 key the archive must be signed with; empty refuses every archive.
    QByteArray publicKey;
    // Certificate authorities to trust instead of the system's (tests); empty for the system.
    QString caFile;
    QString runningVersion;
    QString runningBuild;
    std::int64_t downloadLimit = kDownloadLimit;
    // Where "vesk.update.skippedVersion" lives.
    Defaults* defaults = nullptr;
    // Starts the new program detached, without a shell; false when it could not start.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // Ends this process once the new program runs.
    std::function<void()> terminate;
    // The process the new program waits for.
    std::int64_t processId = 0;
};

// Reads the feed, downloads and installs a newer signed program into the per-user install,
// and switches to it. Network and disk work runs on one worker thread; requests to the
// driver and notifications to the delegate are made on the GUI thread.
class UpdateEngine : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kErrorDomain = "vesk.update";
    static constexpr int kNoUpdateFound = 1001;
    static constexpr int kNotStarted = 1002;
    static constexpr int kNoFeed = 1003;
    static constexpr int kDamagedInstall = 1004;
    static constexpr int kRelaunchFailed = 1005;
    static constexpr int kMalformedVersion = 1006;
    static constexpr const char* kSkippedVersionKey = "vesk.update.skippedVersion";
    // The new program waits for this process to end before it takes over.
    static constexpr const char* kRelaunchAfterArgument = "--relaunch-after";

    UpdateEngine(UpdateUserDriver& driver, UpdateEngineDelegate& delegate, UpdateEngineConfig config,
                 QObject* parent = nullptr);
    ~UpdateEngine() override;

    // Asks the driver's permission once; fails when already started.
    Result<void> start();
    bool started() const { return m_started; }
    bool sessionInProgress() const { return m_session; }
    bool canCheckForUpdates() const { return m_started && !m_session; }
    void setAutomaticallyChecksForUpdates(bool on) { m_automaticChecks = on; }
    bool automaticallyChecksForUpdates() const { return m_automaticChecks; }

    void checkForUpdates();
    void checkForUpdatesInBackground();

    static Error noUpdateError();

private:
    void beginCheck(bool background);
    void onFeed(bool background, std::uint64_t session, std::optional<Error> error, QString url, QString version,
                QString build, QByteArray signature);
    void onFoundChoice(std::uint64_t session, UpdateChoice choice);
    void onDownloadProgress(std::uint64_t session, std::int64_t written, std::int64_t announced);
    void onInstalled(std::uint64_t session, std::optional<Error> error, QString folder, QString executable);
    void onReadyChoice(std::uint64_t session, UpdateChoice choice);
    void fail(const Error& error);
    void finish(const std::optional<Error>& error);
    void runOnWorker(std::function<void(std::stop_token)> work);

    UpdateUserDriver& m_driver;
    UpdateEngineDelegate& m_delegate;
    UpdateEngineConfig m_config;
    bool m_started = false;
    bool m_automaticChecks = false;
    bool m_session = false;
    // Replies of an earlier session are ignored: each session gets a new number.
    std::uint64_t m_sessionId = 0;
    struct Pending {
        QString url;
        QString version;
        QString build;
        QByteArray signature;
        bool expectedLengthSent = false;
        std::int64_t reported = 0;
        QString folder;
        QString executable;
    };
    Pending m_pending;
    std::jthread m_worker;
};

} // namespace vesk
