/*
 * Makes plain windows, asks the window manager for changes with the messages a pager sends, and
 * reads back what manager and server report, all over one connection. Requests sit in xcb's buffer
 * until a flush or a wait for a reply, so the methods that change something flush, and those that
 * need the result then poll properties and window attributes. show() records its windows in m_made
 * for the destructor to destroy and await; shrinkRoot() saves the CRTCs in m_savedCrtcs for
 * restoreRoot(), which the destructor calls as well.
 */
#include "XcbTestClient.h"

#include "support/WaitUntil.h"

#include <QByteArray>

#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace vesk::test {
namespace {

// Owns one malloc'd xcb reply and frees it at the end of the scope, on early returns too. It may
// hold null, so test it before using ->. Keep each reply in a single Freed, as a copy would free
// it again, and copy out property values before it goes, since they point into the reply.
template <typename T>
struct Freed {
    T* p;
    explicit Freed(T* ptr) : p(ptr) {}
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

XcbTestClient::XcbTestClient() {
    m_conn = xcb_connect(nullptr, nullptr);
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
}

XcbTestClient::~XcbTestClient() {
    // Root size and CRTCs are state of the server that would outlast this client, so they are put
    // back while the connection is still open.
    restoreRoot();
    // The next client may be handed the same window ids. Until the window manager has let
    // go of ours it would take a new window for one of them and keep its old frame, so the
    // windows go first, and the connection once the manager lists none of them.
    for (xcb_window_t w : m_made)
        xcb_destroy_window(m_conn, w);
    xcb_flush(m_conn);
    // With nothing listed, as when no window manager runs, this ends at once. After ten seconds
    // the connection is closed whatever the list says.
    waitUntil([&] {
        const auto listed = stacking();
        return std::none_of(m_made.begin(), m_made.end(),
                            [&](xcb_window_t w) { return std::find(listed.begin(), listed.end(), w) != listed.end(); });
    }, std::chrono::seconds(10));
    xcb_disconnect(m_conn);
}

// The 0 lets the server create an atom that does not exist yet, so NONE comes back only when the
// request fails. Each call is a round trip.
xcb_atom_t XcbTestClient::atom(const char* name) {
    Freed<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, std::strlen(name), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t XcbTestClient::show(const QRect& rect, QRgb colour, const QString& title) {
    return show(rect, colour, title, Options{});
}

xcb_window_t XcbTestClient::show(const QRect& rect, QRgb colour, const QString& title, const Options& options) {
    const xcb_window_t w = xcb_generate_id(m_conn);
    m_made.push_back(w);
    // Stays null unless depth32 is asked for and the screen has a 32-bit TrueColor visual; null
    // selects the root's visual below. The break leaves only the visuals loop, and !argb ends the
    // one over depths.
    const xcb_visualtype_t* argb = nullptr;
    if (options.depth32)
        for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !argb; xcb_depth_next(&d))
            if (d.data->depth == 32)
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                        argb = v.data;
                        break;
                    }
    if (argb) {
        const xcb_colormap_t colormap = xcb_generate_id(m_conn);
        xcb_create_colormap(m_conn, XCB_COLORMAP_ALLOC_NONE, colormap, m_screen->root, argb->visual_id);
        // The values must follow the order of the mask bits, lowest first. Border pixel and
        // colormap are needed because the depth may differ from the root's: the defaults taken
        // from the parent would then fail with BadMatch. Masking the colour clears its alpha, so
        // 0xFFFF0000 becomes 0x00FF0000.
        const std::uint32_t values[] = {colour & 0xFFFFFFu, 0, XCB_EVENT_MASK_STRUCTURE_NOTIFY, colormap};
        xcb_create_window(m_conn, 32, w, m_screen->root, rect.x(), rect.y(), rect.width(), rect.height(), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, argb->visual_id,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    } else {
        const std::uint32_t values[] = {colour & 0xFFFFFFu, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, w, m_screen->root, rect.x(), rect.y(), rect.width(), rect.height(),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
    }
    const QByteArray utf8 = title.toUtf8();
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, utf8.size(), utf8.constData());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, utf8.size(), utf8.constData());
    if (options.withPid) {
        const std::uint32_t pid = options.pid.value_or(static_cast<std::uint32_t>(::getpid()));
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (options.withClass) {
        // WM_CLASS is two strings, each closed by a NUL. The NULs are added as chars because a
        // "\0" literal would append nothing. The defaults give 9 + 1 + 9 + 1 = 20 bytes.
        const QByteArray wmClass = options.wmInstance + '\0' + options.wmClass + '\0';
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.size(), wmClass.constData());
    }
    if (options.dock) {
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    }
    // Static gravity with a user position: the window manager draws its frame around
    // the client area where it stands instead of moving it.
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, rect.x(), rect.y());
    xcb_icccm_size_hints_set_size(&hints, 1, rect.width(), rect.height());
    xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_STATIC);
    xcb_icccm_set_wm_normal_hints(m_conn, w, &hints);
    // Mapping comes after all properties, so that the window manager finds type, class and hints
    // in place when it first handles the window.
    xcb_map_window(m_conn, w);
    xcb_flush(m_conn);
    // The result is dropped: the id is returned even if the window has not appeared within the
    // default 5 seconds.
    waitShown(w);
    return w;
}

