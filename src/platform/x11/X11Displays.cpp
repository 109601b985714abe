/*
 * Builds the display list of an X screen in steps, each used when the one before gave nothing:
 * RandR monitors, then CRTCs, then the root window as a single display. Every path ends in
 * makeDisplay, so ids are derived from names in one place, and every display of a query carries
 * the same scale, since Xft.dpi is one value for the whole screen. The list is rebuilt from the
 * server on each call and nothing is kept between calls.
 */
#include "platform/x11/X11Displays.h"

#include "platform/x11/XcbConnection.h"

#include <xcb/randr.h>

#include <algorithm>

namespace vesk::x11 {
namespace {

// The id comes from the name alone, so a monitor that moves or changes its mode keeps its id as
// long as its name stays the same.
DisplayInfo makeDisplay(const QByteArray& name, QRect geometry, bool primary, double scale) {
    DisplayInfo d;
    d.id = displayIdForName(name);
    d.name = QString::fromUtf8(name);
    d.geometry = geometry;
    d.primary = primary;
    d.devicePixelRatio = scale;
    return d;
}

// The monitors of a GetMonitors reply, their names asked for together.
std::vector<DisplayInfo> fromMonitors(XcbConnection& conn, const xcb_randr_get_monitors_reply_t* r, double scale) {
    std::vector<DisplayInfo> out;
    if (!r)
        return out;
    // The info pointers lead into the reply `r`, which the caller has to keep alive until this
    // function returns. Empty monitors are left out before their name is requested, so every
    // cookie sent here is also collected below.
    std::vector<std::pair<const xcb_randr_monitor_info_t*, xcb_get_atom_name_cookie_t>> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it))
        if (it.data->width != 0 && it.data->height != 0)
            monitors.emplace_back(it.data, xcb_get_atom_name(conn.get(), it.data->name));
    for (const auto& [m, cookie] : monitors) {
        auto name = reply(xcb_get_atom_name_reply, conn.get(), cookie);
        // The name in the reply is not null-terminated, so its length must be passed along. A
        // monitor whose name cannot be read still gets listed, with an empty name.
        const QByteArray text = name ? QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                                     : QByteArray();
        out.push_back(makeDisplay(text, QRect(m->x, m->y, m->width, m->height), m->primary, scale));
    }
    return out;
}

// Unlike fromMonitors, this waits for each CRTC's answers in turn, up to two round trips per CRTC,
// which is why it is only the fallback.
std::vector<DisplayInfo> fromCrtcs(XcbConnection& conn, double scale) {
    std::vector<DisplayInfo> out;
    xcb_connection_t* c = conn.get();
    auto res = reply(xcb_randr_get_screen_resources_current_reply, c,
                     xcb_randr_get_screen_resources_current(c, conn.root()));
    if (!res)
        return out;
    auto primary = reply(xcb_randr_get_output_primary_reply, c, xcb_randr_get_output_primary(c, conn.root()));
    // Without an answer this stays XCB_NONE, which is no output's id, so no display is marked as
    // primary.
    const xcb_randr_output_t primaryOutput = primary ? primary->output : XCB_NONE;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
    for (int i = 0; i < count; ++i) {
        auto info = reply(xcb_randr_get_crtc_info_reply, c,
                          xcb_randr_get_crtc_info(c, crtcs[i], res->config_timestamp));
        // A CRTC without a mode drives no monitor and would only add an empty display.
        if (!info || info->mode == XCB_NONE || info->width == 0 || info->height == 0)
            continue;
        // Stands in when the CRTC lists no output or the output's info cannot be read: CRTC 63
        // becomes "crtc-63", so that such displays still differ in name and id.
        QByteArray name = QByteArrayLiteral("crtc-") + QByteArray::number(crtcs[i]);
        bool isPrimary = false;
        if (xcb_randr_get_crtc_info_outputs_length(info.get()) > 0) {
            const xcb_randr_output_t output = xcb_randr_get_crtc_info_outputs(info.get())[0];
            isPrimary = output == primaryOutput;
            auto oi = reply(xcb_randr_get_output_info_reply, c,
                            xcb_randr_get_output_info(c, output, res->config_timestamp));
            if (oi)
                name = QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(oi.get())),
                                  xcb_randr_get_output_info_name_length(oi.get()));
        }
        out.push_back(makeDisplay(name, QRect(info->x, info->y, info->width, info->height), isPrimary, scale));
    }
    return out;
}

} // namespace

