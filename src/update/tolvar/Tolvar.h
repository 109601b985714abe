#pragma once

#include "update/UpdateStatusValue.h"
#include "update/engine/UpdateEngine.h"
#include "update/tolvar/TolvarUserDriver.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class Timer;
class TimerFactory;

struct TolvarStatusTag {};

// The update module: one observable object over the update engine, with a small status
// vocabulary. It neither knows whether the application is busy nor decides when to
// install; the update manager does. GUI thread only.
class Tolvar : public QObject, public UpdateEngineDelegate {
    Q_OBJECT
public:
    using Status = UpdateStatusValue<TolvarStatusTag>;

    Q_PROPERTY(vesk::Tolvar::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(std::optional<QString> availableVersion READ availableVersion NOTIFY availableVersionChanged)
    Q_PROPERTY(std::optional<QString> availableBuildNumber READ availableBuildNumber NOTIFY availableBuildNumberChanged)

    static constexpr std::chrono::seconds kCheckTimeout{30};
    static constexpr int kNoUpdateErrorCode = UpdateEngine::kNoUpdateFound;
    // The key the time-out text is looked up by; English is the key of every user text.
    static constexpr const char* kTimeoutText = "Update check timed out, please try again later";

    struct Config {
        UpdateEngineConfig engine;
        // The feed address of the build ("TLFeedURL"); absent when the build has none.
        std::optional<QString> feedURL;
        TimerFactory* timers = nullptr;
        // The wall clock the feed stamp is made from.
        std::function<QDateTime()> now;
    };

    // The instance of this program, made on first use with the build's feed and the
    // per-user install.
    static Tolvar& shared();
    static Config defaultConfig();

    explicit Tolvar(Config config, QObject* parent = nullptr);
    ~Tolvar() override;

    Status status() const { return m_status; }
    std::optional<QString> availableVersion() const { return m_availableVersion; }
    std::optional<QString> availableBuildNumber() const { return m_availableBuildNumber; }
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastUpdateCheckDate; }

    void check(bool userInitiated);
    void checkInBackground();
    void downloadAndInstall();
    void installAndRelaunch();
    void skipVersion(const QString& version);
    void remindLater();
    void tryInstallOnDeactivate();
    std::optional<QString> feedURL() const;

    TolvarUserDriver& userDriver() { return m_driver; }
    UpdateEngine& engine() { return *m_engine; }

    // UpdateEngineDelegate
    std::optional<QString> feedURLString() override { return feedURL(); }
    void didFinishLoadingFeed() override {}
    void didFindValidUpdate(const UpdateItem& item) override;
    void didNotFindUpdate() override;
    void didAbortWithError(const Error& error) override;
    void didFinishUpdateCycle(const std::optional<Error>& error) override;

signals:
    void statusChanged(const vesk::Tolvar::Status& status);
    void availableVersionChanged(const std::optional<QString>& version);
    void availableBuildNumberChanged(const std::optional<QString>& build);

private:
    void setStatus(const Status& status);
    void setAvailable(const QString& version, const std::optional<QString>& build);
    void startCheckTimeout();
    void stopCheckTimeout();
    void handleCheckTimeout();
    void log(int priority, const QString& text) const;
    void stamp();

    Config m_config;
    Status m_status;
    std::optional<QString> m_availableVersion;
    std::optional<QString> m_availableBuildNumber;
    std::optional<QDateTime> m_lastUpdateCheckDate;
    TolvarUserDriver m_driver;
    std::unique_ptr<UpdateEngine> m_engine;
    std::unique_ptr<Timer> m_checkTimeoutTimer;
};

} // namespace vesk

Q_DECLARE_METATYPE(vesk::Tolvar::Status)
