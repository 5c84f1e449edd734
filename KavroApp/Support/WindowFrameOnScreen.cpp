/*
 * Finds where a window and its frame stand on an X11 screen by asking the X server for its size,
 * its origin on the root window and the border widths in _NET_FRAME_EXTENTS. frameOrEstimate falls
 * back on Qt's frame geometry when that gives nothing. whenFramed puts off a callback until the
 * borders are published, through a watch that deletes itself after firing; without X11 the
 * callback just waits for the event loop.
 */
#include "KavroApp/Support/WindowFrameOnScreen.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kavro::WindowFrameOnScreen {

namespace {

// XCB allocates its replies with malloc and leaves them to the caller, so they go back through
// free.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t* x11Connection()
{
    // Null where Qt runs on another platform than X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* connection)
{
    static const xcb_atom_t atom = [connection] {
        constexpr char name[] = "_NET_FRAME_EXTENTS";
        // The 1 asks for an existing atom, so an unknown name gives none instead of being created;
        // the length leaves out the closing zero byte.
        Owned<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

} // namespace

std::optional<QRect> frame(const QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    // winId would create a native window where there is none yet, so that is ruled out first.
    if (!connection || !window.isWindow() || !window.isVisible() || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto id = xcb_window_t(window.winId());
    Owned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!geometry)
        return std::nullopt;
    // The geometry's own position is relative to the parent, which may be the window manager's
    // frame; translating the point 0,0 gives the place on the root window.
    Owned<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin)
        return std::nullopt;
    QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    if (const xcb_atom_t atom = frameExtentsAtom(connection); atom != XCB_ATOM_NONE) {
        Owned<xcb_get_property_reply_t> extents(
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr), &std::free);
        // Four 32-bit values make 16 bytes. With anything else the rectangle stays that of the
        // window without its frame.
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
            // With extents 1, 1, 30, 1, a window of 800 by 600 at 100,200 becomes 802 by 631 at
            // 99,170.
            rect.adjust(-int(v[0]), -int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
        }
    }
    return rect;
}

QRect frameOrEstimate(const QWidget& window)
{
    return frame(window).value_or(window.frameGeometry());
}

namespace {

bool hasExtents(xcb_connection_t* connection, xcb_window_t id)
{
    const xcb_atom_t atom = frameExtentsAtom(connection);
    Owned<xcb_get_property_reply_t> extents(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr), &std::free);
    return extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16;
}

// Waits for the window manager's _NET_FRAME_EXTENTS on one window, then calls back and goes.
class FrameExtentsWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    FrameExtentsWatch(QWidget* window, std::function<void()> framed, xcb_connection_t* connection)
        : QObject(window), m_window(window), m_framed(std::move(framed)), m_connection(connection),
          m_id(xcb_window_t(window->winId())), m_atom(frameExtentsAtom(connection))
    {
        qApp->installNativeEventFilter(this);
        // Borders published earlier bring no further notice, so they are looked for here, after
        // the filter is in place. The timer keeps the callback from running inside whenFramed.
        if (hasExtents(m_connection, m_id))
            QTimer::singleShot(0, this, [this] { fire(); });
    }
    ~FrameExtentsWatch() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || m_fired)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client and is no part of its type.
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window == m_id && change->atom == m_atom)
                QTimer::singleShot(0, this, [this] { fire(); }); // after Qt has read the change too
        }
        return false;
    }

private:
    void fire()
    {
        if (m_fired)
            return;
        // Set before the callback: several changes may have queued several timers, and a callback
        // that runs an event loop of its own could let the next one in.
        m_fired = true;
        if (m_window && m_framed)
            m_framed();
        deleteLater();
    }

    QPointer<QWidget> m_window;
    std::function<void()> m_framed;
    xcb_connection_t* m_connection;
    xcb_window_t m_id;
    xcb_atom_t m_atom;
    bool m_fired = false;
};

} // namespace

void whenFramed(QWidget* window, std::function<void()> framed)
{
    if (!window || !framed)
        return;
    xcb_connection_t* connection = x11Connection();
    // No notice could arrive in this case. The window is the timer's context, so the callback is
    // dropped if the window goes first.
    if (!connection || frameExtentsAtom(connection) == XCB_ATOM_NONE) {
        QTimer::singleShot(0, window, std::move(framed));
        return;
    }
    // Owned by the window: if that is destroyed before its borders come, the watch goes with it
    // and the callback does not run.
    new FrameExtentsWatch(window, std::move(framed), connection);
}

} // namespace kavro::WindowFrameOnScreen
