#pragma once

#include "update/installer/InstallError.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesk {

class TimerFactory;

// Makes `vesk:` links reach this program, so that the desktop's own keyboard-shortcut
// settings can start captures with a command ("xdg-open vesk://capture?mode=..."): where
// Vesk cannot bind global keys itself (a Wayland desktop without the global-shortcuts
// portal), that is how a user binds them.
//
// `isInstalled` is true when this user's handler of x-scheme-handler/vesk, as xdg-mime
// answers, is a desktop entry whose Exec runs this program or the per-user launcher. It is
// refreshed at creation, whenever the application becomes active, after `install()` and on
// request. Refreshes may overlap (each runs xdg-mime); only the latest one started may
// write the flag, and an unchanged value sends no change. GUI thread only.
class FenuInstaller : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isInstalled READ isInstalled NOTIFY isInstalledChanged)
public:
    // Each external program gets this long before it is killed.
    static constexpr int kToolTimeoutMs = 10'000;

    // The external programs, by name (found on PATH) or path; a test may put a stand-in.
    struct Tools {
        QString xdgMime = QStringLiteral("xdg-mime");
        QString updateDesktopDatabase = QStringLiteral("update-desktop-database");
    };
    // A program with its arguments, started without a shell.
    struct Command {
        QString program;
        QStringList arguments;
    };

    static constexpr const char* kDesktopFileName = "vesk.desktop";
    static constexpr const char* kSchemeMimeType = "x-scheme-handler/vesk";
    // An entry larger than this is not a desktop entry we wrote: it is not read.
    static constexpr qint64 kMaxEntryBytes = 64 * 1024;

    // The instance of the application, made on first use.
    static FenuInstaller& shared();

    // Takes this program's path and the launcher (~/.local/bin/vesk) from the environment
    // as it is now, and starts the first refresh.
    explicit FenuInstaller(QObject* parent = nullptr);
    explicit FenuInstaller(Tools tools, QObject* parent = nullptr);
    // The tools' time-outs on `timers` (the system clock's in the others).
    FenuInstaller(Tools tools, TimerFactory& timers, QObject* parent = nullptr);
    ~FenuInstaller() override;

    bool isInstalled() const { return m_installed; }

    // Asks xdg-mime again. `done` gets this refresh's own answer, also when a later refresh
    // has taken over and the answer was not applied.
    void refreshInstallState(std::function<void(bool installed)> done = {});

    // Writes the per-user vesk.desktop, makes it the handler of vesk: links, refreshes and
    // confirms. `done` gets nothing on success, else the error (appNotFound when the
    // handler is not ours afterwards, a platform error when the entry cannot be written).
    void install(std::function<void(std::optional<InstallError>)> done);

    // Starts the desktop's keyboard-shortcut settings, once a refresh finds the links
    // registered. A failure is logged; nothing reaches the caller.
    void openInstalledApp();

    // The keyboard-shortcut settings of the desktops in `currentDesktops` (the
    // colon-separated XDG_CURRENT_DESKTOP), the first whose program is on PATH.
    static std::optional<Command> keyboardSettingsCommand(const QString& currentDesktops);
    // The same for this session's XDG_CURRENT_DESKTOP.
    static std::optional<Command> keyboardSettingsCommand();

    // The per-user applications folder ($XDG_DATA_HOME/applications).
    static QString userApplicationsDir();
    // The program of a desktop entry's Exec line in its [Desktop Entry] group, unquoted as
    // the Desktop Entry rules say; empty when there is none.
    static QString execProgram(const QByteArray& entry);
    // `path` quoted for an Exec line, where the Desktop Entry rules need quotes.
    static QString quoteExecArgument(const QString& path);

signals:
    void isInstalledChanged(bool installed);

private:
    // Runs `command` without a shell, in a process group of its own, at most kToolTimeoutMs; `done` gets whether it exited with 0, and its standard output. A tool given
    // up on ends with every process it started.
    void runTool(const Command& command, std::function<void(bool ok, QByteArray output)> done);
    // Whether the desktop entry `desktopId` (as xdg-mime names it) runs this program.
    bool handlerIsOurs(const QString& desktopId) const;
    QString execTarget() const;

    Tools m_tools;
    TimerFactory& m_timers;
    QString m_program;
    QString m_launcher;
    bool m_installed = false;
    quint64 m_generation = 0;
};

} // namespace vesk
