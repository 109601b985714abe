#include "update/companion/FenuInstaller.h"

#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

QString dataHome() {
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(set) ? set : QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList dataDirs() {
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return dirs;
}

// A desktop entry as the handler names it: a plain file name, nothing that leaves the
// applications folders.
bool isPlainDesktopId(const QString& id) {
    return id.endsWith(QLatin1String(".desktop")) && !id.contains(u'/') && !id.startsWith(u'.') &&
           !id.contains(QChar(0));
}

// The entry's bytes, or nothing when it is not a regular file of at most kMaxEntryBytes.
// Opened without blocking, so that a FIFO put in its place cannot hang the GUI thread.
std::optional<QByteArray> readEntry(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= FenuInstaller::kMaxEntryBytes) {
        // Read one byte past the limit: a file that grew after fstat is still refused.
        QByteArray bytes(FenuInstaller::kMaxEntryBytes + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            filled += n;
        }
        if (!failed && filled <= FenuInstaller::kMaxEntryBytes) {
            bytes.truncate(filled);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

// A value of the "string" type: \s \n \t \r \\ stand for their characters.
QString unescapeString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: out += c; out += next; break;
        }
    }
    return out;
}

// Characters that make an Exec argument need quotes.
bool needsQuotes(const QString& text) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (QChar c : text)
        if (reserved.contains(c))
            return true;
    return false;
}

QString canonical(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// Ends a tool and everything it started. xdg-mime is a shell script whose subshells, grep
// and cut outlive a kill of the shell alone (a grep blocked on a FIFO would wait forever);
// the tool leads a process group of its own, so the group goes whole. Until QProcess has
// reaped the tool its id stays taken, so the group named is the tool's.
void endToolGroup(QProcess* process) {
    if (const qint64 pid = process->processId(); pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    process->kill();
}

} // namespace

FenuInstaller& FenuInstaller::shared() {
    static FenuInstaller* instance = new FenuInstaller(QCoreApplication::instance());
    return *instance;
}

FenuInstaller::FenuInstaller(QObject* parent) : FenuInstaller(Tools{}, parent) {}

FenuInstaller::FenuInstaller(Tools tools, QObject* parent) : FenuInstaller(std::move(tools), SystemClock::shared(), parent) {}

FenuInstaller::FenuInstaller(Tools tools, TimerFactory& timers, QObject* parent)
    : QObject(parent),
      m_tools(std::move(tools)),
      m_timers(timers),
      m_program(QCoreApplication::applicationFilePath()),
      m_launcher(QDir::homePath() + QStringLiteral("/.local/bin/vesk")) {
    // The user may change the handler elsewhere (another program, the desktop's settings):
    // coming back to Vesk asks again.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshInstallState();
        });
    }
    refreshInstallState();
}

FenuInstaller::~FenuInstaller() {
    // A tool still running must not answer into an installer half destroyed: its process
    // is cut loose from the callbacks first.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        endToolGroup(process);
        process->waitForFinished(1000);
    }
}

QString FenuInstaller::userApplicationsDir() {
    return dataHome() + QStringLiteral("/applications");
}

QString FenuInstaller::execProgram(const QByteArray& entry) {
    QString exec;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : entry.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QLatin1String("Exec")))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        exec = unescapeString(line.mid(equals + 1).trimmed());
        break;
    }
    // The first argument: either up to the first space, or a double-quoted one in which a
    // backslash takes the next character literally.
    QString program;
    qsizetype i = 0;
    if (exec.startsWith(u'"')) {
        for (i = 1; i < exec.size(); ++i) {
            if (exec[i] == u'\\' && i + 1 < exec.size()) {
                program += exec[++i];
            } else if (exec[i] == u'"') {
                return program.replace(QLatin1String("%%"), QLatin1String("%"));
            } else {
                program += exec[i];
            }
        }
        return {}; // an unterminated quote is not a valid Exec
    }
    const qsizetype space = exec.indexOf(u' ');
    program = space < 0 ? exec : exec.left(space);
    return program.replace(QLatin1String("%%"), QLatin1String("%"));
}

