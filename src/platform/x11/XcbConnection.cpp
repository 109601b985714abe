/*
 * Opens and closes a connection to the X server, turns failed requests into Error values, and
 * copies property replies into containers. Opening hands out an object only once a screen is
 * chosen and the EWMH atoms are interned, so holders can use both without checking. Requests
 * checked later report either their own X error or a broken connection through the same Result.
 */
#include "platform/x11/XcbConnection.h"

#include "platform/ScreenSource.h"

#include <iterator>

namespace vesk::x11 {
namespace {

QString errorName(std::uint8_t code) {
    static const char* const kNames[] = {
        "Success", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom", "BadCursor",
        "BadFont", "BadMatch", "BadDrawable", "BadAccess", "BadAlloc", "BadColormap", "BadGC",
        "BadIDChoice", "BadName", "BadLength", "BadImplementation"};
    // The index is the core protocol's error code, so the order of the table matters: 3 gives
    // BadWindow, while 130 lies past its end and is reported by number.
    if (code < std::size(kNames))
        return QString::fromLatin1(kNames[code]);
    return QStringLiteral("extension error %1").arg(code);
}

} // namespace

Result<std::shared_ptr<XcbConnection>> XcbConnection::open(const QByteArray& displayName) {
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // A failed xcb_connect still returns an object in an error state, which has to be released
    // with xcb_disconnect too.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        return fail(ScreenSourceError::noDisplay(
            QStringLiteral("cannot connect to the X server '%1'").arg(QString::fromLocal8Bit(displayName))));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Screens can only be reached by stepping: for ":0.1" the number is 1 and the iterator
    // advances once. A rem of 0 means the list ended first.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return fail(ScreenSourceError::noDisplay(QStringLiteral("the X server has no screen %1").arg(screenNumber)));
    }
    // From here the object owns the connection, so the failure return below closes it through the
    // destructor.
    std::shared_ptr<XcbConnection> self(new XcbConnection(conn, it.data));
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn, &self->m_ewmh);
    xcb_generic_error_t* err = nullptr;
    self->m_ewmhReady = cookies && xcb_ewmh_init_atoms_replies(&self->m_ewmh, cookies, &err);
    std::free(err);
    if (!self->m_ewmhReady)
        return fail(ScreenSourceError::protocol(QStringLiteral("cannot intern the EWMH atoms")));
    return self;
}

XcbConnection::XcbConnection(xcb_connection_t* conn, xcb_screen_t* screen) : m_conn(conn), m_screen(screen) {}

XcbConnection::~XcbConnection() {
    // Wiping frees the atom tables; the connection inside belongs to us, not to ewmh.
    if (m_ewmhReady)
        xcb_ewmh_connection_wipe(&m_ewmh);
    // This also frees the setup data that m_screen points into, so screen pointers must not
    // outlive the object.
    xcb_disconnect(m_conn);
}

Error XcbConnection::toError(const xcb_generic_error_t& error, const QString& request) {
    return ScreenSourceError::protocol(QStringLiteral("%1: %2 (resource 0x%3)")
                                           .arg(request, errorName(error.error_code))
                                           .arg(error.resource_id, 0, 16))
        .causedBy(Error(QStringLiteral("x11"), error.error_code, errorName(error.error_code)));
}

Result<void> XcbConnection::checkAlive(const QString& what) const {
    if (int code = xcb_connection_has_error(m_conn))
        return fail(ScreenSourceError::protocol(QStringLiteral("%1: the X connection broke (xcb error %2)").arg(what).arg(code)));
    return {};
}

Result<void> XcbConnection::check(xcb_void_cookie_t cookie, const QString& request) {
    // A null result means success or a dead connection, hence the second test below.
    XcbError err(xcb_request_check(m_conn, cookie));
    if (err)
        return fail(toError(*err, request));
    return checkAlive(request);
}

std::vector<std::uint32_t> propertyValues32(const xcb_get_property_reply_t* r) {
    // An absent property has format 0 and ends here as well.
    if (!r || r->format != 32)
        return {};
    // The length is in bytes: 12 bytes hold 3 values.
    const int n = xcb_get_property_value_length(r) / 4;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    return std::vector<std::uint32_t>(v, v + n);
}

QByteArray propertyBytes(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
}

} // namespace vesk::x11
