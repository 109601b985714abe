#include "recording/live/OwnWindowKeepOut.h"

#include "capture/ScreenCaptureSvc.h"
#include "foundation/AppLogger.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/X11RootPropertyWatcher.h"
#include "platform/x11/X11Withdrawal.h"
#include "platform/x11/XcbConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace vesk {

namespace {
// A window shown for the first time has no frame from the window manager yet: the
// picture taken at the show reaches this far around it, so that the frame usually falls
// inside it.
constexpr int kShowMargin = 48;
} // namespace

OwnWindowKeepOut::Environment OwnWindowKeepOut::x11Environment(std::shared_ptr<x11::XcbConnection> connection,
                                                               std::shared_ptr<KeepOutMask> mask, TimerFactory* timers) {
    Environment env;
    env.connection = connection;
    env.mask = std::move(mask);
    env.timers = timers;
    env.ownWindowNumbers = [] { return ScreenCaptureSvc::ownWindowNumbers(); };
    env.displayExists = [connection](std::uint32_t displayId) {
        const auto displays = x11::queryDisplays(*connection);
        // A server that cannot be asked says nothing about the display: keep it.
        return !displays || std::ranges::any_of(*displays, [&](const DisplayInfo& d) { return d.id == displayId; });
    };
    // Only what a window's pixels cover: the region indicator's window spans the whole area
    // but draws only its bands outside it, and masking its rectangle would freeze it all.
    env.windowRect = [connection, mask = env.mask](std::uint32_t window) -> std::optional<QRect> {
        const auto rects = x11::viewableTopLevelRects(*connection, window);
        if (!rects)
            return std::nullopt;
        const std::optional<QRect> area = mask ? mask->recordedArea() : std::nullopt;
        QRect covered;
        for (const QRect& r : *rects)
            covered |= area ? (r & *area) : r;
        return covered;
    };
    env.grab = [connection](const std::vector<QRect>& rects, const std::set<std::uint32_t>& hidden) {
        std::vector<QImage> out(rects.size());
        std::unique_ptr<x11::WindowWithdrawal> withdrawal;
        if (!hidden.empty()) {
            auto withdrawn = x11::WindowWithdrawal::withdraw(connection, hidden, std::chrono::milliseconds(1000),
                                                             std::chrono::milliseconds(50));
            if (!withdrawn) {
                AppLogger::log(QStringLiteral("[Recording] Could not take our windows away to see behind them: ") +
                                   describeErrorChain(withdrawn.error()),
                               LogLevel::warning);
                return out;
            }
            withdrawal = std::move(*withdrawn);
        }
        x11::X11Grabber grabber(connection, x11::X11Grabber::Strategy::noShm);
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (auto image = grabber.grab(rects[i]))
                out[i] = image->convertToFormat(QImage::Format_RGB32).copy();
        return out;
    };
    return env;
}

OwnWindowKeepOut::OwnWindowKeepOut(Environment environment, QObject* parent) : QObject(parent), m_env(std::move(environment)) {}

OwnWindowKeepOut::~OwnWindowKeepOut() { remove(); }

void OwnWindowKeepOut::install(std::uint32_t displayId, const std::set<std::uint32_t>& baseExcludedWindowIds) {
    remove();
    m_displayId = displayId;
    m_base = baseExcludedWindowIds;
    if (m_env.timers)
        m_updateTimer = m_env.timers->createTimer(this, [this] { updateExclusions(); });
    QCoreApplication::instance()->installEventFilter(this);
    m_filtering = true;
    // Other applications' windows coming and going: the counterpart of launches.
    if (auto watcher = x11::X11RootPropertyWatcher::open("_NET_CLIENT_LIST")) {
        m_clientList = std::move(*watcher);
        connect(m_clientList.get(), &x11::X11RootPropertyWatcher::changed, this, &OwnWindowKeepOut::scheduleUpdate);
    }
    // The windows inside already are masked before the first frame is taken.
    updateExclusions();
}

void OwnWindowKeepOut::remove() {
    m_updateTimer.reset();
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_filtering = false;
    m_clientList.reset();
    m_displayId.reset();
    m_base.clear();
    m_shownPatches.clear();
    if (m_env.mask)
        m_env.mask->setPatches({});
}

