#include "platform/instance/SingleInstance.h"

#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"
#include "platform/instance/HandOver.h"
#include "platform/instance/HandOverServer.h"
#include "platform/instance/ProcessExitWait.h"
#include "platform/instance/RuntimeFolder.h"

#include <QFile>
#include <QLocalServer>
#include <QLockFile>

namespace vesk {

namespace {

// Long enough for another start to finish its own claim (which includes one hand-over).
constexpr int kLockWaitMs = 3 * static_cast<int>(HandOver::kTimeout.count());

} // namespace

SingleInstance::SingleInstance(QString folder, TimerFactory& timers, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_timers(timers) {}

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(RuntimeFolder::defaultPath(), SystemClock::shared(), parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const { return m_folder + QStringLiteral("/instance.sock"); }

bool SingleInstance::waitForQuittingInstance(pid_t pid, std::chrono::milliseconds limit) {
    return waitForProcessExit(pid, limit);
}

SingleInstance::Claim SingleInstance::claim(const std::optional<QString>& url) {
    if (m_server)
        return {Role::primary, false, {}};
    const auto standalone = [](const QString& why) {
        AppLogger::log(QStringLiteral("[SingleInstance] ") + why + QStringLiteral(" Running without hand-over."), LogLevel::warning);
        return Claim{Role::standalone, false, why};
    };
    if (auto folder = RuntimeFolder::prepare(m_folder); !folder)
        return standalone(folder.error().description);

    QLockFile lock(m_folder + QStringLiteral("/instance.lock"));
    if (!lock.tryLock(kLockWaitMs))
        return standalone(QStringLiteral("Another start of Vesk held the instance lock too long."));

    const QString path = socketPath();
    if (QFile::exists(path)) {
        auto sent = HandOver::send(path, url);
        if (sent)
            return {Role::secondary, true, {}};
        if (sent.error().code != HandOver::kNoAnswer)
            return {Role::secondary, false, sent.error().description};
        // Left behind by an instance that did not end cleanly.
        AppLogger::log(QStringLiteral("[SingleInstance] Nobody answers on %1; taking it over").arg(path));
        QLocalServer::removeServer(path);
    }

    auto server = std::make_unique<HandOverServer>(m_timers);
    if (auto listening = server->listen(path); !listening)
        return standalone(listening.error().description);
    connect(server.get(), &HandOverServer::urlReceived, this, &SingleInstance::urlReceived);
    connect(server.get(), &HandOverServer::reopenRequested, this, &SingleInstance::reopenRequested);
    connect(server.get(), &HandOverServer::oversizedUrlRefused, this, &SingleInstance::oversizedUrlRefused);
    m_server = std::move(server);
    return {Role::primary, false, {}};
}

} // namespace vesk

#include "moc_SingleInstance.cpp"
