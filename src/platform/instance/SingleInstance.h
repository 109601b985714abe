#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace vesk {

class HandOverServer;
class InstanceLock;
class TimerFactory;

// One running Vesk per user and machine. The first start takes the instance lock (see
// InstanceLock), becomes the instance and listens on "<runtime folder>/instance.sock"; a
// later start finds the lock held and hands its URL (or, without one, a request to show
// the main window) to the instance and ends:
//
//     SingleInstance instance;
//     const SingleInstance::Claim claim = instance.claim(urlFromCommandLine);
//     if (claim.role == SingleInstance::Role::secondary) {
//         if (!claim.handedOver) { print claim.message; return 1; }
//         return 0;
//     }
//     connect(&instance, &SingleInstance::urlReceived, ...);
//
// A later start never becomes a second instance while the instance lives, however busy it
// is: it waits for the instance to take the command (which stays queued in the socket
// meanwhile), up to the busy-instance wait, and then gives up and says so; the command it
// gave up on is then never run. Only when the instance ends meanwhile (its lock is let go)
// does the later start take over. When the runtime folder or the socket cannot be used,
// claim() logs why (warning) and answers `standalone`: the instance all the same, holding
// the lock, but one that later starts cannot reach; they end with a message that says why.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,    // this process is the instance and listens for hand-overs
        secondary,  // another instance runs; the command was handed to it (see handedOver)
        standalone, // the instance, but the runtime folder or socket cannot be used: no hand-over
    };
    struct Claim {
        Role role = Role::standalone;
        bool handedOver = false;   // secondary: the instance took the command
        bool instanceBusy = false; // secondary: the instance lives but did not take it in time
        QString message;           // secondary without hand-over, standalone: why
    };

    // How long a "Quit & Reopen" start waits for the quitting instance to end.
    static constexpr std::chrono::seconds kQuittingInstanceWait{10};
    // How long a later start waits for an instance that does not answer (busy, stopped).
    static constexpr std::chrono::seconds kBusyInstanceWait{60};

    // `folder`: the runtime folder (RuntimeFolder::defaultPath() in the application);
    // `lockFolder`: where the instance lock lies (InstanceLock::defaultFolder()); `timers`
    // runs the time-outs of the clients the instance reads.
    SingleInstance(QString folder, QString lockFolder, TimerFactory& timers, QObject* parent = nullptr);
    // The application's own: the default folders and the system clock.
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    void setBusyInstanceWait(std::chrono::milliseconds wait) { m_busyWait = wait; }

    // Blocks while another instance runs, up to the busy-instance wait. `url`: the URL of
    // the command line, none for a plain start.
    Claim claim(const std::optional<QString>& url);

    // For a start by "Quit & Reopen": waits until `pid` has ended, at most
    // kQuittingInstanceWait, before claim() is called, so the command never goes to the
    // instance that is going away. False when it was still running at the bound.
    static bool waitForQuittingInstance(pid_t pid, std::chrono::milliseconds limit = kQuittingInstanceWait);

    QString folder() const { return m_folder; }
    QString socketPath() const;

signals:
    // A URL another start handed over (at most 8192 bytes of UTF-8, not yet checked
    // otherwise), and when that start sent it on the machine's monotonic clock: a command
    // that waited in the socket while the instance was busy counts from then.
    void urlReceived(const QString& url, std::chrono::nanoseconds sentAt);
    // Another start without a URL: show the main window.
    void reopenRequested();
    // Another start's URL was longer than 8192 bytes and was refused unread.
    void oversizedUrlRefused(qint64 bytes);

private:
    QString m_folder;
    QString m_lockFolder;
    TimerFactory& m_timers;
    std::chrono::milliseconds m_busyWait = kBusyInstanceWait;
    std::unique_ptr<InstanceLock> m_lock;
    std::unique_ptr<HandOverServer> m_server;
};

} // namespace vesk
