#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace vesk {

class HandOverServer;
class TimerFactory;

// One running Vesk per user. The first start becomes the instance and listens on
// "<runtime folder>/instance.sock"; a later start hands its URL (or, without one, a request
// to show the main window) to it and ends:
//
//     SingleInstance instance;
//     const SingleInstance::Claim claim = instance.claim(urlFromCommandLine);
//     if (claim.role == SingleInstance::Role::secondary) {
//         if (!claim.handedOver) { print claim.message; return 1; }
//         return 0;
//     }
//     connect(&instance, &SingleInstance::urlReceived, ...);
//
// A lock file beside the socket orders two starts at the same moment; a socket that nobody
// answers on (the instance was killed) is removed and taken over. When the runtime folder
// or the socket cannot be used, claim() logs why (warning) and answers `standalone`.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,    // this process is the instance and listens for hand-overs
        secondary,  // another instance runs; the command was handed to it (see handedOver)
        standalone, // the runtime folder or socket cannot be used: run, but without hand-over
    };
    struct Claim {
        Role role = Role::standalone;
        bool handedOver = false; // secondary: the instance acknowledged the command
        QString message;         // secondary without hand-over, standalone: why
    };

    // How long a "Quit & Reopen" start waits for the quitting instance to end.
    static constexpr std::chrono::seconds kQuittingInstanceWait{10};

    // `folder`: the runtime folder (RuntimeFolder::defaultPath() in the application);
    // `timers` runs the time-outs of the clients the instance reads.
    explicit SingleInstance(QString folder, TimerFactory& timers, QObject* parent = nullptr);
    // The application's own: the default runtime folder and the system clock.
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocks up to the hand-over time-out (2 s) when another instance runs. `url`: the URL of
    // the command line, none for a plain start.
    Claim claim(const std::optional<QString>& url);

    // For a start by "Quit & Reopen": waits until `pid` has ended, at most
    // kQuittingInstanceWait, before claim() is called, so the command never goes to the
    // instance that is going away. False when it was still running at the bound.
    static bool waitForQuittingInstance(pid_t pid, std::chrono::milliseconds limit = kQuittingInstanceWait);

    QString folder() const { return m_folder; }
    QString socketPath() const;

signals:
    // A URL another start handed over (at most 8192 bytes of UTF-8, not yet checked otherwise).
    void urlReceived(const QString& url);
    // Another start without a URL: show the main window.
    void reopenRequested();
    // Another start's URL was longer than 8192 bytes and was refused unread.
    void oversizedUrlRefused(qint64 bytes);

private:
    QString m_folder;
    TimerFactory& m_timers;
    std::unique_ptr<HandOverServer> m_server;
};

} // namespace vesk