QString FenuInstaller::quoteExecArgument(const QString& path) {
    if (!needsQuotes(path))
        return QString(path).replace(u'%', QLatin1String("%%"));
    QString quoted = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // The value is also a "string": every backslash is written twice in the file.
    return quoted.replace(u'\\', QLatin1String("\\\\"));
}

bool FenuInstaller::handlerIsOurs(const QString& desktopId) const {
    if (!isPlainDesktopId(desktopId))
        return false;
    // The entry xdg-open reads: the first of that name in the data folders, the user's first.
    QStringList dirs{dataHome()};
    dirs << dataDirs();
    for (const QString& dir : dirs) {
        const QString path = dir + QStringLiteral("/applications/") + desktopId;
        if (!QFileInfo::exists(path))
            continue;
        const std::optional<QByteArray> entry = readEntry(path);
        if (!entry)
            return false;
        QString program = execProgram(*entry);
        if (!program.isEmpty() && !program.contains(u'/'))
            program = QStandardPaths::findExecutable(program);
        const QString target = canonical(program);
        if (target.isEmpty())
            return false;
        return target == canonical(m_program) || target == canonical(m_launcher);
    }
    return false;
}

void FenuInstaller::refreshInstallState(std::function<void(bool installed)> done) {
    const quint64 token = ++m_generation;
    runTool({m_tools.xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kSchemeMimeType)}},
            [this, token, done = std::move(done)](bool ok, const QByteArray& output) {
                const bool installed = ok && handlerIsOurs(QString::fromUtf8(output).trimmed());
                if (token == m_generation && installed != m_installed) {
                    m_installed = installed;
                    emit isInstalledChanged(installed);
                }
                if (done)
                    done(installed);
            });
}

QString FenuInstaller::execTarget() const {
    // The launcher follows updates; a copy run from elsewhere (a build tree) has none, and
    // its links would then reach nothing: they go to this program instead.
    const QFileInfo launcher(m_launcher);
    if (launcher.exists() && launcher.isExecutable())
        return m_launcher;
    return m_program;
}

void FenuInstaller::install(std::function<void(std::optional<InstallError>)> done) {
    AppLogger::log(QStringLiteral("[FenuInstaller] Registering vesk: links for desktop shortcuts"));
    const QString applications = userApplicationsDir();
    const QString entryPath = applications + u'/' + QString::fromLatin1(kDesktopFileName);
    QByteArray entry = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vesk\n"
                       "GenericName=Screenshot and Screen Recording\n"
                       "Comment=Take screenshots and screen recordings and annotate them\n";
    entry += "Exec=" + quoteExecArgument(execTarget()).toUtf8() + " %u\n";
    entry += "Terminal=false\n"
             "Categories=Graphics;Utility;\n"
             "MimeType=x-scheme-handler/vesk;\n"
             "StartupWMClass=vesk\n";
    // Written whole or not at all: a desktop reading the folder never sees half an entry.
    QSaveFile file(entryPath);
    if (!QDir().mkpath(applications) || !file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() ||
        !file.commit()) {
        AppLogger::log(QStringLiteral("[FenuInstaller] Could not write %1: %2").arg(entryPath, file.errorString()),
                       LogLevel::error);
        done(InstallError::platform(FileError::writeUnknown()));
        return;
    }
    const Command setDefault{m_tools.xdgMime, {QStringLiteral("default"), QString::fromLatin1(kDesktopFileName),
                                               QString::fromLatin1(kSchemeMimeType)}};
    runTool(setDefault, [this, applications, done = std::move(done)](bool ok, const QByteArray&) mutable {
        if (!ok)
            AppLogger::log(QStringLiteral("[FenuInstaller] xdg-mime could not make vesk.desktop the vesk: handler"),
                           LogLevel::warning);
        // The desktop's cache of handlers; desktops that read the entries themselves do
        // without it, so a failure here is not the user's.
        runTool({m_tools.updateDesktopDatabase, {applications}}, [this, done = std::move(done)](bool, const QByteArray&) mutable {
            refreshInstallState([done = std::move(done)](bool installed) {
                if (installed) {
                    AppLogger::log(QStringLiteral(
                                       "[FenuInstaller] vesk: links registered; desktop shortcuts can start captures"),
                                   LogLevel::success);
                    done(std::nullopt);
                    return;
                }
                AppLogger::log(QStringLiteral("[FenuInstaller] Fenu.app not detected after installation; installation "
                                              "could not be confirmed"),
                               LogLevel::error);
                done(InstallError::appNotFound());
            });
        });
    });
}

