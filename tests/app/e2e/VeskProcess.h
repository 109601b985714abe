#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace vesk::test {

// One user's world for the built program: a fresh home, configuration, data and runtime
// folder (mode 0700) and save folder, and a session bus of its own (given by the test).
struct VeskHome {
    explicit VeskHome(const QString& sessionBusAddress);
    QString root;
    QString saveFolder;
    QString runtimeFolder;
    QProcessEnvironment environment;

    // The library index as the program wrote it; empty when there is none.
    std::vector<QString> indexIds() const;
    QString pngOf(const QString& id) const;
};

// The built program, started in a VeskHome; stderr is kept.
class VeskProcess {
public:
    VeskProcess(const VeskHome& home, const QStringList& arguments = {});
    ~VeskProcess();
    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Waits for the end; the exit code, or -1 when it did not end in time or crashed.
    int waitForExit(int ms = 60000);
    QString output();

private:
    QProcess m_process;
};

// Windows of other clients as this display's server reports them.
class XWindows {
public:
    XWindows();
    ~XWindows();
    // Viewable windows whose WM_CLASS class is `wmClass`, anywhere in the tree.
    std::vector<xcb_window_t> withClass(const QByteArray& wmClass);
    // The window's rectangle in root coordinates.
    QRect rootGeometry(xcb_window_t window);
    bool isOverrideRedirect(xcb_window_t window);
    // The tray icon of `wmClass`: a small window embedded below a top-level window.
    std::optional<QRect> trayIcon(const QByteArray& wmClass);
    // A top-level window of `wmClass` of at least `minimum` size: the main window.
    std::optional<QRect> bigWindow(const QByteArray& wmClass, QSize minimum);
    // A menu of `wmClass` (override-redirect and viewable).
    bool menuShown(const QByteArray& wmClass);

private:
    void collect(xcb_window_t parent, std::vector<xcb_window_t>& out);
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace vesk::test
