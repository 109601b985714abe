#pragma once

// The settings window on the X display, built with the test's update and debug-log
// services and timers on a ManualClock; closed again after every test.
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/SteadyClock.h"
#include "settings/SettingsVM.h"
#include "settings/view/AboutWindowController.h"
#include "settings/view/SettingsRootView.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/settings/TestDebugLogPort.h"
#include "support/settings/TestUpdatePort.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk::test {

class SettingsWindowFixture : public ::testing::Test {
public:
    static AboutWindowController& controller() { return AboutWindowController::shared(); }
    static SettingsRootView* root() { return controller().rootView(); }

protected:
    void SetUp() override {
        // The settings load (and log what they found) before the test's ring starts empty.
        Cfg::shared();
        QCoreApplication::processEvents();
        AppLogger::shared().setRecentLogs({});
        controller().setTimerFactory(clock);
        controller().setServices(services());
    }

    void TearDown() override {
        // The root view holds timers of this test's clock: it goes before the clock does.
        const QPointer<QWidget> window = controller().window();
        if (window)
            window->close();
        EXPECT_TRUE(waitUntil([&window] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !window;
        }));
        controller().setServices({});
        controller().setTimerFactory(SystemClock::shared());
    }

    virtual SettingsServices services() {
        SettingsServices s;
        s.updater = &updates;
        s.debugLog = &debugLog;
        return s;
    }

    // Shows the window on `tab` and waits until it is on screen with the keyboard focus.
    static bool showWindow(SettingsTab tab) {
        controller().show(tab);
        return waitUntil([] {
            QWidget* window = controller().window();
            return window && window->windowHandle() && window->windowHandle()->isExposed() &&
                   QApplication::activeWindow() == window;
        });
    }

    // Everything queued so far has run: a rebuild asked for before this call is done.
    static void drainQueue() {
        bool reached = false;
        QMetaObject::invokeMethod(qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        waitUntil([&reached] { return reached; });
    }

    // Scrolls the page holding `widget` until all of it is in view, as a user scrolls to a
    // row below the window's edge before using it; true once it is on screen.
    static bool scrollIntoView(QWidget* widget) {
        for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(widget, 0, 40);
                break;
            }
        }
        return widget && waitUntil([widget] { return widget->visibleRegion().boundingRect() == widget->rect(); });
    }

    // The global centre of a widget, for XTEST.
    static QPointF centreOf(const QWidget* widget) { return QPointF(widget->mapToGlobal(widget->rect().center())); }

    ManualClock clock;
    TestUpdatePort updates;
    TestDebugLogPort debugLog{clock};
    XTestInput input;
};

} // namespace vesk::test
