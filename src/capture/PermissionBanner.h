#pragma once

#include "capture/ScreenRecordingPermission.h"

#include <QFuture>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vesk {

// The notice that the settings window shows at its top while the application cannot read
// the screen: what failed, a way to the desktop's settings where there is one, and
// Recheck. It checks when it comes on screen, whenever the application becomes active
// again (the user may come back from fixing it) and on Recheck; while the screen can be
// read it shows nothing and takes no room. GUI thread.
class PermissionBanner : public QWidget {
    Q_OBJECT
public:
    using Probe = std::function<QFuture<ScreenAccessCheck>()>;

    // Probes the session's screen layer.
    explicit PermissionBanner(QWidget* parent = nullptr);
    explicit PermissionBanner(Probe probe, QWidget* parent = nullptr);

    // The last answer; true until a check has found the screen unreadable.
    bool hasPermission() const { return m_check.granted(); }
    // Starts a check; checks may overlap, the last to finish decides.
    void recheck();

    QPushButton* recheckButton() const { return m_recheck; }
    QPushButton* openSettingsButton() const { return m_openSettings; }

signals:
    void checked(bool hasPermission);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply(const ScreenAccessCheck& check);

    Probe m_probe;
    ScreenAccessCheck m_check;
    QWidget* m_content = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_openSettings = nullptr;
    QPushButton* m_recheck = nullptr;
};

} // namespace vesk
