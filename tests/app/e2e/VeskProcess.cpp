/*
 * Builds a private user environment on disk and runs the built program inside it, so a test can
 * judge the program by its files, stderr and exit status. A VeskHome must exist first: its
 * constructor makes the folders, writes the defaults file and fills the environment that
 * VeskProcess copies into its child. From then on the two sides share only the disk, and the
 * reading methods open the files afresh on each call, so they show what the program has written so
 * far.
 */
#include "VeskProcess.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace vesk::test {

VeskHome::VeskHome(const QString& sessionBusAddress, bool firstLaunch) {
    // Eight hex digits of a random UUID, as in "/vesk-3f2a9c01", keep homes made under the same
    // sandbox root apart.
    root = sandboxRoot() + QStringLiteral("/vesk-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    saveFolder = root + QStringLiteral("/save");
    runtimeFolder = root + QStringLiteral("/runtime");
    for (const char* sub : {"/home", "/config/vesk", "/data", "/cache", "/state", "/runtime", "/save"})
        QDir().mkpath(root + QLatin1String(sub));
    ::chmod(QFile::encodeName(runtimeFolder).constData(), 0700);
    // The defaults file in its typed form: the save folder of this test.
    defaultsFile = root + QStringLiteral("/config/vesk/defaults.json");
    QFile defaults(defaultsFile);
    if (defaults.open(QIODevice::WriteOnly)) {
        // Each inner pair starts with a string, so the JSON library builds objects:
        // {"vesk.saveDirectory": {"type": "string", "value": "<root>/save"}}.
        nlohmann::json stored = {{"vesk.saveDirectory", {{"type", "string"}, {"value", saveFolder.toStdString()}}}};
        if (!firstLaunch)
            stored["vesk.firstLaunchSettingsShown"] = {{"type", "bool"}, {"value", true}};
        defaults.write(QByteArray::fromStdString(stored.dump()));
    }

    // Starting from the test's own environment keeps variables such as DISPLAY, which the xcb
    // platform below needs.
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress);
    // No logind here: nothing answers on this bus.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    // The program's own leak report is not what these tests are about; its exit status is.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
}

std::vector<QString> VeskHome::indexIds() const {
    QFile file(saveFolder + QStringLiteral("/index.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With exceptions off, broken or half-written JSON gives a discarded value, which is not an
    // array, so the result is empty. A test can therefore poll while the program is writing.
    const auto parsed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    std::vector<QString> ids;
    if (!parsed.is_array())
        return ids;
    for (const auto& entry : parsed) {
        if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
            ids.push_back(QString::fromStdString(entry["id"].get<std::string>()));
    }
    return ids;
}

nlohmann::json VeskHome::defaults() const {
    QFile file(defaultsFile);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The last argument lets the parser skip comments in the file.
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false, true);
}

QString VeskHome::pngOf(const QString& id) const {
    QFile file(saveFolder + QStringLiteral("/index.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto parsed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!parsed.is_array())
        return {};
    for (const auto& entry : parsed) {
        if (entry.value("id", std::string()) == id.toStdString())
            return saveFolder + QLatin1Char('/') + QString::fromStdString(entry.value("filename", std::string()));
    }
    return {};
}

VeskProcess::VeskProcess(const VeskHome& home, const QStringList& arguments) {
    // The environment has to be set before start(), as a running child no longer picks up changes.
    m_process.setProcessEnvironment(home.environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral(VESK_PROGRAM), arguments);
}

VeskProcess::~VeskProcess() {
    // A test that ends early must not leave the program running; after the kill, waiting up to ten
    // seconds lets the process be reaped.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

// A timeout only returns -1 and leaves the program running, so a caller may wait again.
int VeskProcess::waitForExit(int ms) {
    // waitForFinished() says false for a process that has already ended.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
        return -1;
    // An exit code counts only after a normal exit: exit(3) gives 3, death by a signal gives -1.
    if (m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

// Reading drains the buffer, so a second call returns only what arrived since the first.
QString VeskProcess::output() { return QString::fromUtf8(m_process.readAllStandardError()); }

} // namespace vesk::test
