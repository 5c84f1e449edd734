/*
 * Shows a panel on every desktop by combining Qt window flags and attributes with one X11 property
 * written over Qt's own xcb connection. Showing a hidden panel writes that property first and then
 * maps the window. Without an X11 connection the property is skipped and the panel is shown all
 * the same.
 */
#include "KavroApp/FlowWidget/FloatingPanelHost.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace kavro {

namespace {

// Waits for the server's reply; the 0 has the atom created if it does not exist yet, and a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

std::unique_ptr<FloatingPanelHost> FloatingPanelHost::create()
{
    return std::make_unique<FloatingPanelWindow>();
}

FloatingPanelWindow::FloatingPanelWindow(QWidget* parent) : QWidget(parent, FloatingPanelHost::windowFlags)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Kavro widget"));
    setObjectName(QStringLiteral("flowWidgetPanel"));
}

void FloatingPanelWindow::setFrame(const QRect& frame)
{
    if (geometry() == frame)
        return;
    setGeometry(frame);
    update();
}

void FloatingPanelWindow::orderFrontRegardless()
{
    if (!isVisible()) {
        winId(); // the native window exists before it is mapped, so the desktop hint goes with the map
        joinAllDesktops();
        show();
    }
    // Outside the branch, so a panel that is already visible is raised too.
    raise();
}

void FloatingPanelWindow::orderOut()
{
    hide();
}

void FloatingPanelWindow::joinAllDesktops()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const uint32_t all = 0xFFFFFFFFu;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    // xcb buffers requests, so this sends the change now rather than with some later request.
    xcb_flush(connection);
}

} // namespace kavro