// Sends the request and returns without waiting for it to take effect; activate() adds the wait.
void XcbTestClient::raise(xcb_window_t w) {
    // Through the window manager, as a pager would do it.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom("_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2; // source: pager
    // The event goes to the root with the substructure masks because that is where a window
    // manager listens; ev.window names the window that is meant.
    xcb_send_event(m_conn, 0, m_screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&ev));
    xcb_flush(m_conn);
}

void XcbTestClient::unmap(xcb_window_t w) {
    xcb_unmap_window(m_conn, w);
    xcb_flush(m_conn);
    waitGone(w);
}

std::vector<xcb_window_t> XcbTestClient::stacking() {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_screen->root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!r || r->format != 32)
        return {};
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
    // The length is in bytes and each id takes four, so 12 bytes are three windows. The vector
    // copies them before the reply is freed. The request reads at most 4096 ids.
    return std::vector<xcb_window_t>(v, v + xcb_get_property_value_length(r.p) / 4);
}

xcb_window_t XcbTestClient::activeWindow() {
    Freed<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_screen->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A root without the property still gives a reply, but one of length 0, so the length has to
    // be checked before the value is read.
    if (!reply || xcb_get_property_value_length(reply.p) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.p));
}

xcb_window_t XcbTestClient::inputFocus() {
    Freed<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    return reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
}

bool XcbTestClient::hasWmState(xcb_window_t w, const char* state) {
    const xcb_atom_t wanted = atom(state);
    Freed<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.p));
    const int count = xcb_get_property_value_length(reply.p) / int(sizeof(xcb_atom_t));
    // For a window without _NET_WM_STATE the count is 0 and the search ends where it starts, which
    // gives false.
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

std::optional<QSize> XcbTestClient::minimumSize(xcb_window_t w) {
    xcb_size_hints_t hints{};
    // A window can have WM_NORMAL_HINTS that state no minimum; the flag tells whether the two
    // fields mean anything.
    if (!xcb_icccm_get_wm_normal_hints_reply(m_conn, xcb_icccm_get_wm_normal_hints(m_conn, w), &hints, nullptr) ||
        !(hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE))
        return std::nullopt;
    return QSize(hints.min_width, hints.min_height);
}

QRect XcbTestClient::rootGeometry(xcb_window_t w) {
    Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr));
    Freed<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, w, m_screen->root, 0, 0), nullptr));
    if (!g || !t)
        return {};
    return QRect(t->dst_x, t->dst_y, g->width, g->height);
}

