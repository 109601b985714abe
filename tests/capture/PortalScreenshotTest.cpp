// The Wayland road: screenshots from the desktop portal, answered by a fake portal on a
// private bus.
#include "capture/ScreenCaptureSvc.h"
#include "foundation/AppLogger.h"
#include "platform/portal/PortalScreenSource.h"
#include "platform/portal/PortalScreenshot.h"

#include "support/FakePortal.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::FakePortal;
using test::waitUntil;

// A picture of the desktop: red left half, blue right half.
QImage desktopPicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    // The blue part takes the remainder, so an odd width leaves no unpainted column.
    p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
    return image;
}

// Returns the file as a URL, the form in which a portal answers.
QString writePng(const QString& path, const QImage& image) {
    EXPECT_TRUE(image.save(path, "PNG"));
    return QUrl::fromLocalFile(path).toString();
}

// Runs a fake portal on a bus of its own and gives each test a client connection to it. A test
// sets the fake's answer first and then calls take().
class PortalScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bus has to be up before the client and the portal can connect to it, so a failure
        // here ends the set-up.
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString();
        m_client = m_bus.connect(QStringLiteral("screenshot-client"));
        m_portal = std::make_unique<FakePortal>(m_bus.address());
        ASSERT_TRUE(m_portal->isRegistered());
    }

    // Turns the callback into a return value by waiting until it has run. If no answer comes, the
    // expectation fails and the caller still gets an error to look at rather than an empty
    // optional.
    Result<QImage> take() {
        std::optional<Result<QImage>> result;
        PortalScreenshot::take(m_client, &m_context, [&](Result<QImage> r) { result = std::move(r); }, 10s);
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(fail(Error(QStringLiteral("test"), 0, QStringLiteral("no answer"))));
    }

    // A file in the temporary folder, as portals leave them.
    QString temporaryPath() {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vesk-portal-shot-XXXXXX.png"));
        // The file must outlive this object: whether it is deleted afterwards is what the tests
        // check.
        file.setAutoRemove(false);
        EXPECT_TRUE(file.open());
        return file.fileName();
    }

    test::PrivateSessionBus m_bus;
    // QDBusConnection has no default constructor, so the member starts with an empty name until
    // SetUp() assigns the real connection.
    QDBusConnection m_client{QString()};
    std::unique_ptr<FakePortal> m_portal;
    QObject m_context;
};

TEST_F(PortalScreenshotTest, ReadsTheAnsweredFileAndRemovesTheTemporaryOne) {
    const QString path = temporaryPath();
    m_portal->setScreenshotUri(writePng(path, desktopPicture(QSize(64, 32))));
    auto image = take();
    ASSERT_TRUE(image.has_value()) << describeErrorChain(image.error()).toStdString();
    EXPECT_EQ(image->size(), QSize(64, 32));
    // The file was written from an ARGB32 picture, so the reader has converted it to the format
    // without alpha.
    EXPECT_EQ(image->format(), QImage::Format_RGB32);
    EXPECT_EQ(image->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(m_portal->lastMethod(), "Screenshot");
    EXPECT_EQ(m_portal->lastOptions().value(QStringLiteral("interactive")), QVariant(false));
    EXPECT_FALSE(QFile::exists(path));
}

// A portal may store the screenshot among the user's own pictures; such a file is read but not
// deleted.
TEST_F(PortalScreenshotTest, LeavesFilesOutsideTheTemporaryFolder) {
    const QString path = test::sandboxRoot() + QStringLiteral("/Pictures/Screenshot.png");
    m_portal->setScreenshotUri(writePng(path, desktopPicture(QSize(8, 8))));
    ASSERT_TRUE(take().has_value());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PortalScreenshotTest, RefusalsAndBadFilesAreErrors) {
    // Response 1 is the portal's code for a request the user cancelled.
    m_portal->setResponseCode(1);
    auto cancelled = take();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().code, ScreenSourceError::kCancelled);

    // The fake keeps its response code between calls, so success has to be set again before the
    // URI matters.
    m_portal->setResponseCode(0);
    m_portal->setScreenshotUri(QStringLiteral("https://example.invalid/shot.png"));
    EXPECT_EQ(take().error(), FileError::readUnsupportedScheme());

    const QString garbage = temporaryPath();
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    m_portal->setScreenshotUri(QUrl::fromLocalFile(garbage).toString());
    auto bad = take();
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().code, ScreenSourceError::kBadImage);
    EXPECT_FALSE(QFile::exists(garbage)) << "our temporary file goes even when it is unreadable";
}

