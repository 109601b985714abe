/*
 * Settles at start whether this process is the running instance or must pass its command to one
 * that is. claim() opens the lock, prepares the runtime folder and then goes round a loop: take
 * the lock and listen, or send to the holder and, if that fails in a way that may pass, pause and
 * try both again. What it reaches stays in two members: m_lock is kept once the lock is won,
 * m_server only once the server listens. A changed busy wait has to be set before claim(), which
 * reads it when it starts the deadline.
 */
#include "platform/instance/SingleInstance.h"

#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"
#include "platform/instance/HandOver.h"
#include "platform/instance/HandOverServer.h"
#include "platform/instance/InstanceLock.h"
#include "platform/instance/ProcessExitWait.h"
#include "platform/instance/RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>

#include <thread>

namespace vesk {

namespace {

// Between two looks at an instance that is starting (no socket yet) or ending.
constexpr std::chrono::milliseconds kRetryPause{50};

QString describeHolder(const InstanceLock& lock) {
    const std::optional<pid_t> pid = lock.holder();
    return pid ? QStringLiteral("process %1").arg(*pid) : QStringLiteral("another process");
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString lockFolder, TimerFactory& timers, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_lockFolder(std::move(lockFolder)), m_timers(timers) {}

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(RuntimeFolder::defaultPath(), InstanceLock::defaultFolder(), SystemClock::shared(), parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const { return m_folder + QStringLiteral("/instance.sock"); }

bool SingleInstance::waitForQuittingInstance(pid_t pid, std::chrono::milliseconds limit) {
    return waitForProcessExit(pid, limit);
}

SingleInstance::Claim SingleInstance::claim(const std::optional<QString>& url) {
    // A repeated call changes nothing and answers from the members: lock and server mean primary,
    // lock alone means standalone, without the message of the first call.
    if (m_lock)
        return {m_server ? Role::primary : Role::standalone, false, false, {}};
    const auto standalone = [](const QString& why) {
        AppLogger::log(QStringLiteral("[SingleInstance] ") + why + QStringLiteral(" Running without hand-over."), LogLevel::warning);
        return Claim{Role::standalone, false, false, why};
    };
    Result<InstanceLock> opened = InstanceLock::open(m_lockFolder);
    if (!opened)
        return standalone(opened.error().description);
    auto lock = std::make_unique<InstanceLock>(std::move(*opened));
    // A failure is not acted on yet, as its meaning depends on the lock: the winner of the lock
    // runs standalone, a later start ends as secondary and reports the folder.
    const Result<void> folder = RuntimeFolder::prepare(m_folder);
    const QString path = socketPath();

    // One deadline covers all rounds, so retries cannot stretch the wait: after 20 s of a 60 s
    // wait, the next send gets 40 s.
    const QDeadlineTimer deadline(m_busyWait.count());
    for (;;) {
        if (lock->tryAcquire()) {
            m_lock = std::move(lock);
            if (!folder)
                return standalone(folder.error().description);
            if (QFile::exists(path)) {
                // Left behind by an instance that did not end cleanly: the lock is ours.
                AppLogger::log(QStringLiteral("[SingleInstance] Taking over %1, left behind by an earlier instance").arg(path));
                QLocalServer::removeServer(path);
            }
            // Held locally until it listens and its signals are passed on; if listen() fails it is
            // destroyed here, m_server stays empty and the lock is still kept.
            auto server = std::make_unique<HandOverServer>(m_timers);
            if (auto listening = server->listen(path); !listening)
                return standalone(listening.error().description);
            connect(server.get(), &HandOverServer::urlReceived, this, &SingleInstance::urlReceived);
            connect(server.get(), &HandOverServer::reopenRequested, this, &SingleInstance::reopenRequested);
            connect(server.get(), &HandOverServer::oversizedUrlRefused, this, &SingleInstance::oversizedUrlRefused);
            m_server = std::move(server);
            return {Role::primary, false, false, {}};
        }

        // An instance lives.
        if (!folder)
            return {Role::secondary, false, false,
                    QStringLiteral("Vesk is already running (%1), but links and later starts cannot reach it: %2")
                        .arg(describeHolder(*lock), folder.error().description)};
        const auto left = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
        const Result<void> sent = HandOver::send(path, url, left);
        if (sent)
            return {Role::secondary, true, false, {}};
        // A refusal is final, so it ends the loop at once and is not reported as busy.
        if (sent.error().code == HandOver::kRefusedCode)
            return {Role::secondary, false, false, sent.error().description};
        // Other errors end here too once the deadline has passed; before that they lead to another
        // round.
        if (sent.error().code == HandOver::kTimedOut || deadline.hasExpired()) {
            const QString why = QStringLiteral("The running Vesk (%1) was busy and did not take the command within %2 s; "
                                               "the command was not run.")
                                    .arg(describeHolder(*lock))
                                    .arg(m_busyWait.count() / 1000.0);
            AppLogger::log(QStringLiteral("[SingleInstance] ") + why, LogLevel::warning);
            return {Role::secondary, false, true, why};
        }
        // No socket yet (the instance is starting) or a broken connection (it is ending):
        // look again, at the lock first.
        std::this_thread::sleep_for(std::min(kRetryPause, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()))));
    }
}

} // namespace vesk

#include "moc_SingleInstance.cpp"
