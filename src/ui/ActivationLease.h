#pragma once

#include <QObject>

namespace vesk {

// The process-wide count of open windows that want the application to behave as a
// regular desktop application rather than a tray-only one. Each such window takes a lease
// while it is open and gives it back when it closes; the count never goes below 0.
//
// Linux desktops have no per-application activation policy to switch, so today the count
// is all there is: windows that care (the task bar entry, the tray's menu) can follow it
// through countChanged. GUI thread only.
class ActivationLease : public QObject {
    Q_OBJECT
public:
    static ActivationLease& shared();

    int count() const { return m_count; }
    bool isRegular() const { return m_count > 0; }

    void acquire();
    // A release without a lease held does nothing.
    void release();

signals:
    void countChanged(int count);

private:
    ActivationLease() = default;
    int m_count = 0;
};

} // namespace vesk