std::optional<FenuInstaller::Command> FenuInstaller::keyboardSettingsCommand(const QString& currentDesktops) {
    struct Known {
        const char* desktop;
        const char* program;
        const char* argument;
    };
    static const Known known[] = {
        {"gnome", "gnome-control-center", "keyboard"},        {"kde", "systemsettings", "kcm_keys"},
        {"xfce", "xfce4-keyboard-settings", nullptr},         {"mate", "mate-keybinding-properties", nullptr},
        {"lxqt", "lxqt-config-globalkeyshortcuts", nullptr},
    };
    for (const QString& desktop : currentDesktops.split(u':', Qt::SkipEmptyParts)) {
        for (const Known& entry : known) {
            if (desktop.compare(QLatin1String(entry.desktop), Qt::CaseInsensitive) != 0)
                continue;
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(entry.program));
            if (path.isEmpty())
                continue;
            Command command{path, {}};
            if (entry.argument)
                command.arguments << QString::fromLatin1(entry.argument);
            return command;
        }
    }
    return std::nullopt;
}

std::optional<FenuInstaller::Command> FenuInstaller::keyboardSettingsCommand() {
    return keyboardSettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

void FenuInstaller::openInstalledApp() {
    refreshInstallState([](bool installed) {
        if (!installed)
            return;
        const std::optional<Command> command = keyboardSettingsCommand();
        if (!command)
            return;
        QProcess process;
        process.setProgram(command->program);
        process.setArguments(command->arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached())
            AppLogger::log(QStringLiteral("[FenuInstaller] Failed to open the verified app: ") + command->program +
                               QStringLiteral(": ") + process.errorString(),
                           LogLevel::error);
    });
}

void FenuInstaller::runTool(const Command& command, std::function<void(bool ok, QByteArray output)> done) {
    auto* process = new QProcess(this);
    auto finish = std::make_shared<std::function<void(bool)>>();
    // Held by the process's connections only, so it goes with the process.
    *finish = [process, done = std::move(done)](bool ok) mutable {
        if (!done)
            return;
        auto callback = std::move(done);
        done = nullptr;
        const QByteArray output = ok ? process->readAllStandardOutput() : QByteArray();
        process->deleteLater();
        callback(ok, output);
    };
    connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
        (*finish)(status == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            AppLogger::log(QStringLiteral("[FenuInstaller] Could not run %1: %2").arg(process->program(), process->errorString()),
                           LogLevel::warning);
            (*finish)(false);
        }
    });
    // Goes with the process.
    m_timers.singleShot(std::chrono::milliseconds(kToolTimeoutMs), process, [process, finish] {
        AppLogger::log(QStringLiteral("[FenuInstaller] %1 did not finish within 10 s").arg(process->program()),
                       LogLevel::warning);
        endToolGroup(process);
        (*finish)(false);
    });
    process->setStandardInputFile(QProcess::nullDevice());
    // In the child, before the tool runs: setpgid is safe between fork and exec.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->start();
}

} // namespace vesk
