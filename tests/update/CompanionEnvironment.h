#pragma once

// A home of its own for the tests of vesk: link registration: HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME in a temporary folder, and no desktop named, so that the real xdg-mime
// and update-desktop-database read and write only there. (No space in these paths:
// xdg-mime splits its search path at spaces.) The variables come back as they were.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace vesk::test {

class CompanionEnvironment {
public:
    CompanionEnvironment() {
        home = m_dir.path() + QStringLiteral("/home");
        dataHome = home + QStringLiteral("/.local/share");
        applications = dataHome + QStringLiteral("/applications");
        bin = m_dir.path() + QStringLiteral("/bin");
        QDir().mkpath(applications);
        QDir().mkpath(home + QStringLiteral("/.config"));
        QDir().mkpath(bin);
        set("HOME", home);
        set("XDG_DATA_HOME", dataHome);
        set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
        set("XDG_CONFIG_DIRS", m_dir.path() + QStringLiteral("/etc-xdg"));
        unset("XDG_CURRENT_DESKTOP");
        unset("DESKTOP_SESSION");
        unset("KDE_FULL_SESSION");
        unset("GNOME_DESKTOP_SESSION_ID");
    }
    ~CompanionEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    CompanionEnvironment(const CompanionEnvironment&) = delete;
    CompanionEnvironment& operator=(const CompanionEnvironment&) = delete;

    void set(const char* name, const QString& value) {
        remember(name);
        qputenv(name, value.toUtf8());
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }

    // Makes `desktopId` the handler of vesk: links, as another program would.
    static bool registerHandler(const QString& desktopId) {
        return QProcess::execute(QStringLiteral("xdg-mime"),
                                 {QStringLiteral("default"), desktopId, QStringLiteral("x-scheme-handler/vesk")}) == 0;
    }
    // The handler as a second process reads it.
    static QString queryHandler() {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/vesk")});
        query.waitForFinished(10'000);
        return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    }
    void writeEntry(const QString& desktopId, const QByteArray& text) const {
        QFile file(applications + u'/' + desktopId);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }
    // An executable shell script in `bin`.
    QString writeScript(const QString& name, const QByteArray& body) const {
        const QString path = bin + u'/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString home;
    QString dataHome;
    QString applications;
    QString bin;

private:
    void remember(const char* name) {
        if (!m_saved.contains(name))
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }

    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace vesk::test
