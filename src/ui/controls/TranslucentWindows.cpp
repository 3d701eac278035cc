#include "ui/controls/TranslucentWindows.h"

#include <QByteArray>
#include <QGuiApplication>

#ifdef PELTO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#endif

namespace pelto::TranslucentWindows {

namespace {

#ifdef PELTO_HAVE_XCB
/// The X screen the connection opened on, read from the display name as the connection did. Every
/// monitor of a RandR desktop is on that one X screen.
int defaultXScreen() {
    const QByteArray display = qgetenv("DISPLAY");
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    if (xcb_parse_display(display.isEmpty() ? nullptr : display.constData(), &host, &number, &screen) == 0) {
        return 0;
    }
    std::free(host);
    return screen;
}

/// Whether the compositing manager's selection of the connection's screen has an owner.
bool x11Compositing() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return true; // no way to ask: keep the form the design draws
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultXScreen());
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false; // only_if_exists: nobody ever named the selection, so nobody owns it
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}
#endif

} // namespace

bool blend(const QScreen*) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return false;
    }
#ifdef PELTO_HAVE_XCB
    if (platform == QLatin1String("xcb")) {
        return x11Compositing();
    }
#endif
    return true;
}

} // namespace pelto::TranslucentWindows
