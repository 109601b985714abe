/*
 * Feeds a scroll run with pictures of one root-window area, grabbed again when the X server
 * reports a redraw there. start() sets the stream up on the calling thread and launches run(),
 * which polls the damage connection, grabs through grabCopy() and passes the copy to publish();
 * latestFrame() reads what publish() stored. snapshot() grabs from a pool thread, so m_grabMutex
 * serialises use of the frame source, while m_frameMutex guards the newest frame alone. A failure
 * ends the thread through systemStop() and leaves the last frame readable. stop() and the
 * destructor join the thread.
 */
#include "capture/scroll/ScrollRegionFrameStream.h"

#include "capture/CaptureGeometry.h"
#include "foundation/AppLogger.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrameSource.h"
#include "platform/x11/XcbConnection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <poll.h>
#include <pthread.h>

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;
// At most 30 grabs a second.
constexpr std::chrono::milliseconds kMinGrabInterval{33};
// How long the thread sleeps with nothing to do before it looks at its stop request and
// the display again.
constexpr int kIdlePollMs = 100;

void logStartFailure(const Error& error) {
    AppLogger::log(QStringLiteral("[ScrollSession] Failed to start SCStream frame capture: ") + describeErrorChain(&error),
                   LogLevel::warning);
}

std::vector<ScreenSnapshot> snapshotScreens() {
    std::vector<ScreenSnapshot> out;
    for (QScreen* s : QGuiApplication::screens())
        out.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    return out;
}

// Whether one of our windows in `own` is shown over `rect` (logical, global).
bool ownWindowOver(const QRectF& rect, const std::set<std::uint32_t>& own) {
    for (QWindow* w : QGuiApplication::allWindows()) {
        // handle() is tested before winId() because winId() creates a native window for a QWindow
        // that has none yet.
        if (!w->isTopLevel() || !w->handle() || !w->isVisible() || !own.contains(static_cast<std::uint32_t>(w->winId())))
            continue;
        // The frame geometry takes in the title bar and borders, which a root grab would show as
        // well.
        if (QRectF(w->frameGeometry()).intersects(rect))
            return true;
    }
    return false;
}

} // namespace

std::shared_ptr<ScrollRegionFrameStream> ScrollRegionFrameStream::start(std::uint32_t displayId, const QRectF& rect,
                                                                        const std::set<std::uint32_t>& ownWindows,
                                                                        const QByteArray& displayName) {
    if (ownWindowOver(rect, ownWindows))
        return nullptr;
    // This connection lists the displays here and later stays with the stream to carry its damage
    // events.
    auto conn = x11::XcbConnection::open(displayName);
    if (!conn) {
        logStartFailure(conn.error());
        return nullptr;
    }
    auto displays = x11::queryDisplays(**conn);
    if (!displays) {
        logStartFailure(displays.error());
        return nullptr;
    }
    const std::vector<DisplayScreen> paired = CaptureGeometry::pairDisplays(*displays, snapshotScreens());
    if (paired.empty())
        return nullptr;
    auto display = std::ranges::find_if(paired, [&](const DisplayScreen& d) { return d.display.id == displayId; });
    if (display == paired.end())
        display = paired.begin();
    // Without the screen's geometry and pixel ratio the logical rectangle cannot be turned into
    // device pixels.
    if (!display->screen)
        return nullptr;
    const auto crop = CaptureGeometry::cropRectInPixels(rect, QRectF(display->screen->geometry),
                                                        display->screen->devicePixelRatio);
    if (!crop)
        return nullptr;
    const QRect geometry = display->display.geometry;
    // The crop is relative to the display, the grab to the root window. With a display of
    // 1920x1080 at (1920,0), a crop 300 wide at x 1800 moves to root x 3720 and is cut at the
    // display's right edge to a width of 120.
    const QRect area = crop->translated(geometry.topLeft()).intersected(geometry);
    if (area.isEmpty())
        return nullptr;

    x11::X11FrameSource::Options options;
    options.drawCursor = false;
    // Frames go into the stitched image byte for byte: a window's unused fourth byte must not
    // become its alpha there.
    options.opaque = true;
    // One segment for the thread's grab and one for a snapshot; each is copied out at once.
    options.ringSize = 2;
    auto source = x11::X11FrameSource::open(displayName, display->display.id, area, options);
    if (!source) {
        logStartFailure(source.error());
        return nullptr;
    }

    xcb_connection_t* c = (*conn)->get();
    // Both replies belong to the connection's extension cache and must not be freed.
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t* xfixesExt = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!damageExt || !damageExt->present || !xfixesExt || !xfixesExt->present) {
        logStartFailure(Error(QStringLiteral("vesk.scroll"), 1, QStringLiteral("the X server has no DAMAGE extension")));
        return nullptr;
    }
    // Both extensions expect a client to announce its version before it sends other requests, so
    // these calls matter although their replies are dropped.
    x11::reply(xcb_xfixes_query_version_reply, c, xcb_xfixes_query_version(c, 4, 0));
    x11::reply(xcb_damage_query_version_reply, c, xcb_damage_query_version(c, 1, 1));

    // The constructor is private, which rules out make_shared; a shared_ptr must own the stream
    // because snapshot() and stop() call shared_from_this().
    std::shared_ptr<ScrollRegionFrameStream> stream(new ScrollRegionFrameStream(area, std::move(*source), *conn));
    stream->m_damageEventBase = damageExt->first_event;
    stream->m_damage = xcb_generate_id(c);
    // The damage object exists before the thread starts, so a repaint during the first grab is
    // already recorded. NON_EMPTY sends one event when the damage goes from empty to non-empty,
    // then stays silent until it is subtracted.
    if (auto created = (*conn)->check(
            xcb_damage_create_checked(c, stream->m_damage, (*conn)->root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY),
            QStringLiteral("DamageCreate"));
        !created) {
        logStartFailure(created.error());
        return nullptr;
    }
    // Started last, since run() reads the damage id and event base set above. It gets a raw
    // pointer: a shared one would keep the stream alive for as long as the thread runs, and the
    // destructor could not end it.
    stream->m_thread = std::jthread([raw = stream.get()](std::stop_token stop) { raw->run(std::move(stop)); });
    return stream;
}

