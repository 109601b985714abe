/*
 * Looks for a compositor by asking who owns the selection named after the screen number, such as
 * _NET_WM_CM_S0 for screen 0, and takes a failed request for "no compositor".
 */
#include "platform/x11/X11Compositing.h"

#include "platform/x11/XcbConnection.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vesk::x11 {

bool compositingManagerRunning(xcb_connection_t* connection) {
    if (!connection || xcb_connection_has_error(connection))
        return false;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 means "only if it exists", so asking never creates the atom on a server where no
    // compositor has used the name.
    XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // nobody ever claimed it
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace vesk::x11
