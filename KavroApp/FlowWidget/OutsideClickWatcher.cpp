/*
 * Reports left and right clicks that land outside a panel's frame. create() picks the installed
 * factory's watcher, the XInput2 one on xcb, or an application-wide event filter. A watcher keeps
 * the frame function and the callback given to start(), and a filled callback is also its running
 * flag. Presses end in the shared decide(), which asks for the frame at that moment. The two real
 * watchers queue that call, so it can run after stop(), which empties the callback.
 */
#include "KavroApp/FlowWidget/OutsideClickWatcher.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace kavro {

namespace {

// Held in a function so the factory is constructed on first use; it starts empty, which create()
// reads as no factory installed.
OutsideClickWatcher::Factory& installedFactory()
{
    static OutsideClickWatcher::Factory factory;
    return factory;
}

// XInput2 raw button presses on the root window reach every client that asks, whichever window
// the click lands in, so clicks in other applications are seen too. A connection of our own keeps
// these events out of Qt's dispatch; it exists only while the watch runs.
class XInputOutsideClickWatcher final : public QObject, public OutsideClickWatcher {
public:
    ~XInputOutsideClickWatcher() override { stop(); }

    void start(PanelFrame panelFrame, std::function<void()> onOutsideClick) override
    {
        stop();
        m_panelFrame = std::move(panelFrame);
        m_onOutsideClick = std::move(onOutsideClick);
        if (!connectToRoot())
            qWarning("kavro.flowWidget: XInput2 raw events are unavailable; outside clicks in other applications go unseen");
    }

    void stop() override
    {
        // The notifier goes before the connection, so it is not left watching a closed descriptor.
        // The QPointer then turns null, which makes a second stop(), such as the destructor's,
        // harmless.
        delete m_notifier.data();
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_onOutsideClick = {};
        m_panelFrame = {};
    }

    // Tells whether a callback is held, not whether the X connection succeeded: after a failed
    // connectToRoot() this still returns true.
    bool isRunning() const override { return bool(m_onOutsideClick); }

private:
    bool connectToRoot()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            // xcb_connect() returns an object even on failure, and that object must be released
            // too.
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return false;
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_input_id);
        if (!extension || !extension->present)
            return false;
        m_opcode = extension->major_opcode;
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr);
        const bool hasXI2 = version && version->major_version >= 2;
        // The version reply belongs to the caller, while the extension data above belongs to xcb
        // and must not be freed.
        free(version);
        if (!hasXI2)
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // The request reads the mask words straight after the head, so the two must stay adjacent;
        // the 1 in the head is the number of 32-bit words that follow.
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        xcb_input_xi_select_events(m_connection, root, 1, &mask.head);
        // xcb buffers requests, so without the flush the selection might not reach the server.
        xcb_flush(m_connection);
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
        return true;
    }

    void readEvents()
    {
        bool clicked = false;
        // Drains the queue, because events xcb has already read from the socket do not wake the
        // notifier again.
        while (m_connection) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event)
                break;
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                // Generic events of all extensions share one response type, so the opcode must
                // match before the event type means anything.
                if (generic->extension == m_opcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    const uint32_t button = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail;
                    // X numbers the left button 1 and the right 3; the middle button and the
                    // wheel's 4 to 7 are ignored. Several presses in one drain lead to one
                    // decision.
                    clicked = clicked || button == 1 || button == 3;
                }
            }
            free(event);
        }
        if (m_connection && xcb_connection_has_error(m_connection))
            stop();
        if (clicked)
            // A turn later, so the owner never runs inside the socket's handler.
            QMetaObject::invokeMethod(this, [this] { decide(m_panelFrame, m_onOutsideClick, QCursor::pos()); }, Qt::QueuedConnection);
    }

    xcb_connection_t* m_connection = nullptr;
    QPointer<QSocketNotifier> m_notifier;
    uint8_t m_opcode = 0;
    PanelFrame m_panelFrame;
    std::function<void()> m_onOutsideClick;
};

// Without X11: only the presses this application receives.
class ApplicationOutsideClickWatcher final : public QObject, public OutsideClickWatcher {
public:
    ~ApplicationOutsideClickWatcher() override { stop(); }

    void start(PanelFrame panelFrame, std::function<void()> onOutsideClick) override
    {
        stop();
        m_panelFrame = std::move(panelFrame);
        m_onOutsideClick = std::move(onOutsideClick);
        qApp->installEventFilter(this);
    }

    void stop() override
    {
        // The watcher may be destroyed after the application object, when there is no filter left
        // to remove.
        if (qApp)
            qApp->removeEventFilter(this);
        m_onOutsideClick = {};
        m_panelFrame = {};
    }

    bool isRunning() const override { return bool(m_onOutsideClick); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees a press for the QWindow and again for the widgets it is passed to;
        // taking the window's alone avoids counting it repeatedly.
        if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton || press->button() == Qt::RightButton) {
                // The position is copied now because the event is gone when the queued call runs.
                const QPoint at = press->globalPosition().toPoint();
                QMetaObject::invokeMethod(this, [this, at] { decide(m_panelFrame, m_onOutsideClick, at); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    PanelFrame m_panelFrame;
    std::function<void()> m_onOutsideClick;
};

} // namespace

std::unique_ptr<OutsideClickWatcher> OutsideClickWatcher::create()
{
    if (installedFactory())
        return installedFactory()();
    if (QGuiApplication::platformName() == u"xcb")
        return std::make_unique<XInputOutsideClickWatcher>();
    return std::make_unique<ApplicationOutsideClickWatcher>();
}

void OutsideClickWatcher::setFactoryForTesting(Factory factory)
{
    installedFactory() = std::move(factory);
}

void OutsideClickWatcher::decide(const PanelFrame& panelFrame, const std::function<void()>& onOutsideClick, QPoint globalPos)
{
    if (!onOutsideClick)
        return; // stopped while the click was on its way
    const std::optional<QRect> frame = panelFrame ? panelFrame() : std::nullopt;
    // The right and bottom edges follow QRect: a 100 by 40 frame at (0, 0) contains (99, 39) but
    // not (100, 40).
    if (frame && frame->contains(globalPos))
        return;
    // stop() empties the very function this reference points to, so running a copy keeps the
    // callback alive until it returns.
    const auto callback = onOutsideClick; // the callback may stop the watcher
    callback();
}

void FakeOutsideClickWatcher::start(PanelFrame panelFrame, std::function<void()> onOutsideClick)
{
    m_panelFrame = std::move(panelFrame);
    m_onOutsideClick = std::move(onOutsideClick);
}

void FakeOutsideClickWatcher::stop()
{
    m_onOutsideClick = {};
    m_panelFrame = {};
}

void FakeOutsideClickWatcher::click(QPoint globalPos)
{
    // Decides at once, without the event loop, so a test sees the callback's effect as soon as
    // click() returns.
    decide(m_panelFrame, m_onOutsideClick, globalPos);
}

} // namespace kavro
