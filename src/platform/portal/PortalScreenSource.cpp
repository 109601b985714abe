#include "platform/portal/PortalScreenSource.h"

#include "platform/portal/PortalScreenshot.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <future>

namespace vesk {
namespace {

bool onGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

std::vector<DisplayInfo> screensAsDisplays() {
    std::vector<DisplayInfo> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens()) {
        DisplayInfo d;
        d.id = displayIdForName(s->name().toUtf8());
        d.name = s->name();
        d.devicePixelRatio = s->devicePixelRatio();
        // Qt keeps each screen's corner where it is and scales its size.
        d.geometry = QRect(s->geometry().topLeft(), (QSizeF(s->geometry().size()) * d.devicePixelRatio).toSize());
        d.primary = s == primary;
        out.push_back(d);
    }
    return out;
}

} // namespace

PortalScreenSource::PortalScreenSource(QDBusConnection bus, std::chrono::milliseconds timeout)
    : m_bus(std::move(bus)), m_timeout(timeout), m_context(std::make_unique<QObject>()) {}

PortalScreenSource::~PortalScreenSource() = default;

Result<std::vector<DisplayInfo>> PortalScreenSource::displays() {
    if (!QCoreApplication::instance())
        return fail(ScreenSourceError::noDisplay(QStringLiteral("no application")));
    if (onGuiThread())
        return screensAsDisplays();
    std::vector<DisplayInfo> out;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&out] { out = screensAsDisplays(); }, Qt::BlockingQueuedConnection);
    return out;
}

Result<std::vector<WindowInfo>> PortalScreenSource::windows() {
    return fail(ScreenSourceError::unsupported(QStringLiteral("the desktop portal has no window list")));
}

Result<QImage> PortalScreenSource::grab(const QRect& area, const std::set<std::uint32_t>&) {
    if (!QCoreApplication::instance() || onGuiThread())
        return fail(ScreenSourceError::unsupported(QStringLiteral("portal screenshots are taken off the GUI thread")));
    auto displayList = displays();
    if (!displayList || displayList->empty())
        return fail(ScreenSourceError::noDisplay(QStringLiteral("no screen")));

    auto promise = std::make_shared<std::promise<Result<QImage>>>();
    std::future<Result<QImage>> answer = promise->get_future();
    QMetaObject::invokeMethod(m_context.get(), [this, promise] {
        PortalScreenshot::take(m_bus, m_context.get(), [promise](Result<QImage> image) { promise->set_value(std::move(image)); },
                               m_timeout);
    }, Qt::QueuedConnection);
    // The request times itself out; the margin only covers a GUI thread that is busy.
    if (answer.wait_for(m_timeout + std::chrono::seconds(5)) != std::future_status::ready)
        return fail(ScreenSourceError::protocol(QStringLiteral("the portal screenshot did not finish")));
    Result<QImage> desktop = answer.get();
    if (!desktop)
        return fail(desktop.error());
    return cropDesktop(*desktop, *displayList, area);
}

Result<QImage> PortalScreenSource::cropDesktop(const QImage& desktop, const std::vector<DisplayInfo>& displays,
                                               const QRect& area) {
    // Each display's device-sized geometry sits at its logical corner, so with screens
    // scaled above 1 the geometries overlap. Only the logical frames tile the desktop the
    // way the portal's picture shows it: the area goes through its display's scale into
    // logical units, and from there into the picture at the picture's own scale.
    QRectF bounds;
    for (const DisplayInfo& d : displays)
        bounds |= d.logicalFrame();
    // Overlapping geometries make the display of an area ambiguous: a whole display names
    // itself, anything else goes to the first display that holds all of it.
    auto owner = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo& d) { return d.geometry == area; });
    if (owner == displays.end())
        owner = std::find_if(displays.begin(), displays.end(),
                             [&](const DisplayInfo& d) { return d.geometry.contains(area); });
    if (bounds.isEmpty() || desktop.isNull())
        return fail(ScreenSourceError::badImage(QStringLiteral("empty desktop picture")));
    if (owner == displays.end())
        return fail(ScreenSourceError::badImage(QStringLiteral("the area is outside the desktop picture")));
    const double s = owner->scale();
    const QPointF corner = QPointF(owner->geometry.topLeft()) + QPointF(area.topLeft() - owner->geometry.topLeft()) / s;
    const QRectF logical(corner, QSizeF(area.size()) / s);
    const double sx = desktop.width() / bounds.width();
    const double sy = desktop.height() / bounds.height();
    const int x0 = int(std::floor((logical.left() - bounds.x()) * sx));
    const int y0 = int(std::floor((logical.top() - bounds.y()) * sy));
    const int x1 = int(std::ceil((logical.right() - bounds.x()) * sx));
    const int y1 = int(std::ceil((logical.bottom() - bounds.y()) * sy));
    const QRect crop = QRect(x0, y0, x1 - x0, y1 - y0).intersected(desktop.rect());
    if (crop.isEmpty())
        return fail(ScreenSourceError::badImage(QStringLiteral("the area is outside the desktop picture")));
    if (crop == desktop.rect())
        return desktop;
    return desktop.copy(crop);
}

} // namespace vesk
