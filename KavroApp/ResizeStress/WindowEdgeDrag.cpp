/*
 * Feeds pointer motion and left-button events to the X server, and separately turns the current
 * call stack into readable names. forPlatform returns a driver in every case, so callers ask
 * isAvailable, not for null, before relying on post. The XTest driver borrows Qt's display
 * connection and must not be used after the application object is gone.
 */
#include "KavroApp/ResizeStress/WindowEdgeDrag.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <QCursor>
#include <QGuiApplication>
#include <QStringList>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kavro {

namespace {

class XTestDragDriver final : public WindowEdgeDragDriver {
public:
    explicit XTestDragDriver(Display* display) : m_display(display) {}
    bool isAvailable() const override { return true; }
    void post(Kind kind, QPoint point) override
    {
        QCursor::setPos(point);
        // Motion goes ahead of the button so that the press or release lands on the point;
        // leftDragged matches neither branch below and is motion alone.
        XTestFakeMotionEvent(m_display, -1, point.x(), point.y(), CurrentTime);
        if (kind == Kind::leftDown)
            XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        else if (kind == Kind::leftUp)
            XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        // Xlib buffers requests in the client, so without the flush an event could wait there
        // until the connection is next used.
        XFlush(m_display);
    }

private:
    Display* m_display;
};

class NoDragDriver final : public WindowEdgeDragDriver {
public:
    bool isAvailable() const override { return false; }
    void post(Kind, QPoint) override {}
};

} // namespace

std::unique_ptr<WindowEdgeDragDriver> WindowEdgeDragDriver::forPlatform()
{
    if (QGuiApplication::platformName() == u"xcb")
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            int event = 0, error = 0, major = 0, minor = 0;
            if (x11->display() && XTestQueryExtension(x11->display(), &event, &error, &major, &minor))
                return std::make_unique<XTestDragDriver>(x11->display());
        }
    return std::make_unique<NoDragDriver>();
}

QStringList currentCallStack(int skip, int count)
{
    void* frames[64];
    const int depth = backtrace(frames, 64);
    QStringList names;
    // Frame 0 is this function, so skip 1 with count 3 names frames 1, 2 and 3; a shallower stack
    // gives fewer names.
    for (int i = skip; i < depth && names.size() < count; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) && info.dli_sname) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            QString name = QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname);
            // The demangler allocates with malloc and the QString holds its own copy by now. For a
            // plain C symbol the pointer is null, which free accepts.
            std::free(demangled);
            // The function alone: no argument list, so a chain reads as a path.
            if (const qsizetype paren = name.indexOf(u'('); paren > 0)
                name.truncate(paren);
            names.append(name);
        } else {
            // With no symbol, the offset from the module's load base is given, which stays
            // comparable between runs: a frame at 0x1a30 in a module loaded at 0x1000 reads
            // "+0xa30".
            names.append(QStringLiteral("%1+0x%2")
                             .arg(QString::fromUtf8(info.dli_fname ? info.dli_fname : "?").section(u'/', -1))
                             .arg(quintptr(frames[i]) - quintptr(info.dli_fbase), 0, 16));
        }
    }
    return names;
}

} // namespace kavro