// The geometry mixes units: the origin is in logical pixels and the size in device pixels. A
// screen of 200 × 200 logical at scale 2, right of its twin, is therefore QRect(200, 0, 400, 400).
DisplayInfo displayAt(QRect geometry, double scale) {
    DisplayInfo d;
    d.geometry = geometry;
    d.devicePixelRatio = scale;
    return d;
}

TEST(PortalCrop, ScalesAreasIntoTheDesktopPicture) {
    const QImage desktop = desktopPicture(QSize(400, 200));
    const std::vector<DisplayInfo> one{displayAt(QRect(0, 0, 400, 200), 1)};
    // The colours meet at x 200, so this area from 190 to 210 has ten red columns and then ten
    // blue ones. An offset of a few pixels would not show here, but a wrong origin or scale would.
    auto same = PortalScreenSource::cropDesktop(desktop, one, QRect(190, 0, 20, 10));
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->size(), QSize(20, 10));
    EXPECT_EQ(same->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(same->pixel(19, 0), 0xFF0000FFu);
    // A picture at half the device size: areas shrink, edges grow outwards.
    const std::vector<DisplayInfo> large{displayAt(QRect(0, 0, 800, 400), 1)};
    // At half size, x 401 to 404 becomes 200.5 to 202 and is widened to 200 to 202; y 0 to 3
    // becomes 0 to 1.5 and is widened to 0 to 2. Hence 2 × 2 pixels.
    auto half = PortalScreenSource::cropDesktop(desktop, large, QRect(401, 0, 3, 3));
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->size(), QSize(2, 2));
    // The area starts at 500, beyond the picture's 400 columns, which is an error and not an empty
    // image.
    EXPECT_FALSE(PortalScreenSource::cropDesktop(desktop, one, QRect(500, 0, 10, 10)).has_value());
}

TEST(PortalCrop, ScaledScreensSideBySideEachGetTheirOwnHalf) {
    // Two screens at scale 2, 200x200 logical each, side by side: their device-sized
    // geometries overlap, the picture holds both at full resolution.
    const std::vector<DisplayInfo> pair{displayAt(QRect(0, 0, 400, 400), 2), displayAt(QRect(200, 0, 400, 400), 2)};
    const QImage desktop = desktopPicture(QSize(800, 400));
    // The second screen's origin of 200 logical lies at column 400 of the picture. Cutting at 200
    // instead would begin in the red half, which the first pixel would reveal.
    for (const auto& [display, colour] : {std::pair{pair[0], 0xFFFF0000u}, std::pair{pair[1], 0xFF0000FFu}}) {
        auto image = PortalScreenSource::cropDesktop(desktop, pair, display.geometry);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), QSize(400, 400));
        EXPECT_EQ(image->pixel(0, 0), colour);
        EXPECT_EQ(image->pixel(399, 399), colour);
    }
}

TEST_F(PortalScreenshotTest, AreaCaptureThroughThePortalCutsItsScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The picture is made as large as the screen in device pixels, so the crop needs no further
    // scaling.
    const QSize device = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    m_portal->setScreenshotUri(writePng(temporaryPath(), desktopPicture(device)));
    auto source = std::make_shared<PortalScreenSource>(m_client, 10s);
    const std::uint32_t id = displayIdForName(screen->name().toUtf8());

    // The area starts at the middle of the screen, where blue begins; a cut too far to the left
    // would start with red.
    auto future = ScreenCaptureSvc(source).captureArea(id, QRectF(screen->geometry().x() + screen->geometry().width() / 2, 0, 10, 10), {});
    // Polls the future because result() would block this thread until the capture had ended.
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    const std::optional<CaptureResult> result = future.result();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->displayId, id);
    EXPECT_EQ(result->image.size(), QSize(10, 10));
    EXPECT_EQ(result->image.pixel(0, 0), 0xFF0000FFu);
}

TEST_F(PortalScreenshotTest, GrabOnTheGuiThreadIsRefusedRatherThanBlocking) {
    PortalScreenSource source(m_client, 1s);
    EXPECT_EQ(source.grab(QRect(0, 0, 1, 1), {}).error().code, ScreenSourceError::kUnsupported);
    // No call reached the portal: grab() refuses before it sends a request, not after waiting for
    // an answer.
    EXPECT_EQ(m_portal->callCount(), 0);
    EXPECT_EQ(source.windows().error().code, ScreenSourceError::kUnsupported);
}

} // namespace
} // namespace vesk