ScrollRegionFrameStream::ScrollRegionFrameStream(QRect area, std::unique_ptr<x11::X11FrameSource> source,
                                                 std::shared_ptr<x11::XcbConnection> damageConnection)
    : m_area(area), m_source(std::move(source)), m_damageConnection(std::move(damageConnection)) {}

ScrollRegionFrameStream::~ScrollRegionFrameStream() {
    // There is no thread to join when start() gave up after construction or when stop() has joined
    // it. Joining before the members go keeps run() from using a destroyed mutex or frame source.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

std::optional<ScrollStreamFrame> ScrollRegionFrameStream::latestFrame() const {
    // QImage shares its pixels, so the copy made under the lock is cheap and stays intact when
    // publish() replaces the frame.
    std::lock_guard lock(m_frameMutex);
    return m_latest;
}

std::optional<QImage> ScrollRegionFrameStream::grabCopy(QString* error) {
    std::lock_guard lock(m_grabMutex);
    auto frame = m_source->grab();
    if (!frame) {
        if (error)
            *error = describeErrorChain(&frame.error());
        return std::nullopt;
    }
    // A detached copy: the segment goes back to the ring when `frame` goes.
    return frame->image.copy();
}

void ScrollRegionFrameStream::publish(QImage image) {
    std::lock_guard lock(m_frameMutex);
    // Damage is no proof of change: a server that draws the pointer in software damages the
    // screen under it around every grab. Only a frame that differs is a new one.
    if (m_latest && m_latest->image == image)
        return;
    // Numbering starts at 1 and grows by one per differing frame, so an unchanged number tells a
    // reader that the picture is the same.
    const int sequence = m_latest ? m_latest->sequence + 1 : 1;
    m_latest = ScrollStreamFrame{std::move(image), sequence};
}

void ScrollRegionFrameStream::systemStop(const QString& error) {
    // The exchange lets the first failure through to the log and drops later ones. The thread
    // itself ends because run() returns after this call.
    if (m_systemStopped.exchange(true))
        return;
    AppLogger::log(QStringLiteral("[ScrollSession] SCStream frame capture stopped: ") + error, LogLevel::warning);
}

void ScrollRegionFrameStream::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "scroll.stream");
    xcb_connection_t* c = m_damageConnection->get();
    // An empty region that serves as the destination for the damage taken over in the loop.
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, 0, nullptr);
    xcb_flush(c);

    const auto grabOnce = [&]() -> bool {
        QString error;
        if (auto image = grabCopy(&error)) {
            publish(std::move(*image));
            return true;
        }
        // grabCopy() has released the mutex by now, so it can be locked again here. The lambda
        // holds it just for the query, which tells a lasting failure of the source from a grab
        // that merely found no free segment.
        if (auto failure = [&] {
                std::lock_guard lock(m_grabMutex);
                return m_source->streamFailure();
            }()) {
            systemStop(describeErrorChain(&*failure));
            return false;
        }
        return true; // every segment out for a moment: the next damage grabs again
    };

    // Gives readers a first frame even if the page does not repaint.
    if (!grabOnce())
        return;
    Clock::time_point lastGrab = Clock::now();
    bool dirty = false;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!stop.stop_requested()) {
        int timeout = kIdlePollMs;
        if (dirty) {
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastGrab);
            // With damage pending, sleep just for the rest of the interval: 10 ms after the last
            // grab that is 23 ms, after 50 ms it is 0. The elapsed time is rounded down, so the
            // wait does not end too early.
            timeout = int(std::max<std::int64_t>(0, (kMinGrabInterval - since).count()));
        }
        ::poll(&fd, 1, timeout);
        // A broken connection would make poll() return at once, so staying in the loop would spin.
        if (xcb_connection_has_error(c)) {
            systemStop(QStringLiteral("the connection to the X server was lost"));
            return;
        }
        bool notified = false;
        // The whole queue is drained, as xcb may have read several events from the socket at once.
        // The mask removes the bit that marks events sent by another client.
        while (x11::XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
            if ((event->response_type & 0x7f) == m_damageEventBase + XCB_DAMAGE_NOTIFY)
                notified = true;
        if (notified) {
            // Take the damage over into our region (which re-arms the report) and look
            // whether any of it meets the area.
            xcb_damage_subtract(c, m_damage, XCB_NONE, region);
            // Waiting for this reply can also pull new events into xcb's queue, where poll() does
            // not see them; the idle timeout bounds how long they wait.
            auto rects = x11::reply(xcb_xfixes_fetch_region_reply, c, xcb_xfixes_fetch_region(c, region));
            if (rects) {
                const xcb_rectangle_t* r = xcb_xfixes_fetch_region_rectangles(rects.get());
                const int n = xcb_xfixes_fetch_region_rectangles_length(rects.get());
                // Damage on the root window comes in root coordinates, like m_area. One hit is
                // enough, and a dirty flag left from an earlier round stays set.
                for (int i = 0; i < n && !dirty; ++i)
                    dirty = QRect(r[i].x, r[i].y, r[i].width, r[i].height).intersects(m_area);
            }
        }
        {
            // Checked in each round, so a source that fails while the page is still is noticed
            // within about one idle timeout.
            std::lock_guard lock(m_grabMutex);
            if (auto failure = m_source->streamFailure()) {
                systemStop(describeErrorChain(&*failure));
                return;
            }
        }
        if (dirty && Clock::now() - lastGrab >= kMinGrabInterval) {
            dirty = false;
            // Taken before the grab, so the interval runs from start to start and a slow grab does
            // not lower the rate further.
            lastGrab = Clock::now();
            if (!grabOnce())
                return;
        }
    }
}

