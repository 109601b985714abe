#pragma once

// One user of the built program in the shell's benchmarks: a home, configuration, data,
// cache, state, runtime and save folder of their own under `root`, and the environment
// that points the program there.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <utility>

namespace vesk::bench {

struct ShellHome {
    QString root;
    QString save;
    QString runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // `settingsShown`: the first start's settings window is behind the user already.
    ShellHome(QString folder, const QString& busAddress, bool settingsShown = false) : root(std::move(folder)) {
        save = root + QStringLiteral("/save");
        runtime = root + QStringLiteral("/runtime");
        for (const char* sub : {"/home", "/config/vesk", "/data", "/cache", "/state", "/runtime", "/save"})
            QDir().mkpath(root + QLatin1String(sub));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile defaults(root + QStringLiteral("/config/vesk/defaults.json"));
        QString stored = QStringLiteral("{\"vesk.saveDirectory\": {\"type\": \"string\", \"value\": \"%1\"}").arg(save);
        if (settingsShown)
            stored += QStringLiteral(", \"vesk.firstLaunchSettingsShown\": {\"type\": \"bool\", \"value\": true}");
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write((stored + QLatin1Char('}')).toUtf8());
        environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    // Entries in the index (counted by their ids).
    int indexEntries() const {
        QFile file(save + QStringLiteral("/index.json"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().count("\"id\""));
    }
    int pngFiles() const { return int(QDir(save).entryList({QStringLiteral("*.png")}, QDir::Files).size()); }
    // The instance's socket.
    QString socket() const { return runtime + QStringLiteral("/vesk/instance.sock"); }
};

} // namespace vesk::bench
