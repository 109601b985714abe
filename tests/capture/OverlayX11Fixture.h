#pragma once

// Shared set-up of the selection overlay's window tests: a RegionSelectionWindow of the test's
// own on the private two-monitor display, windows of "another application" from a second X
// client, XTEST input and screen grabs.
#include "capture/RegionOverlayWindow.h"
#include "capture/RegionSelectionWindow.h"
#include "foundation/Defaults.h"
#include "support/ScreenGrab.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace vesk::test {

class OverlayX11 : public ::testing::Test {
protected:
    using Result = RegionSelectionWindow::Result;

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test display has two monitors";
        m_defaults = std::make_unique<Defaults>(sandboxRoot() + QStringLiteral("/overlay-defaults.json"));
        m_selection = std::make_unique<RegionSelectionWindow>();
        m_selection->setDefaults(m_defaults.get());
        m_selection->setSnapAreaScanner(nullptr);
    }

    void TearDown() override {
        if (m_selection && m_selection->isBusy())
            m_selection->finish(std::nullopt, false);
        m_selection.reset();
        QCoreApplication::processEvents();
    }

    static QScreen* leftScreen() { return QGuiApplication::screens().at(0)->geometry().left() == 0 ? QGuiApplication::screens().at(0) : QGuiApplication::screens().at(1); }
    static QScreen* rightScreen() { return leftScreen() == QGuiApplication::screens().at(0) ? QGuiApplication::screens().at(1) : QGuiApplication::screens().at(0); }
    static std::uint32_t displayIdOf(QScreen* screen) { return displayIdForName(screen->name().toUtf8()); }

    // A plain window of another process (its pid is the parent's), client area at `logical`.
    xcb_window_t showWindow(const QRectF& logical, QRgb colour, const QString& title, const QByteArray& wmClass = "VeskProbe") {
        XcbTestClient::Options options;
        options.pid = std::uint32_t(getppid());
        options.wmClass = wmClass;
        return m_client.show(XTestInput::toNative(logical), colour, title, options);
    }

    // Configures a screenshot selection (the coordinator's area configuration) and shows it.
    void presentScreenshot(SnapIntent intent = SnapIntent::capture) {
        m_result.reset();
        m_completed = false;
        m_selection->completion = [this](std::optional<Result> r) {
            m_result = r;
            m_completed = true;
        };
        m_selection->presenting = true;
        m_selection->keepAliveAfterSelection = false;
        m_selection->enableCmdScroll = true;
        m_selection->snapIntent = intent;
        m_selection->lastRegionKind = LastRegionKind::area;
        m_selection->commitSound = [this] { ++m_sounds; };
        presentAndWait();
    }

    // Two display-sized overlays with their frozen frames take a while to map and paint on
    // a busy machine: the wait is long enough for that, not a figure of what users see.
    void presentAndWait() {
        m_selection->present(true);
        ASSERT_TRUE(waitUntil(
            [&] {
                if (m_selection->overlays().size() != 2)
                    return false;
                for (RegionOverlayWindow* o : m_selection->overlays())
                    if (o->view()->paintCount() == 0)
                        return false;
                return true;
            },
            std::chrono::seconds(30)));
    }

    bool waitCompleted() { return waitUntil([&] { return m_completed; }); }
    bool overlaysGone() { return m_selection->overlays().empty(); }

    RegionSelectionView* viewOn(QScreen* screen) {
        for (RegionOverlayWindow* o : m_selection->overlays())
            if (o->overlayScreen() == screen)
                return o->view();
        return nullptr;
    }

    XcbTestClient m_client;
    XTestInput m_input;
    ScreenGrab m_grab;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<RegionSelectionWindow> m_selection;
    std::optional<Result> m_result;
    bool m_completed = false;
    int m_sounds = 0;
};

} // namespace vesk::test
