#pragma once

#include "platform/GlobalHotkeys.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vesk {

namespace WatermarkPause {
struct Clocks;
}

// What the settings window uses of the update manager. The manager lives in another
// module; the application installs an adapter that maps its state onto this record.
class UpdatePort : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { idle, checking, upToDate, readyToInstall, updateAvailable, downloading, error };
        Kind kind = Kind::idle;
        QString version;       // updateAvailable: the offered version, as the feed wrote it
        double progress = 0.0; // downloading: 0 to 1
        QString message;       // error: the reason, as the feed or the network gave it
    };

    using QObject::QObject;

    virtual Status status() const = 0;
    virtual bool isChecking() const = 0;
    virtual bool autoUpdateEnabled() const = 0;
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    virtual void setAutoUpdateEnabled(bool enabled) = 0;
    virtual void checkForUpdatesManually() = 0;
    virtual void installUpdateAndRelaunch() = 0;
    virtual void backgroundCheckIfNeeded() = 0;
    virtual void downloadAndInstall() = 0;
    // Why this copy of the program is never updated by it (a package, a copy outside the
    // per-user install, a build without a feed); empty when it can be.
    virtual QString unavailableReason() const { return {}; }

signals:
    // Any of the values above changed.
    void changed();
};

// What the logs page uses of the debug-log service and its uploader.
class DebugLogPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isSending() const = 0;
    // The code the service returned for the last successful send.
    virtual std::optional<int> sentCode() const = 0;
    virtual bool sendFailed() const = 0;
    virtual bool hasPendingReport() const = 0;
    // Ignored while a send runs; progress and outcome arrive through `changed`.
    virtual void sendPendingReport(bool includeCurrentSession) = 0;
    // Whole seconds, 0 to 60, until another report may go out.
    virtual int cooldownRemaining() const = 0;

signals:
    void changed();
};

// Makes the feedback-ticket list for the feedback tab, as a child of `parent`.
using FeedbackViewFactory = std::function<QWidget*(QWidget* parent)>;

// The services the settings window shows; each may be absent, and the window then hides
// what depends on it or says that it is not available.
struct SettingsServices {
    QPointer<UpdatePort> updater;
    QPointer<DebugLogPort> debugLog;
    FeedbackViewFactory feedback;
    // The clocks the watermark pause is measured with; the system's when absent.
    std::shared_ptr<const WatermarkPause::Clocks> watermarkClocks;
    // The session bus where the accessibility switch and the file manager are asked; the
    // user's when absent.
    std::optional<QDBusConnection> sessionBus;
    // The wall clock of the update row's dates and of the automatic check's throttle; the
    // system's when absent.
    std::function<QDateTime()> wallClock;
    // The application's live global hot keys, which the General page's block records into;
    // the block says they are not available when absent.
    QPointer<GlobalHotkeys> globalHotkeys;
};

} // namespace vesk