void OwnWindowKeepOut::scheduleUpdate() {
    if (!m_displayId || !m_updateTimer)
        return;
    // A trailing debounce: each event moves the update to 200 ms after it.
    m_updateTimer->start(kDebounce);
}

bool OwnWindowKeepOut::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
            if (type == QEvent::Show)
                noteShownWindow(widget);
            scheduleUpdate();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Qt sends the show event before it asks the server to map the window: what the screen
// shows there now is what the window is about to cover.
void OwnWindowKeepOut::noteShownWindow(QObject* watched) {
    auto* widget = static_cast<QWidget*>(watched);
    if (!m_env.mask || !m_env.grab || widget->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    const std::optional<QRect> area = m_env.mask->recordedArea();
    if (!area)
        return;
    const qreal ratio = widget->devicePixelRatioF() > 0 ? widget->devicePixelRatioF() : 1.0;
    const QRect frame = widget->frameGeometry();
    const QRect device(QPoint(int(frame.x() * ratio), int(frame.y() * ratio)), QSize(int(frame.width() * ratio), int(frame.height() * ratio)));
    const QRect covered = device.adjusted(-kShowMargin, -kShowMargin, kShowMargin, kShowMargin) & *area;
    if (covered.isEmpty())
        return;
    const std::uint32_t id = std::uint32_t(widget->winId());
    const std::vector<QImage> pixels = m_env.grab({covered}, {});
    if (!pixels.empty() && !pixels.front().isNull())
        m_shownPatches[id] = KeepOutMask::Patch{id, covered, pixels.front()};
}

void OwnWindowKeepOut::updateExclusions() {
    if (!m_displayId || !m_env.mask)
        return;
    const std::optional<QRect> area = m_env.mask->recordedArea();
    if (!area)
        return;
    ++m_updatesRun;
    std::set<std::uint32_t> excluded = m_base;
    if (m_env.ownWindowNumbers)
        excluded.merge(m_env.ownWindowNumbers());
    if (m_env.displayExists && !m_env.displayExists(*m_displayId)) {
        AppLogger::log(QStringLiteral("[Recording] Could not update excluded windows: recording display %1 no longer exists").arg(*m_displayId),
                       LogLevel::warning);
        return;
    }

    std::map<std::uint32_t, KeepOutMask::Patch> previous;
    for (KeepOutMask::Patch& p : m_env.mask->patches())
        previous.emplace(p.window, std::move(p));

    std::vector<KeepOutMask::Patch> patches;
    std::vector<std::pair<std::uint32_t, QRect>> toGrab;
    std::set<std::uint32_t> inside;
    for (std::uint32_t id : excluded) {
        const std::optional<QRect> rect = m_env.windowRect ? m_env.windowRect(id) : std::nullopt;
        if (!rect)
            continue;
        const QRect covered = *rect & *area;
        if (covered.isEmpty())
            continue;
        inside.insert(id);
        if (auto p = previous.find(id); p != previous.end() && p->second.rootRect == covered) {
            patches.push_back(p->second);
        } else if (auto s = m_shownPatches.find(id); s != m_shownPatches.end() && s->second.rootRect.contains(covered)) {
            const QRect within = covered.translated(-s->second.rootRect.topLeft());
            patches.push_back({id, covered, s->second.pixels.copy(within)});
        } else {
            toGrab.emplace_back(id, covered);
        }
    }
    if (!toGrab.empty() && m_env.grab) {
        std::vector<QRect> rects;
        for (const auto& [id, rect] : toGrab)
            rects.push_back(rect);
        // Every window of ours inside goes for the moment of the grab, so none of them
        // ends up in another's picture.
        const std::vector<QImage> pixels = m_env.grab(rects, inside);
        for (std::size_t i = 0; i < toGrab.size() && i < pixels.size(); ++i)
            if (!pixels[i].isNull())
                patches.push_back({toGrab[i].first, toGrab[i].second, pixels[i]});
    }
    const int masked = int(patches.size());
    m_env.mask->setPatches(std::move(patches));
    m_shownPatches.clear();
    AppLogger::log(QStringLiteral("[Recording] Updated recording window exclusions: %1/%2").arg(masked).arg(excluded.size()),
                   LogLevel::info);
}

} // namespace vesk
