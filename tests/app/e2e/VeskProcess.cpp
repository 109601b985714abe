#include "VeskProcess.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace vesk::test {

VeskHome::VeskHome(const QString& sessionBusAddress) {
    root = sandboxRoot() + QStringLiteral("/vesk-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    saveFolder = root + QStringLiteral("/save");
    runtimeFolder = root + QStringLiteral("/runtime");
    for (const char* sub : {"/home", "/config/vesk", "/data", "/cache", "/runtime", "/save"})
        QDir().mkpath(root + QLatin1String(sub));
    ::chmod(QFile::encodeName(runtimeFolder).constData(), 0700);
    // The defaults file in its typed form: the save folder of this test.
    QFile defaults(root + QStringLiteral("/config/vesk/defaults.json"));
    if (defaults.open(QIODevice::WriteOnly)) {
        const nlohmann::json stored = {{"vesk.saveDirectory", {{"type", "string"}, {"value", saveFolder.toStdString()}}}};
        defaults.write(QByteArray::fromStdString(stored.dump()));
    }

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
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
    m_process.setProcessEnvironment(home.environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral(VESK_PROGRAM), arguments);
}

VeskProcess::~VeskProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

int VeskProcess::waitForExit(int ms) {
    // waitForFinished() says false for a process that has already ended.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
        return -1;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QString VeskProcess::output() { return QString::fromUtf8(m_process.readAllStandardError()); }

XWindows::XWindows() {
    int screen = 0;
    m_conn = xcb_connect(nullptr, &screen);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
}

XWindows::~XWindows() { xcb_disconnect(m_conn); }

void XWindows::collect(xcb_window_t parent, std::vector<xcb_window_t>& out) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
        out.push_back(children[i]);
        collect(children[i], out);
    }
    free(tree);
}

std::vector<xcb_window_t> XWindows::withClass(const QByteArray& wmClass) {
    std::vector<xcb_window_t> all;
    collect(m_root, all);
    std::vector<xcb_window_t> found;
    for (xcb_window_t window : all) {
        // WM_CLASS is "instance\0class", read by hand: the class need not end in a NUL
        // (the icccm helper reads past such a property).
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        if (!property)
            continue;
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(property)),
                               xcb_get_property_value_length(property));
        free(property);
        const QList<QByteArray> parts = value.split('\0');
        const bool matches = parts.size() >= 2 && parts[1] == wmClass;
        if (!matches)
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            found.push_back(window);
        free(attributes);
    }
    return found;
}

QRect XWindows::rootGeometry(xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(m_conn, xcb_translate_coordinates(m_conn, window, m_root, 0, 0), nullptr);
    QRect rect;
    if (geometry && at)
        rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(at);
    return rect;
}

bool XWindows::isOverrideRedirect(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), nullptr);
    const bool result = attributes && attributes->override_redirect;
    free(attributes);
    return result;
}

std::optional<QRect> XWindows::trayIcon(const QByteArray& wmClass) {
    for (xcb_window_t window : withClass(wmClass)) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), nullptr);
        const bool embedded = tree && tree->parent != m_root;
        free(tree);
        const QRect rect = rootGeometry(window);
        if (embedded && !rect.isEmpty() && rect.width() <= 64 && rect.height() <= 64)
            return rect;
    }
    return std::nullopt;
}

std::optional<QRect> XWindows::bigWindow(const QByteArray& wmClass, QSize minimum) {
    for (xcb_window_t window : withClass(wmClass)) {
        const QRect rect = rootGeometry(window);
        if (rect.width() >= minimum.width() && rect.height() >= minimum.height() && !isOverrideRedirect(window))
            return rect;
    }
    return std::nullopt;
}

bool XWindows::menuShown(const QByteArray& wmClass) {
    for (xcb_window_t window : withClass(wmClass)) {
        if (isOverrideRedirect(window) && rootGeometry(window).height() > 40)
            return true;
    }
    return false;
}

} // namespace vesk::test