QFuture<std::optional<QImage>> ScrollRegionFrameStream::snapshot() {
    // The captured shared pointer keeps the stream, and with it the frame source, alive until the
    // grab is done. The result goes to the caller alone and leaves the newest frame and its number
    // untouched.
    return QtConcurrent::run([self = shared_from_this()]() -> std::optional<QImage> {
        QString error;
        std::optional<QImage> image = self->grabCopy(&error);
        if (!image) {
            AppLogger::log(QStringLiteral("[ScrollSession] Snapshot failed: ") + error, LogLevel::warning);
            return std::nullopt;
        }
        // The caller relies on pictures that cover exactly the area, so another size counts as a
        // failure.
        if (image->size() != self->m_area.size()) {
            AppLogger::log(QStringLiteral("[ScrollSession] Unexpected snapshot dimensions %1x%2; expected %3\u00d7%4")
                               .arg(image->width())
                               .arg(image->height())
                               .arg(self->m_area.width())
                               .arg(self->m_area.height()),
                           LogLevel::warning);
            return std::nullopt;
        }
        return image;
    });
}

QFuture<void> ScrollRegionFrameStream::stop() {
    if (m_hasStopped.exchange(true))
        return QtFuture::makeReadyFuture();
    // The join may have to wait for a poll or a grab to finish, so it happens on a pool thread,
    // with the stream held alive until then.
    return QtConcurrent::run([self = shared_from_this()] {
        self->m_thread.request_stop();
        if (self->m_thread.joinable())
            self->m_thread.join();
    });
}

} // namespace vesk