QRect XcbTestClient::frameGeometry(xcb_window_t w) {
    // The window manager's frame is the ancestor of `w` that is a child of the root.
    xcb_window_t top = w;
    // Climbs until the parent is the root: with root > frame > wrapper > w, `top` goes from w to
    // wrapper to frame. A window that was not reparented is its own frame. If a query fails, the
    // last window reached is measured.
    for (;;) {
        Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, top), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == m_screen->root)
            break;
        top = tree->parent;
    }
    Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, top), nullptr));
    if (!g)
        return {};
    // X counts width and height without the border, while x and y are the border's outer corner:
    // 400 wide with a border of 2 covers 404. No translation is needed, as the parent of `top` is
    // the root.
    const int border = g->border_width;
    return QRect(g->x, g->y, g->width + 2 * border, g->height + 2 * border);
}

// For a managed window the server hands this request to the window manager, so the size may come
// later, differ or stay as it was. Nothing is awaited here.
void XcbTestClient::requestSize(xcb_window_t w, QSize size) {
    const std::uint32_t values[] = {std::uint32_t(size.width()), std::uint32_t(size.height())};
    xcb_configure_window(m_conn, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(m_conn);
}

namespace {

// Gives nullopt for a missing property or a failed request. That never equals a desktop number, so
// the waits below go on until a real value is there.
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// `w` is the window to move for moveToDesktop() and the root itself for switchDesktop(). Unlike in
// raise(), the first data word is the wanted value and the 2 comes second.
void sendToRoot(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t w, xcb_atom_t type, std::uint32_t value) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    ev.data.data32[0] = value;
    ev.data.data32[1] = 2; // a pager
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

} // namespace

bool XcbTestClient::moveToDesktop(xcb_window_t w, std::uint32_t desktop) {
    const xcb_atom_t property = atom("_NET_WM_DESKTOP");
    sendToRoot(m_conn, m_screen, w, property, desktop);
    // The same atom names the request and the property in which the manager records the outcome,
    // so sending alone proves nothing and the property is read back.
    return waitUntil([&] { return cardinal(m_conn, w, property) == desktop; });
}

bool XcbTestClient::switchDesktop(std::uint32_t desktop) {
    const xcb_atom_t property = atom("_NET_CURRENT_DESKTOP");
    sendToRoot(m_conn, m_screen, m_screen->root, property, desktop);
    return waitUntil([&] { return cardinal(m_conn, m_screen->root, property) == desktop; });
}

bool XcbTestClient::activate(xcb_window_t w) {
    raise(w);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (activeWindow() != w) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked again because the active window may have changed while the manager worked through
    // its remaining events.
    return settleWindowManager() && activeWindow() == w;
}

bool XcbTestClient::settleWindowManager() {
    // A window of no use but the question, never mapped.
    const xcb_window_t probe = xcb_generate_id(m_conn);
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, probe, m_screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, 0, nullptr);
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = probe;
    ev.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(m_conn, 0, m_screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(m_conn);
    // The answer is four CARDINALs, one for each side of the frame, so 4 * 4 = 16 bytes. Until it
    // is written the property is absent and its length 0.
    const auto answered = [&] {
        Freed<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        return reply && xcb_get_property_value_length(reply.p) == 16;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool settled = answered();
    while (!settled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        settled = answered();
    }
    // Destroyed after a timeout as well. The probe is not in m_made, so the destructor would not
    // do it.
    xcb_destroy_window(m_conn, probe);
    xcb_flush(m_conn);
    return settled;
}

bool XcbTestClient::isViewable(xcb_window_t w) {
    Freed<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Server and window manager change their state at different moments, so both must agree within the
// same poll.
bool XcbTestClient::waitShown(xcb_window_t w, int ms) {
    return waitUntil([&] {
        const auto s = stacking();
        return isViewable(w) && std::find(s.begin(), s.end(), w) != s.end();
    }, std::chrono::milliseconds(ms));
}

// A destroyed window passes too: its attributes request fails, which isViewable() reports as
// false.
bool XcbTestClient::waitGone(xcb_window_t w, int ms) {
    return waitUntil([&] {
        const auto s = stacking();
        return !isViewable(w) && std::find(s.begin(), s.end(), w) == s.end();
    }, std::chrono::milliseconds(ms));
}

// The server handles one connection's requests in order, so once this reply is here, everything
// sent before it has been processed. The reply itself is of no interest.
void XcbTestClient::sync() {
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

bool XcbTestClient::shrinkRoot(const QSize& size) {
    // RandR expects a client to announce the version it speaks before it makes other requests; the
    // answer is not needed.
    std::free(xcb_randr_query_version_reply(m_conn, xcb_randr_query_version(m_conn, 1, 5), nullptr));
    Freed<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
        m_conn, xcb_randr_get_screen_resources_current(m_conn, m_screen->root), nullptr));
    if (!res)
        return false;
    // Set before the first change, so that restoreRoot() also undoes a shrink that fails halfway.
    m_rootShrunk = true;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.p);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res.p); ++i) {
        Freed<xcb_randr_get_crtc_info_reply_t> info(
            xcb_randr_get_crtc_info_reply(m_conn, xcb_randr_get_crtc_info(m_conn, crtcs[i], res->config_timestamp), nullptr));
        // A CRTC without a mode is already off and has nothing to save. A second call before
        // restoreRoot() thus adds no entries for those switched off by the first.
        if (!info || info->mode == XCB_NONE)
            continue;
        const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(info.p);
        m_savedCrtcs.push_back({crtcs[i], info->x, info->y, info->mode, info->rotation,
                                {outputs, outputs + xcb_randr_get_crtc_info_outputs_length(info.p)}});
        // The CRTCs go off before the resize because the server refuses a screen size that an
        // active CRTC does not fit in.
        std::free(xcb_randr_set_crtc_config_reply(
            m_conn, xcb_randr_set_crtc_config(m_conn, crtcs[i], XCB_CURRENT_TIME, res->config_timestamp, 0, 0, XCB_NONE,
                                              XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
            nullptr));
    }
    xcb_generic_error_t* error = xcb_request_check(
        m_conn, xcb_randr_set_screen_size_checked(m_conn, m_screen->root, size.width(), size.height(),
                                                  m_screen->width_in_millimeters, m_screen->height_in_millimeters));
    std::free(error);
    return error == nullptr;
}