// Takes the first Xft.dpi line with a usable value: "Xft.dpi: 144" gives 144 / 96 = 1.5. A line
// with an unreadable or implausible number is passed over and the search goes on; 1 is the answer
// when none is left. The accepted range keeps the result between 0.25 and 10.
double xftScaleFromResources(QByteArrayView resources) {
    const QList<QByteArray> lines = QByteArray(resources.data(), resources.size()).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("Xft.dpi:"))
            continue;
        bool ok = false;
        const double dpi = line.mid(8).trimmed().toDouble(&ok);
        // Anything outside a plausible range is a typo, not a scale to apply.
        if (ok && dpi >= 24 && dpi <= 960)
            return dpi / 96.0;
    }
    return 1.0;
}

double xftScale(XcbConnection& conn) {
    // The length counts 32-bit units, so up to 262144 bytes of resources are read.
    auto r = reply(xcb_get_property_reply, conn.get(),
                   xcb_get_property(conn.get(), 0, conn.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16));
    return xftScaleFromResources(propertyBytes(r.get()));
}

Result<std::vector<DisplayInfo>> queryDisplays(XcbConnection& conn) {
    xcb_connection_t* c = conn.get();
    // Every still asks for the monitors, so the requests go out together and the answer
    // costs two round trips: the resources, the version and the monitors, then the
    // monitors' names. A server without RandR 1.5 answers GetMonitors with an error,
    // which the version tells apart.
    auto resources = xcb_get_property(c, 0, conn.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
    // This reply belongs to the connection's cache and must not be freed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    const bool randr = ext && ext->present;
    xcb_randr_query_version_cookie_t versionCookie{};
    xcb_randr_get_monitors_cookie_t monitorsCookie{};
    if (randr) {
        versionCookie = xcb_randr_query_version(c, 1, 5);
        // The last argument asks for active monitors only.
        monitorsCookie = xcb_randr_get_monitors(c, conn.root(), 1);
    }
    const double scale = xftScaleFromResources(propertyBytes(reply(xcb_get_property_reply, c, resources).get()));
    std::vector<DisplayInfo> out;
    if (randr) {
        auto version = reply(xcb_randr_query_version_reply, c, versionCookie);
        auto monitors = reply(xcb_randr_get_monitors_reply, c, monitorsCookie);
        if (version && (version->major_version > 1 || version->minor_version >= 5))
            out = fromMonitors(conn, monitors.get(), scale);
        // Also reached when a server with RandR 1.5 returned no usable monitor, not just when it
        // is too old for them.
        if (out.empty() && version && (version->major_version > 1 || version->minor_version >= 2))
            out = fromCrtcs(conn, scale);
    }
    // Has to come before the fallback: on a broken connection every reply is missing, and the root
    // size remembered from connecting would pass for a real answer.
    if (auto alive = conn.checkAlive(QStringLiteral("reading the monitors")); !alive)
        return fail(alive.error());
    if (out.empty()) {
        const xcb_screen_t* s = conn.screen();
        out.push_back(makeDisplay(QByteArrayLiteral("screen"), QRect(0, 0, s->width_in_pixels, s->height_in_pixels), true, scale));
    }
    // With the primary at x = 1920 and another at x = 0, the primary still comes first. Displays
    // at the same position, such as mirrored ones, keep the server's order.
    std::stable_sort(out.begin(), out.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
        if (a.primary != b.primary)
            return a.primary;
        if (a.geometry.x() != b.geometry.x())
            return a.geometry.x() < b.geometry.x();
        return a.geometry.y() < b.geometry.y();
    });
    return out;
}

} // namespace vesk::x11