void XcbTestClient::restoreRoot() {
    if (!m_rootShrunk)
        return;
    // Cleared first, so that a further call, such as the destructor's after an explicit one, does
    // nothing.
    m_rootShrunk = false;
    // The reverse order of shrinkRoot(): the root must be large enough before the CRTCs can be
    // switched on in it. m_screen still holds the size from when this client connected, since xcb
    // does not update its setup data.
    std::free(xcb_request_check(m_conn, xcb_randr_set_screen_size_checked(
                                            m_conn, m_screen->root, m_screen->width_in_pixels, m_screen->height_in_pixels,
                                            m_screen->width_in_millimeters, m_screen->height_in_millimeters)));
    // Fetched anew after the resize, because the server rejects a CRTC change that carries an
    // outdated configuration timestamp.
    Freed<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
        m_conn, xcb_randr_get_screen_resources_current(m_conn, m_screen->root), nullptr));
    for (const SavedCrtc& saved : m_savedCrtcs)
        std::free(xcb_randr_set_crtc_config_reply(
            m_conn, xcb_randr_set_crtc_config(m_conn, saved.crtc, XCB_CURRENT_TIME, res ? res->config_timestamp : XCB_CURRENT_TIME,
                                              saved.x, saved.y, saved.mode, saved.rotation,
                                              static_cast<std::uint32_t>(saved.outputs.size()), saved.outputs.data()),
            nullptr));
    m_savedCrtcs.clear();
}

} // namespace vesk::test
